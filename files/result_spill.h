// Internal header of the morvane engine.
// The result of a long text written out in pieces as it grows: the units held
// in memory go, a piece at a time, to an unnamed temporary file, so that the
// whole result is never resident beside the whole text. Nothing is lost: the
// whole result is read back the moment anything asks for it, and whoever only
// writes it out takes it piece by piece. A long piece is written on a second
// thread while the caller fills the next one (a piece the file refuses then
// waits in memory between the file's units and the result's, and nothing more
// is written out). The file lives in the folder the
// caller names: the open result root of a text whose results go to disk, so
// that nothing the engine writes for it leaves that root, else $TMPDIR (else
// /tmp).
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <thread>

#include "engine/base/codec.h"
#include "engine/base/text.h"

namespace morvane {

class ResultSpill {
 public:
  ResultSpill();
  ~ResultSpill();
  ResultSpill(const ResultSpill&) = delete;
  ResultSpill& operator=(const ResultSpill&) = delete;
  ResultSpill(ResultSpill&& other) noexcept;
  ResultSpill& operator=(ResultSpill&& other) noexcept;

  /// The result of a text of `text_units` units starts (`result` is empty):
  /// true when it may be written out in pieces, and then the result holds room
  /// for one piece; false leaves `result` alone. The file is made at once,
  /// beneath the folder open as `folder_fd` (looked up relative to that
  /// handle, never by its path), or in the temporary folder for -1; a file
  /// that cannot be made there gives false: the result stays in memory.
  bool begin(Text& result, size_t text_units, int folder_fd = -1);
  /// Whether the result of a text of `text_units` units is long enough to be
  /// written out (begin may then make the file).
  bool may_write_out(size_t text_units) const { return piece != 0 && text_units >= spill_from; }
  /// An append of `more` units would grow `result` beyond its room: a result
  /// that may be written out goes to the file and is emptied (its room stays).
  /// When the file cannot be written, the units stay where they are and
  /// nothing more is written out for this text. A piece of at least
  /// `write_behind_from` units is written on a second thread: `result` is
  /// then emptied at once, and the piece's fate is known at the next call.
  void make_room(Text& result, size_t more);
  /// The whole result back in `result` (the written-out units in front of
  /// it); nothing more is written out for this text. Throws when the file
  /// cannot be read back (std::runtime_error) or memory runs out.
  Text& whole(Text& result);
  /// Forgets the written-out units (the result is about to be replaced or
  /// started again); nothing more is written out for this text.
  void drop();
  /// Units written out so far.
  size_t spilled() const {
    settle();
    return units_;
  }
  bool empty(const Text& result) const {
    settle();
    return units_ == 0 && held_back_.empty() && result.empty();
  }
  /// Hands the whole result, the written-out units and then `result`, to
  /// `piece` in order; no piece ends between the two halves of a surrogate
  /// pair unless the result does. False as soon as `piece` returns false or
  /// the file cannot be read (errno tells).
  bool for_each_piece(const Text& result, const std::function<bool(TextView)>& piece) const;
  /// The whole result's bytes in `codec` (exactly encode of the whole result),
  /// in order: the written-out units that the file holds as UTF-8 go from the
  /// file to `out_fd` by the kernel (sendfile) when the codec is UTF-8 and
  /// `out_fd` is a regular file, and
  /// whatever that cannot take, and every other byte, goes to `write`, which
  /// writes to the same `out_fd`. False as soon as `write` returns false, the
  /// kernel cannot write to `out_fd`, or the file cannot be read: then
  /// `reading` tells whether it was the reading, and errno the cause.
  bool write_encoded(const Text& result, Codec codec, int out_fd, const std::function<bool(std::string_view)>& write,
                     bool& reading) const;

  /// Texts of at least this many units may have their results written out.
  size_t spill_from;
  /// Units held in memory before they are written out.
  size_t piece;
  /// Pieces of at least this many units are written on a second thread.
  size_t write_behind_from;
  /// Bytes of the file read back at a time (tests make it small, so that the
  /// reads end inside what one unit takes).
  size_t read_block;

 private:
  bool write_out(TextView units);
  /// Starts writing `in_flight_` on a second thread; false when no thread
  /// can be started.
  bool write_behind();
  /// Waits for the piece being written on the second thread, if any; a piece
  /// the file refused goes to `held_back_`, and nothing more is written out.
  void settle() const;
  /// for_each_piece, from the file's units on (`with_file`) or from the
  /// units after them.
  bool pieces(const Text& result, bool with_file, const std::function<bool(TextView)>& piece_of) const;
  template <class Sink>
  bool read_back(Sink&& sink) const;
  void close_file();
  mutable std::thread writer_;
  mutable Text in_flight_;  ///< the piece the second thread writes
  mutable bool in_flight_failed_ = false;
  mutable Text held_back_;  ///< a piece the file refused: after the file's units
  int fd_ = -1;
  size_t units_ = 0;
  size_t bytes_ = 0;       ///< bytes in the file
  size_t utf8_bytes_ = 0;  ///< of them, those at the start that hold UTF-8
  bool packed_ = false;    ///< a piece was written packed: all after it are too
  mutable bool allowed_ = false;
};

/// Makes the file of a result written out in pieces a named one, unlinked as
/// soon as it is made, as where the file system has no unnamed files (or
/// back): tests run both ways.
void set_unnamed_spill_files(bool on);

}  // namespace morvane
