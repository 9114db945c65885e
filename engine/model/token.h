// Internal header of the morvane engine.
// The token record: what the tokenizer produced last.
#pragma once

#include <cstdint>

#include "engine/base/text.h"

namespace morvane {

/// The current token.
struct TokenRecord {
  Text token;             ///< the token after case folding; empty at the end of the text
  Text type;              ///< "s", "w", "k", "n", "id", "str", "eot", "exc" or empty (up-to mode)
  Text separator;         ///< an active separator exactly as it stands in the text
  int32_t start = 0;      ///< 1-based position at which the last tokenizer call started
  int32_t eot_count = 0;  ///< consecutive calls that found the end of the text
  /// The tokenizer has not set this call's type yet; it reads as empty. (The
  /// plain scan sets the type once, at its end, instead of clearing it first.)
  bool type_pending = false;
};

}  // namespace morvane
