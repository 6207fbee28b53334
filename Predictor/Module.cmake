# The predictor (workspace, net loader, input checks) and the Python binding, compiled once per
# interpreter and linked into one Python module per pair of embedded texts: the real module, and
# the test-only modules that carry small nets made for the tests.

# zarnik_predictor_objects(<target>): the module's own code, without the interpreter's headers.
function(zarnik_predictor_objects target)
  add_library(${target} OBJECT
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Predictor.cc
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Exception.cc
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/module.cc)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_link_libraries(${target} PUBLIC zarnik_model_store zarnik::caffe2_runtime pybind11::headers)
  zarnik_warnings(${target})
  zarnik_sanitize(${target})
endfunction()

# zarnik_python_module(<target> TEXTS <embedded texts> OUTPUT_DIRECTORY <dir> [PREDICTOR <objects>])
function(zarnik_python_module target)
  cmake_parse_arguments(ARG "" "TEXTS;OUTPUT_DIRECTORY;PREDICTOR" "" ${ARGN})
  if(NOT ARG_PREDICTOR)
    set(ARG_PREDICTOR zarnik_predictor)
  endif()
  add_library(${target} MODULE $<TARGET_OBJECTS:${ARG_TEXTS}>)
  target_link_libraries(${target} PRIVATE ${ARG_PREDICTOR})
  # One file name for every interpreter: another version that finds it gets the module's own
  # version check instead of a missing-module error.
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME Zarnik_CPU
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  target_link_options(${target} PRIVATE -Wl,-z,noexecstack)
  if(ZARNIK_SANITIZE)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

zarnik_predictor_objects(zarnik_predictor)
target_link_libraries(zarnik_predictor PUBLIC Python3::Module)
zarnik_python_module(Zarnik_CPU TEXTS zarnik_embedded_texts OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)

# Where a CPython 3.6 with its headers is on the machine, the module is built for it as well.
file(GLOB _python36_candidates /usr/bin/python3.6 /usr/local/bin/python3.6
  $ENV{HOME}/.pyenv/versions/3.6*/bin/python3.6)
set(ZARNIK_PYTHON36 "" CACHE FILEPATH "A CPython 3.6 to build the module for as well")
if(NOT ZARNIK_PYTHON36 AND _python36_candidates)
  list(GET _python36_candidates 0 _python36)
  set(ZARNIK_PYTHON36 ${_python36} CACHE FILEPATH "A CPython 3.6 to build the module for as well" FORCE)
endif()
if(ZARNIK_PYTHON36)
  execute_process(COMMAND ${ZARNIK_PYTHON36} -c "import sysconfig; print(sysconfig.get_paths()['include'])"
    OUTPUT_VARIABLE _python36_include OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(_rc EQUAL 0 AND EXISTS "${_python36_include}/Python.h")
    message(STATUS "Also building the module for ${ZARNIK_PYTHON36}")
    zarnik_predictor_objects(zarnik_predictor_py36)
    target_include_directories(zarnik_predictor_py36 SYSTEM PUBLIC ${_python36_include})
    zarnik_python_module(Zarnik_CPU_py36 TEXTS zarnik_embedded_texts PREDICTOR zarnik_predictor_py36
      OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python36)
    # Tells the tests which interpreter this module is for.
    file(WRITE ${CMAKE_BINARY_DIR}/python36/interpreter ${ZARNIK_PYTHON36})
  endif()
endif()
