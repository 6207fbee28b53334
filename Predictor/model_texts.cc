#include "model_texts.h"

// Defined in model_texts.S, which pulls the packed texts in with .incbin.
extern "C" {
__attribute__((visibility("hidden"))) extern const char zarnik_init_net_text[];
__attribute__((visibility("hidden"))) extern const char zarnik_predict_net_text[];
}

namespace internal {

const char* getInit() { return zarnik_init_net_text; }

const char* getPredict() { return zarnik_predict_net_text; }

}  // namespace internal
