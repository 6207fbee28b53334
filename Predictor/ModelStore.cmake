# Model store: the XOR-chain cipher and base64 codec (zarnik_model_store), and the embedded
# model texts (zarnik_model_texts(), used once for zarnik_embedded_texts).

# The same byte is compiled into both cipher directions; a leading-zero decimal would read as
# octal in C, so only plain decimal or 0x hex is taken.
if(NOT ZARNIK_CIPHER_SEED MATCHES "^(0[xX][0-9A-Fa-f]+|0|[1-9][0-9]*)$")
  message(FATAL_ERROR "ZARNIK_CIPHER_SEED must be one byte in decimal or 0x hex, not '${ZARNIK_CIPHER_SEED}'")
endif()
math(EXPR _zarnik_seed_value "${ZARNIK_CIPHER_SEED}")
if(_zarnik_seed_value GREATER 255)
  message(FATAL_ERROR "ZARNIK_CIPHER_SEED must be one byte (0 to 255), not ${ZARNIK_CIPHER_SEED}")
endif()

add_library(zarnik_model_store STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Encryption.cc
  ${CMAKE_CURRENT_LIST_DIR}/base64_decode_scalar.cc
  ${CMAKE_CURRENT_LIST_DIR}/base64_decode_avx2.cc
  ${CMAKE_CURRENT_LIST_DIR}/large_buffer.cc
  ${CMAKE_CURRENT_LIST_DIR}/model_text_reader.cc
  ${CMAKE_CURRENT_LIST_DIR}/xor_chain.cc)
target_include_directories(zarnik_model_store PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(zarnik_model_store PRIVATE ZARNIK_CIPHER_SEED=${ZARNIK_CIPHER_SEED})
zarnik_warnings(zarnik_model_store)
zarnik_sanitize(zarnik_model_store)

# zarnik_model_texts(<target> INIT <init_net.pb> PREDICT <predict_net.pb>)
# Packs the two serialised nets into model texts in the build tree and makes <target>, an OBJECT
# library whose getInit()/getPredict() return them from read-only data. Changing a net re-packs
# and re-assembles. The target records the nets it embeds in its properties
# ZARNIK_INIT_NET_FILE and ZARNIK_PREDICT_NET_FILE.
function(zarnik_model_texts target)
  cmake_parse_arguments(ARG "" "INIT;PREDICT" "" ${ARGN})
  if(NOT ARG_INIT OR NOT ARG_PREDICT OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "usage: zarnik_model_texts(<target> INIT <init_net.pb> PREDICT <predict_net.pb>)")
  endif()
  get_filename_component(init_net ${ARG_INIT} ABSOLUTE)
  get_filename_component(predict_net ${ARG_PREDICT} ABSOLUTE)
  get_target_property(store_dir zarnik_model_store SOURCE_DIR)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(init_text ${out_dir}/init_net.txt)
  set(predict_text ${out_dir}/predict_net.txt)

  add_custom_command(
    OUTPUT ${init_text} ${predict_text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND pack_model_texts ${init_net} ${predict_net} ${init_text} ${predict_text}
    DEPENDS pack_model_texts ${init_net} ${predict_net}
    COMMENT "Packing the model texts of ${target}"
    VERBATIM)

  # The text files are listed so that their custom command belongs to this target.
  add_library(${target} OBJECT ${store_dir}/model_texts.cc ${store_dir}/model_texts.S ${init_text} ${predict_text})
  target_include_directories(${target} PUBLIC ${store_dir})
  target_compile_definitions(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:ASM>:ZARNIK_INIT_TEXT="${init_text}">
    $<$<COMPILE_LANGUAGE:ASM>:ZARNIK_PREDICT_TEXT="${predict_text}">)
  # .incbin is invisible to dependency scanning. The property belongs to the source file, so
  # several embedded sets in one directory make each other's object depend on all their texts.
  set_property(SOURCE ${store_dir}/model_texts.S APPEND PROPERTY OBJECT_DEPENDS ${init_text} ${predict_text})
  set_target_properties(${target} PROPERTIES
    ZARNIK_INIT_NET_FILE ${init_net}
    ZARNIK_PREDICT_NET_FILE ${predict_net})
  zarnik_warnings(${target})
  zarnik_sanitize(${target})
endfunction()

# The nets to embed: the user's own pair, or else the generated default network.
set(ZARNIK_DEFAULT_NET_DIR ${CMAKE_BINARY_DIR}/default_network)
if(ZARNIK_INIT_NET OR ZARNIK_PREDICT_NET)
  if(NOT ZARNIK_INIT_NET OR NOT ZARNIK_PREDICT_NET)
    message(FATAL_ERROR "Set both ZARNIK_INIT_NET and ZARNIK_PREDICT_NET, or neither for the default network "
                        "(now ZARNIK_INIT_NET='${ZARNIK_INIT_NET}', ZARNIK_PREDICT_NET='${ZARNIK_PREDICT_NET}')")
  endif()
  foreach(setting ZARNIK_INIT_NET ZARNIK_PREDICT_NET)
    if(NOT EXISTS "${${setting}}" OR IS_DIRECTORY "${${setting}}")
      message(FATAL_ERROR "${setting} names no file: '${${setting}}'")
    endif()
  endforeach()
  set(ZARNIK_INIT_NET_FILE ${ZARNIK_INIT_NET})
  set(ZARNIK_PREDICT_NET_FILE ${ZARNIK_PREDICT_NET})
else()
  set(ZARNIK_INIT_NET_FILE ${ZARNIK_DEFAULT_NET_DIR}/init_net.pb)
  set(ZARNIK_PREDICT_NET_FILE ${ZARNIK_DEFAULT_NET_DIR}/predict_net.pb)
  # The PyTorch twin of the same weights lets the tests check the result with another engine.
  add_custom_command(
    OUTPUT ${ZARNIK_INIT_NET_FILE} ${ZARNIK_PREDICT_NET_FILE} ${ZARNIK_DEFAULT_NET_DIR}/twin.bin
    COMMAND make_default_network --out-dir ${ZARNIK_DEFAULT_NET_DIR} --twin ${ZARNIK_DEFAULT_NET_DIR}/twin.bin
    DEPENDS make_default_network
    COMMENT "Generating the default network"
    VERBATIM)
endif()
zarnik_model_texts(zarnik_embedded_texts INIT ${ZARNIK_INIT_NET_FILE} PREDICT ${ZARNIK_PREDICT_NET_FILE})
