# ZARNIK_SANITIZE instruments the project's own code; Caffe2's runtime stays as built.
function(zarnik_sanitize target)
  if(ZARNIK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
