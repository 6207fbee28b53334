# The model-text checks of tests/fuzz: run over the saved inputs as a C++ test of this build,
# and, where clang is installed, as the libFuzzer target model_text_fuzzer, a clang project of
# its own (tests/fuzz/CMakeLists.txt) built only on request: scripts/fuzz.

set(_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(model_text_inputs_test ${_fuzz_dir}/inputs_test.cc ${_fuzz_dir}/model_text_checks.cc)
target_include_directories(model_text_inputs_test PRIVATE ${_fuzz_dir} ${PROJECT_SOURCE_DIR}/tests/cpp)
target_compile_definitions(model_text_inputs_test PRIVATE ZARNIK_FUZZ_INPUTS="${_fuzz_dir}/inputs")
target_link_libraries(model_text_inputs_test PRIVATE zarnik_predictor_core zarnik_support GTest::gtest GTest::gtest_main)
zarnik_warnings(model_text_inputs_test)
zarnik_sanitize(model_text_inputs_test)
zarnik_sanitized_test(model_text_inputs_test)
gtest_discover_tests(model_text_inputs_test DISCOVERY_TIMEOUT 120 PROPERTIES LABELS cpp)

find_program(ZARNIK_CLANGXX NAMES clang++ clang++-14)
if(ZARNIK_CLANGXX)
  include(ExternalProject)
  # The fuzzer compiles the same files as the module's own libraries below the Python face.
  set(_fuzz_sources)
  foreach(library zarnik_model_store zarnik_predictor_core)
    get_target_property(_sources ${library} SOURCES)
    list(APPEND _fuzz_sources ${_sources})
  endforeach()
  string(REPLACE ";" "|" _fuzz_sources "${_fuzz_sources}")
  ExternalProject_Add(model_text_fuzzer
    SOURCE_DIR ${_fuzz_dir}
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    LIST_SEPARATOR |
    CMAKE_ARGS
      -DCMAKE_CXX_COMPILER=${ZARNIK_CLANGXX}
      -DCMAKE_BUILD_TYPE=Release
      -DZARNIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DZARNIK_SOURCES=${_fuzz_sources}
      -DZARNIK_CIPHER_SEED=${ZARNIK_CIPHER_SEED}
      -DCAFFE2_RUNTIME_PREFIX=${CAFFE2_RUNTIME_PREFIX}
    INSTALL_COMMAND ""
    BUILD_ALWAYS TRUE
    EXCLUDE_FROM_ALL TRUE
    USES_TERMINAL_BUILD TRUE)
endif()
