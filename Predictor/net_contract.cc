#include "net_contract.h"

namespace internal {

const std::vector<std::int64_t> inputShape(kInputDims.begin(), kInputDims.end());
const std::vector<std::int64_t> outputShape(kOutputDims.begin(), kOutputDims.end());

}  // namespace internal
