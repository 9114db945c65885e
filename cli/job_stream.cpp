// Frames of the shard processes and their merging. Tested in tests/cli_test.cpp
// (job streams put together) and end to end with -j.
#include "job_stream.h"

#include <algorithm>
#include <limits>

namespace morvane::cli {

// A frame is the type byte, the payload length in decimal and a colon, then the payload: the type
// plus "3:abc" for payload abc, or the type plus "0:" when the payload is empty.
std::string frame(Frame type, std::string_view payload) {
  std::string f(1, static_cast<char>(type));
  f += std::to_string(payload.size());
  f += ':';
  f += payload;
  return f;
}

// Only exactly one file takes the singular wording; zero uses the plural.
std::string unchanged_message(int64_t files) {
  return std::to_string(files) + (files == 1 ? " file unchanged, skipped" : " files unchanged, skipped");
}

// Positions first, first+stride, ... are dealt to the jobs in turn; with first 1, stride 2 and 3
// jobs, p 7 is step 3 and goes to job 0, while p 4 (off the stride) and anything below first give
// -1.
int64_t JobLayout::owner(int64_t p) const {
  if (p < first || (p - first) % stride != 0) return -1;
  return ((p - first) / stride) % jobs;
}

JobMerger::JobMerger(JobLayout layout, Sink console, Sink direct)
    : layout_(layout),
      console_(std::move(console)),
      direct_(std::move(direct)),
      streams_(static_cast<size_t>(layout.jobs)),
      next_(layout.first) {}

// Rounds p up to the next position on the stride: with first 1 and stride 2, p 4 gives steps 2 and
// position 5; anything at or below first gives first.
int64_t JobMerger::first_at_or_after(int64_t p) const {
  if (p <= layout_.first) return layout_.first;
  const int64_t steps = (p - layout_.first + layout_.stride - 1) / layout_.stride;
  return layout_.first + steps * layout_.stride;
}

// Bytes may stop in the middle of a frame; whole frames at the front of pending are handed to
// take, and the unfinished tail stays for the next call.
void JobMerger::feed(size_t job, std::string_view bytes) {
  Stream& s = streams_[job];
  s.pending += bytes;
  size_t at = 0;
  for (;;) {
    const size_t colon = s.pending.find(':', at);
    // No colon yet, or a colon where the type byte should be, waits for more bytes.
    if (colon == std::string::npos || colon == at) break;
    const std::string digits = s.pending.substr(at + 1, colon - at - 1);
    // At most 12 digits keeps stoull within its range.
    const bool well_formed = !digits.empty() && digits.size() <= 12 &&
                             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!well_formed) {
      // Not a frame (a shard that wrote past the stream): shown as it came.
      take(job, Frame::direct, std::string_view(s.pending).substr(at));
      at = s.pending.size();
      break;
    }
    const size_t length = std::stoull(digits);
    // The payload has not fully arrived, so the frame is left in pending.
    if (s.pending.size() - colon - 1 < length) break;
    take(job, static_cast<Frame>(s.pending[at]), std::string_view(s.pending).substr(colon + 1, length));
    at = colon + 1 + length;
  }
  s.pending.erase(0, at);
}

// Bytes left when a shard's stream ends never formed a frame and are shown as direct text; the
// open item is closed so place_between can place it.
void JobMerger::finish(size_t job) {
  Stream& s = streams_[job];
  if (!s.pending.empty()) take(job, Frame::direct, s.pending);
  s.pending.clear();
  close_open(s);
  s.ended = true;
}

JobMerger::Item& JobMerger::open_between(Stream& s) {
  // Text between files goes to an item at s.seen, the position after the last file begun or
  // passed; when the last item is complete or there is none, a new one is started.
  if (s.items.empty() || s.items.back().complete) s.items.push_back(Item{false, s.seen, {}});
  return s.items.back();
}

void JobMerger::close_open(Stream& s) {
  if (!s.items.empty()) s.items.back().complete = true;
}

