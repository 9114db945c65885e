/*
 * Frees a big moved-in text on a second thread, which the destructor joins.
 */
#include "text_release.h"

#include <utility>

#include "quiet_thread.h"

TextRelease::TextRelease(std::u16string&& text) {
  std::u16string taken = std::move(text);
  // A moved-from string need not be empty; clearing makes the caller's one surely so.
  text.clear();
  if (taken.capacity() * sizeof(char16_t) < kMinimum) return;  // freed here, at once
  thread_ = start_quiet_thread([t = std::move(taken)]() mutable { std::u16string().swap(t); });
}

TextRelease::~TextRelease() {
  if (thread_.joinable()) thread_.join();
}
