// The checks load the texts they are given, never the embedded ones; the predictor's code that
// they link refers to the accessors all the same.
#include "model_texts.h"

namespace internal {

const char* getInit() { return ""; }
const char* getPredict() { return ""; }

}  // namespace internal
