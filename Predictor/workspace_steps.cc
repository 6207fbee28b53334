#include "workspace_steps.h"

#include <caffe2/core/blob.h>

#include "Exception.h"
#include "net_contract.h"

namespace internal {

void putOnCpu(caffe2::NetDef& net) { net.mutable_device_option()->set_device_type(caffe2::PROTO_CPU); }

float* inputForWriting(caffe2::Workspace& workspace) {
  caffe2::Blob* blob = workspace.GetBlob(kInputBlob);
  if (blob == nullptr) {
    throw nq::Exception("Input blob \"1\" is not in the workspace");
  }
  // Written in place: whatever the blob held becomes a float tensor of the input shape.
  caffe2::Tensor* tensor = caffe2::BlobGetMutableTensor(blob, inputShape, at::dtype<float>().device(caffe2::CPU));
  return tensor->mutable_data<float>();
}

void runNet(caffe2::Workspace& workspace, const std::string& name) {
  if (!workspace.RunNet(name)) {
    throw nq::Exception("RunNet failed");
  }
}

const caffe2::Tensor& outputTensor(const caffe2::Workspace& workspace) {
  const caffe2::Blob* blob = workspace.GetBlob(kOutputBlob);
  if (blob == nullptr) {
    throw nq::Exception("Output blob \"324\" is not in the workspace");
  }
  const auto& tensor = blob->Get<caffe2::Tensor>();
  if (!tensor.defined()) {
    throw nq::Exception("Output blob \"324\" holds no tensor");
  }
  return tensor;
}

}  // namespace internal
