# Imported targets for the Caffe2 runtime installed at CAFFE2_RUNTIME_PREFIX, whichever compiler
# the including project uses (the fuzzer's clang build takes the runtime that g++ built).
#
# Provides:
#   zarnik::caffe2_protos   Caffe2's protobuf classes (headers generated there, code in libtorch_cpu)
#   zarnik::caffe2_runtime  the runtime library with its headers

find_library(TORCH_CPU_LIBRARY torch_cpu REQUIRED)
find_library(C10_LIBRARY c10 REQUIRED)
find_library(GLOG_LIBRARY glog REQUIRED)
find_library(GFLAGS_LIBRARY gflags REQUIRED)
find_path(EIGEN_INCLUDE_DIR Eigen/Core PATH_SUFFIXES eigen3 REQUIRED)

add_library(torch_cpu SHARED IMPORTED)
set_target_properties(torch_cpu PROPERTIES IMPORTED_LOCATION "${TORCH_CPU_LIBRARY}")
add_library(c10 SHARED IMPORTED)
set_target_properties(c10 PROPERTIES IMPORTED_LOCATION "${C10_LIBRARY}")

add_library(zarnik::caffe2_protos INTERFACE IMPORTED)
target_include_directories(zarnik::caffe2_protos SYSTEM INTERFACE "${CAFFE2_RUNTIME_PREFIX}/include")
target_link_libraries(zarnik::caffe2_protos INTERFACE torch_cpu c10 protobuf::libprotobuf)

add_library(zarnik::caffe2_runtime SHARED IMPORTED)
set_target_properties(zarnik::caffe2_runtime PROPERTIES
  IMPORTED_LOCATION "${CAFFE2_RUNTIME_PREFIX}/lib/libcaffe2_runtime.so"
  INTERFACE_COMPILE_DEFINITIONS "CAFFE2_NO_CROSS_ARCH_WARNING")
target_include_directories(zarnik::caffe2_runtime SYSTEM INTERFACE
  "${CAFFE2_RUNTIME_PREFIX}/include" "${EIGEN_INCLUDE_DIR}")
target_link_libraries(zarnik::caffe2_runtime INTERFACE
  zarnik::caffe2_protos "${GLOG_LIBRARY}" "${GFLAGS_LIBRARY}")
