// Internal header of the morvane engine.
// The token record and tokenizer settings.
#pragma once

#include "engine/object/text.h"

namespace morvane {

/// The current token. (Filled in with the tokenizer.)
struct TokenRecord {
  Text token;
  Text type;       ///< "s", "w", "k", "n", "id", "str", "eot", "exc" or empty
  Text separator;
  int32_t start = 0;
};

}  // namespace morvane
