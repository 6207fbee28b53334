#include "net_runner.h"

#include <algorithm>
#include <stdexcept>

#include "net_contract.h"
#include "net_loader.h"
#include "workspace_steps.h"

namespace support {

caffe2::NetDef parseNet(const std::string& bytes, const std::string& what) {
  caffe2::NetDef net;
  if (!internal::parseNetDef(bytes, &net)) throw std::runtime_error(what + " is no caffe2::NetDef");
  return net;
}

NetRunner::NetRunner(caffe2::NetDef init, caffe2::NetDef predict) : netName_(predict.name()) {
  internal::putOnCpu(init);
  internal::putOnCpu(predict);
  if (!workspace_.RunNetOnce(init)) throw std::runtime_error("the init net failed");
  if (workspace_.CreateNet(predict, false) == nullptr) {
    throw std::runtime_error("the predict net cannot be created");
  }
}

const caffe2::Tensor& NetRunner::run(const float* image) {
  std::copy(image, image + internal::kInputCount, internal::inputForWriting(workspace_));
  internal::runNet(workspace_, netName_);
  return internal::outputTensor(workspace_);
}

}  // namespace support
