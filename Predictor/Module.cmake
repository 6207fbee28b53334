# The predictor, in two layers: zarnik_predictor_core (the net loader and the workspace steps of
# construction and inference, with no Python in it), and the Python face on top of it (array
# handling and the binding), compiled once per interpreter and linked into one Python module per
# pair of embedded texts: the real module, and the test-only modules that carry small nets made
# for the tests.

add_library(zarnik_predictor_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Exception.cc
  ${CMAKE_CURRENT_LIST_DIR}/net_contract.cc
  ${CMAKE_CURRENT_LIST_DIR}/net_loader.cc
  ${CMAKE_CURRENT_LIST_DIR}/workspace_steps.cc)
target_include_directories(zarnik_predictor_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zarnik_predictor_core PUBLIC zarnik_model_store zarnik::caffe2_runtime)
zarnik_warnings(zarnik_predictor_core)
zarnik_sanitize(zarnik_predictor_core)

# zarnik_predictor_objects(<target>): the Python face, without the interpreter's headers.
function(zarnik_predictor_objects target)
  add_library(${target} OBJECT
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Predictor.cc
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/module.cc)
  target_link_libraries(${target} PUBLIC zarnik_predictor_core pybind11::headers)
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
endfunction()

zarnik_predictor_objects(zarnik_predictor)
target_link_libraries(zarnik_predictor PUBLIC Python3::Module)
zarnik_python_module(Zarnik_CPU TEXTS zarnik_embedded_texts OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)

# A CPython 3.6 with its headers, found on PATH or named by this setting, gets the module built
# for it as well. What it reports as its own executable is kept: a launcher on PATH (pyenv's
# shims, say) may run it only in some environments.
find_program(ZARNIK_PYTHON36 NAMES python3.6 DOC "A CPython 3.6 to build the module for as well")
if(ZARNIK_PYTHON36)
  execute_process(
    COMMAND ${ZARNIK_PYTHON36} -c "import sys, sysconfig; print(sys.executable); print(sysconfig.get_paths()['include'])"
    OUTPUT_VARIABLE _python36_paths OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
  string(REPLACE "\n" ";" _python36_paths "${_python36_paths}")
  list(LENGTH _python36_paths _count)
  if(_rc EQUAL 0 AND _count EQUAL 2)
    list(GET _python36_paths 0 _python36)
    list(GET _python36_paths 1 _python36_include)
  endif()
  if(_python36_include AND EXISTS "${_python36_include}/Python.h")
    message(STATUS "Also building the module for ${_python36}")
    zarnik_predictor_objects(zarnik_predictor_py36)
    target_include_directories(zarnik_predictor_py36 SYSTEM PUBLIC ${_python36_include})
    zarnik_python_module(Zarnik_CPU_py36 TEXTS zarnik_embedded_texts PREDICTOR zarnik_predictor_py36
      OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python36)
    # Tells the tests which interpreter this module is for.
    file(WRITE ${CMAKE_BINARY_DIR}/python36/interpreter ${_python36})
  else()
    message(STATUS "No module for CPython 3.6: ${ZARNIK_PYTHON36} runs no 3.6 with headers here")
  endif()
endif()
