// Internal header shared by the engine and the workbench.
// The file codec: how file bytes become engine text and back.
#pragma once

#include <string>
#include <string_view>

#include "engine/object/text.h"

namespace morvane {

/// utf8: valid UTF-8 decodes to UTF-16, every byte b of an invalid sequence to U+DC00+b;
/// latin1: each byte is the character of the same code. Both round-trip any file.
enum class Codec { utf8, latin1 };

/// File bytes to text.
Text decode(std::string_view bytes, Codec codec);
/// Text to file bytes (U+DC80..U+DCFF outside a surrogate pair become the byte again;
/// latin1 writes the low byte of characters above 255).
std::string encode(TextView text, Codec codec);

}  // namespace morvane