void JobMerger::take(size_t job, Frame type, std::string_view payload) {
  Stream& s = streams_[job];
  switch (type) {
    case Frame::console:
    case Frame::direct: {
      Item& item = open_between(s);
      const bool direct = type == Frame::direct;
      // Consecutive pieces of the same kind are merged into one.
      if (!item.pieces.empty() && item.pieces.back().direct == direct)
        item.pieces.back().bytes += payload;
      else
        item.pieces.push_back(Piece{direct, std::string(payload)});
      break;
    }
    case Frame::error: open_between(s).error = true; break;
    case Frame::begins:
    case Frame::passed: {
      close_open(s);
      int64_t p = 0;
      // The position is read without checking that the payload holds only digits.
      for (char c : payload) p = p * 10 + (c - '0');
      s.seen = p + 1;
      // begins also opens a block item at p, which an ends frame completes; passed only moves
      // seen.
      if (type == Frame::begins) s.items.push_back(Item{true, p, {}});
      break;
    }
    case Frame::ends:
      if (!s.items.empty() && s.items.back().block) s.items.back().complete = true;
      break;
    case Frame::unchanged: {
      int64_t n = 0;
      // Counts from each shard add up; non-digits in the payload are skipped.
      for (char c : payload)
        if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
      unchanged_ += n;
      break;
    }
    // An unknown frame type is shown as direct text.
    default: take(job, Frame::direct, payload); break;
  }
}

std::string JobMerger::text_of(const Item& item) {
  std::string t;
  for (const Piece& p : item.pieces) t += p.bytes;
  return t;
}

void JobMerger::emit(const Item& item) {
  for (const Piece& p : item.pieces) (p.direct ? direct_ : console_)(p.bytes);
}

// Places the front item of one job if it is due, and returns whether anything was taken from the
// stream.
bool JobMerger::place_between(size_t job) {
  Stream& s = streams_[job];
  if (s.items.empty()) return false;
  Item& item = s.items.front();
  if (!item.complete) return false;
  if (item.block) {
    // A file that the walk order has gone past (a job whose walk differs): kept, late.
    if (item.at >= next_) return false;
    emit(item);
    s.items.pop_front();
    return true;
  }
  // Text between files waits until the merge has reached its position.
  if (item.at > next_) return false;
  // Job 0's between-text is always emitted, and it is kept by position when there are other jobs,
  // so their copies of the same text can be dropped.
  if (job == 0) {
    emit(item);
    if (layout_.jobs > 1) first_job_[item.at] += text_of(item);
  } else {
    // Decided once job 0 has gone past the same place.
    const Stream& zero = streams_[0];
    const bool zero_past = zero.ended || zero.seen > item.at;
    if (!zero_past) return false;
    // Another job's between-text is emitted only when it carries an error mark or direct text and
    // differs from job 0's text at that position; otherwise it is discarded.
    const bool telling =
        item.error || std::any_of(item.pieces.begin(), item.pieces.end(), [](const Piece& p) { return p.direct; });
    const auto same = first_job_.find(item.at);
    if (telling && (same == first_job_.end() || same->second != text_of(item))) emit(item);
  }
  s.items.pop_front();
  return true;
}

// Repeats passes until one moves nothing: each pass drains what place_between allows from every
// job, then deals with next_, the position whose file is to be shown next.
void JobMerger::pump() {
  for (;;) {
    bool moved = false;
    for (size_t j = 0; j < streams_.size(); ++j)
      while (place_between(j)) moved = true;
    // next_ only takes values from first_at_or_after, which stay on the stride, so owner gives a
    // job index here.
    Stream& o = streams_[static_cast<size_t>(layout_.owner(next_))];
    // The owner's file at next_ is shown only when its block is complete; until then the merge
    // waits.
    if (!o.items.empty() && o.items.front().block && o.items.front().at == next_) {
      if (o.items.front().complete) {
        emit(o.items.front());
        o.items.pop_front();
        next_ = first_at_or_after(next_ + 1);
        moved = true;
      }
    } else if ((!o.items.empty() && o.items.front().at > next_) || (o.items.empty() && o.seen > next_)) {
      next_ = first_at_or_after(next_ + 1);  // the owner went past it without converting it
      moved = true;
    } else if (o.items.empty() && o.ended) {
      // The owner stopped: go on from the nearest text of another job.
      int64_t nearest = std::numeric_limits<int64_t>::max();
      // nearest is the smallest front position among all jobs' queues; when every queue is empty,
      // the merge stays where it is.
      for (const Stream& s : streams_)
        if (!s.items.empty()) nearest = std::min(nearest, s.items.front().at);
      if (nearest != std::numeric_limits<int64_t>::max()) {
        // next_ moves at least one step forward and lands on the stride at or after that text.
        next_ = first_at_or_after(std::max(next_ + 1, nearest));
        moved = true;
      }
    }
    if (!moved) return;
  }
}

}  // namespace morvane::cli
