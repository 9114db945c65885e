// The stream between the shard processes of -j and the process that started
// them: each shard writes frames on its standard error, and the merger puts
// their console text back together file by file in walk order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::cli {

/// What a frame carries. A frame is its type letter, the payload's length in
/// decimal, ":" and the payload, so any bytes pass.
enum class Frame : char {
  console = 'C',    ///< console text
  direct = 'D',     ///< the tool's own standard-error text (located lines, messages)
  error = 'X',      ///< an error report went through the console just now
  begins = 'B',     ///< the file at the position (payload) begins
  ends = 'E',       ///< the file that began ends
  passed = 'P',     ///< the file at the position (payload) is another shard's
  unchanged = 'U',  ///< --changed: how many files the shard skipped (payload, decimal)
};

/// The tool's line for --changed: "N files unchanged, skipped".
std::string unchanged_message(int64_t files);

std::string frame(Frame type, std::string_view payload);

/// Which positions a job converts: shard `first` + `stride` * job of
/// `stride` * `jobs` (so that -j splits one --shard K/N further).
struct JobLayout {
  int64_t first = 0;   ///< K of --shard K/N
  int64_t stride = 1;  ///< N of --shard K/N
  int64_t jobs = 1;
  /// The job that converts position p, or -1 when p is outside the shard.
  int64_t owner(int64_t p) const;
  /// The shard of job `job` as index and count.
  int64_t shard_index(int64_t job) const { return first + stride * job; }
  int64_t shard_count() const { return stride * jobs; }
};

/// Puts the frames of the jobs together. Each file's text comes whole from
/// the job that converted it, in walk order; the text outside files (banners,
/// folder and project events, statistics) comes from job 0, and from another
/// job only where it reported an error or the tool spoke and its text differs
/// from job 0's at the same place.
class JobMerger {
 public:
  using Sink = std::function<void(std::string_view)>;
  JobMerger(JobLayout layout, Sink console, Sink direct);
  /// Takes bytes read from job `job`'s stream.
  void feed(size_t job, std::string_view bytes);
  /// The job's stream has ended.
  void finish(size_t job);
  /// Writes everything that can be placed now; once every stream has ended,
  /// everything that is left.
  void pump();
  /// The files the jobs skipped as unchanged (--changed), summed.
  int64_t unchanged() const { return unchanged_; }

 private:
  struct Piece {
    bool direct;
    std::string bytes;
  };
  struct Item {
    bool block;  ///< a file's text, else text between files
    int64_t at;  ///< a file's position; for text between files, the next position
    std::vector<Piece> pieces;
    bool error = false;
    bool complete = false;
  };
  struct Stream {
    std::string pending;
    std::deque<Item> items;
    int64_t seen = 0;  ///< positions met so far
    bool ended = false;
  };
  void take(size_t job, Frame type, std::string_view payload);
  Item& open_between(Stream& s);
  void close_open(Stream& s);
  bool place_between(size_t job);
  void emit(const Item& item);
  static std::string text_of(const Item& item);
  int64_t first_at_or_after(int64_t p) const;

  JobLayout layout_;
  Sink console_, direct_;
  std::vector<Stream> streams_;
  int64_t next_;                              ///< the next file position to place
  std::map<int64_t, std::string> first_job_;  ///< job 0's text between files, by place
  int64_t unchanged_ = 0;
};

}  // namespace morvane::cli
