# Caffe2's c10::Half and c10::BFloat16 make `Enum_MAX + 1` ambiguous in headers that protoc
# writes for a system protobuf; cast the enum first, as the pytorch build does.
foreach(header ${HEADERS})
  file(READ ${header} content)
  string(REGEX REPLACE
    "constexpr ([^ ]+) ([^ ]+_ARRAYSIZE) = ([^ ]+_MAX) \\+ 1;"
    "constexpr \\1 \\2 = static_cast<\\1>(\\3) + 1;"
    content "${content}")
  file(WRITE ${header} "${content}")
endforeach()
