# ZARNIK_SANITIZE instruments the project's own code; Caffe2's runtime stays as built.
# The link flag is PUBLIC so that whatever links an instrumented library gets the sanitizer
# runtime with it, instrumented itself or not.
function(zarnik_sanitize target)
  if(ZARNIK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# How the sanitizers report: every finding fails the run, with a stack; nothing is suppressed.
set(ZARNIK_SANITIZER_ENV
  "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:\
check_initialization_order=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# zarnik_sanitized_test(<executable>): the test runs, and is listed by gtest_discover_tests, with
# the options above in its environment (through the target's launcher, which both use).
function(zarnik_sanitized_test target)
  if(ZARNIK_SANITIZE)
    set_target_properties(${target} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${ZARNIK_SANITIZER_ENV}")
  endif()
endfunction()
