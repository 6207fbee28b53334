# Finds Caffe2's CPU runtime in the per-machine cache, building it there first when it is missing.
# The cache entry is keyed by the source tarball, the runtime's build files, the compiler and the
# flags its configure step is given, so a change to any of them builds a new entry and an
# unchanged rerun reuses the old one.
#
# Sets CAFFE2_RUNTIME_PREFIX and provides the targets of Caffe2Targets.cmake.

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_zarnik_cache_default "$ENV{XDG_CACHE_HOME}/zarnik")
else()
  set(_zarnik_cache_default "$ENV{HOME}/.cache/zarnik")
endif()
set(ZARNIK_CACHE_DIR "${_zarnik_cache_default}" CACHE PATH "Per-machine cache (pytorch source, Caffe2 runtime)")

file(GLOB _tarballs "${ZARNIK_CACHE_DIR}/src/pytorch_1.13.1*.orig.tar.xz")
list(LENGTH _tarballs _tarball_count)
if(NOT _tarball_count EQUAL 1)
  message(FATAL_ERROR "Expected one pytorch 1.13.1 source tarball in ${ZARNIK_CACHE_DIR}/src "
    "(found ${_tarball_count}); run scripts/setup first.")
endif()
list(GET _tarballs 0 _tarball)

set(_runtime_project "${PROJECT_SOURCE_DIR}/caffe2_runtime")
file(GLOB _runtime_files "${_runtime_project}/*")
# Everything the runtime's own configure step is given, but for the paths that follow from the
# key itself, is part of the key.
set(_runtime_flags -G Ninja -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
  -DCMAKE_INSTALL_MESSAGE=NEVER)
set(_key_text "${CMAKE_CXX_COMPILER_ID}-${CMAKE_CXX_COMPILER_VERSION}|${_runtime_flags}")
get_filename_component(_tarball_name "${_tarball}" NAME)
file(SIZE "${_tarball}" _tarball_size)
string(APPEND _key_text "|${_tarball_name}|${_tarball_size}")
foreach(f ${_runtime_files})
  file(SHA256 "${f}" _h)
  string(APPEND _key_text "|${_h}")
endforeach()
string(SHA256 _key "${_key_text}")
string(SUBSTRING "${_key}" 0 16 _key)
set(CAFFE2_RUNTIME_PREFIX "${ZARNIK_CACHE_DIR}/caffe2-runtime-${_key}")

function(_zarnik_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Building Caffe2's runtime failed (${rc}): ${ARGN}")
  endif()
endfunction()

if(NOT EXISTS "${CAFFE2_RUNTIME_PREFIX}/READY")
  file(MAKE_DIRECTORY "${ZARNIK_CACHE_DIR}")
  # Two builds on one machine must not fill the same entry at once.
  file(LOCK "${ZARNIK_CACHE_DIR}/caffe2-runtime.lock" GUARD FILE TIMEOUT 7200)
  if(NOT EXISTS "${CAFFE2_RUNTIME_PREFIX}/READY")
    set(_work "${CAFFE2_RUNTIME_PREFIX}.work")
    cmake_host_system_information(RESULT _jobs QUERY NUMBER_OF_LOGICAL_CORES)
    message(STATUS "Building Caffe2's runtime into ${CAFFE2_RUNTIME_PREFIX} (${_jobs} jobs; several minutes, once per machine)")
    file(REMOVE_RECURSE "${_work}" "${CAFFE2_RUNTIME_PREFIX}")
    file(MAKE_DIRECTORY "${_work}/src")
    _zarnik_run(${CMAKE_COMMAND} -E chdir "${_work}/src" ${CMAKE_COMMAND} -E tar xf "${_tarball}")
    file(GLOB _source_root "${_work}/src/pytorch-*")
    _zarnik_run(${CMAKE_COMMAND} -S "${_runtime_project}" -B "${_work}/build" ${_runtime_flags}
      -DCAFFE2_SOURCE_DIR=${_source_root} -DCMAKE_INSTALL_PREFIX=${CAFFE2_RUNTIME_PREFIX})
    _zarnik_run(${CMAKE_COMMAND} --build "${_work}/build" -j ${_jobs})
    _zarnik_run(${CMAKE_COMMAND} --install "${_work}/build")
    file(REMOVE_RECURSE "${_work}")
    file(WRITE "${CAFFE2_RUNTIME_PREFIX}/READY" "${_key_text}\n")
  endif()
  file(LOCK "${ZARNIK_CACHE_DIR}/caffe2-runtime.lock" RELEASE)
endif()
message(STATUS "Caffe2 runtime: ${CAFFE2_RUNTIME_PREFIX}")

include(Caffe2Targets)
