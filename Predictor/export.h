#pragma once

// The module is built with hidden visibility; what the loader reaches from outside is marked here.
#define ZARNIK_EXPORT __attribute__((visibility("default")))
