#pragma once

#include <caffe2/core/tensor.h>
#include <caffe2/core/workspace.h>
#include <caffe2/proto/caffe2.pb.h>

#include <string>

namespace internal {

// The steps by which a loaded pair of nets runs in a workspace, with the module's own errors
// (nq::Exception) for what the module checks itself.

// Sets the net-level device option to the CPU; operators' own device options stay as they are.
void putOnCpu(caffe2::NetDef& net);

// Blob "1" as a float CPU tensor of the input shape, ready to be written with the input's values
// in row-major order. Throws when the workspace holds no blob "1".
float* inputForWriting(caffe2::Workspace& workspace);

// Runs the named net once. Throws "RunNet failed" when the run reports failure.
void runNet(caffe2::Workspace& workspace, const std::string& name);

// Blob "324"'s tensor as the last run left it. Throws when the workspace holds no blob "324" or
// the blob holds an undefined tensor; the library's own error when it holds something else.
const caffe2::Tensor& outputTensor(const caffe2::Workspace& workspace);

}  // namespace internal
