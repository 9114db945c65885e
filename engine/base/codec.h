// Internal header shared by the engine and the workbench.
// The file codec: how file bytes become engine text and back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/base/text.h"

namespace morvane {

/// utf8: valid UTF-8 decodes to UTF-16, every byte b of an invalid sequence to U+DC00+b;
/// latin1: each byte is the character of the same code. Both round-trip any file.
enum class Codec { utf8, latin1 };

/// File bytes to text.
Text decode(std::string_view bytes, Codec codec);
/// Text to file bytes (U+DC80..U+DCFF outside a surrogate pair become the byte again;
/// latin1 writes the low byte of characters above 255).
std::string encode(TextView text, Codec codec);

/// Whether `path` can name a file exactly as it stands: no U+0000 (the system
/// would take only the part before it), no surrogate that is neither half of a
/// pair nor an escaped byte (U+DC80..U+DCFF), and under latin1 no character
/// above 255 (it has no byte of its own).
bool usable_as_path(TextView path, Codec codec);

/// Decodes `bytes` and appends the text to `out`: decode, without a new text.
void decode_append(std::string_view bytes, Codec codec, Text& out);

/// How many bytes at the end of `bytes` start a UTF-8 sequence that they cut
/// short (0 to 3; always 0 for latin1). Bytes read a block at a time decode
/// as decode would decode them whole when each block but the last leaves
/// these bytes for the next.
size_t cut_sequence(std::string_view bytes, Codec codec);

/// Decodes bytes that come a block at a time into `out` (appended), exactly
/// as decode would decode them whole. read(char* into, size_t room) gives the
/// next bytes (at most `room`), 0 at the end; it may throw. Blocks are at most
/// `block_size` bytes; a sequence cut at the end of one waits for the rest.
template <class Read>
void decode_blocks(Codec codec, size_t block_size, Text& out, Read&& read) {
  std::string block(block_size + 3, '\0');
  size_t kept = 0;
  for (;;) {
    const size_t got = read(block.data() + kept, block_size);
    const size_t total = kept + got;
    if (got == 0) {
      decode_append(std::string_view(block.data(), total), codec, out);
      return;
    }
    const size_t cut = cut_sequence(std::string_view(block.data(), total), codec);
    decode_append(std::string_view(block.data(), total - cut), codec, out);
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(total - cut),
              block.begin() + static_cast<std::ptrdiff_t>(total), block.begin());
    kept = cut;
  }
}

/// Encodes `text` in pieces of about `units` units, never splitting a surrogate
/// pair, and hands each piece's bytes to sink(const std::string&), which returns
/// false to stop. The pieces together are encode(text, codec). Returns false when
/// the sink stopped.
template <class Sink>
bool encode_in_pieces(TextView text, Codec codec, size_t units, Sink&& sink) {
  for (size_t at = 0; at < text.size();) {
    size_t n = std::min(units, text.size() - at);
    if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF) ++n;
    if (!sink(encode(text.substr(at, n), codec))) return false;
    at += n;
  }
  return true;
}

}  // namespace morvane
