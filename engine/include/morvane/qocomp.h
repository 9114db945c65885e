// Public header of libmorvane: the conversion engine object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "morvane/host.h"

namespace morvane {

class Disk_variables;
struct EngineState;

/// The engine object. Creating one (re)initialises the thread's engine state
/// and compiles the bootstrap schema; every object of a thread shares that state.
/// Method names and order follow the engine's component interface.
///
/// A method that writes to the bound console throws a std::exception when the
/// bound object lacks its method ("writes" or "Write") outside a run; inside
/// Go such failures are reported on the console.
class MORVANE_API qocomp {
 public:
  qocomp();
  ~qocomp();
  qocomp(const qocomp&) = delete;
  qocomp& operator=(const qocomp&) = delete;

  /// The position; sets the current text's length and the progress label.
  int32_t GetProgress(int32_t& CurrFileSize_par, std::u16string& FileInProgress_par);
  /// The value of the schema variable named `vn`.
  std::u16string GetVariableByName(const std::u16string& vn);
  /// Binds the console ("D", desktop: method writes) or web writer ("W": method Write);
  /// the letter's case does not matter; any other letter changes nothing.
  void give_write_method(std::shared_ptr<Dispatch> out_put_object, const std::u16string& WebOrDesk);
  /// "Morvane Version " and the version with its description.
  std::u16string MyVersion();
  /// Writes the current-values listing.
  void Print_Current_Dialog();
  /// Writes the compiled-schema listing.
  void PrintCompiledSchema();
  /// Writes the run-time help.
  void PrintRunTimeHelp();
  /// Runs one project unit: compiles or converts a screen text, a file or a folder tree.
  void Go(const std::u16string& EntryToProcess_Variant, const std::u16string& TextToProcess_Variant,
          const std::u16string& TakeSourceFromDisk_v, const std::u16string& SaveResultsToDisk_v);
  /// The same, taking over a big screen text instead of copying it.
  void Go(const std::u16string& EntryToProcess_Variant, std::u16string&& TextToProcess_Variant,
          const std::u16string& TakeSourceFromDisk_v, const std::u16string& SaveResultsToDisk_v);
  void SetDebugOff();
  void SetDebugOn();
  void Suspend_State(bool Set_it);
  /// Flips the suspend flag; returns the new value.
  bool ToggleSuspendUnsuspend();
  /// Lets one step of a suspended run pass.
  void AllowToDoStep();
  bool IsSuspended();
  bool IsDebugOn();
  /// Ends the current text at the next step and makes every later Go return at once.
  /// Safe to call from a signal handler on the engine's thread.
  void command_stop();
  /// Flips the debug flag; returns the new value.
  bool ToggleDebug();
  /// Hands the text of the last Go back to the caller and leaves the engine an
  /// empty one (GetProgress then reports a length of 0; the result stays). A
  /// host that is done with a long text thus frees it where and when it likes.
  /// Called while a Go yields to its host, it gives an empty text and leaves
  /// the engine's alone.
  std::u16string TakeText();
  /// The result text (in web mode: a credit line, CRLF and the HTML form).
  std::u16string GetResultText();
  /// The result text itself (its desktop form), without a copy; valid until the next Go.
  const std::u16string& ResultText();
  /// The result text (its desktop form) handed to `piece` in order, without
  /// holding it whole (a long result may have been written out while it grew);
  /// no piece ends inside a surrogate pair unless the result does. False when
  /// `piece` returned false or the result could not be read (errno tells).
  bool ForEachResultPiece(const std::function<bool(std::u16string_view)>& piece);
  /// The result's bytes (EncodeText of the whole desktop form) written in
  /// order, without holding them whole: a long result written out while it
  /// grew goes from its file straight to `fd` (the kernel copies it) when `fd`
  /// is a regular file, and every other byte goes to `write`, which must write to the same
  /// `fd`. False when `write` returned false, `fd` could not be written or the
  /// result could not be read back; `read_back_failed` tells the last, errno
  /// the cause.
  bool WriteResultBytes(int fd, const std::function<bool(std::string_view)>& write, bool& read_back_failed);

  // Linux host extras.
  /// Selects the file codec: "utf8" (default) or "latin1". Returns false for an unknown name.
  bool SetCodec(const std::string& name);
  /// File bytes to text with the engine's codec.
  std::u16string DecodeText(std::string_view bytes);
  /// DecodeText(bytes) appended to `text`, without a text of its own in between.
  void DecodeTextAppend(std::string_view bytes, std::u16string& text);
  /// Text to file bytes with the engine's codec.
  std::string EncodeText(std::u16string_view text);
  /// GetResultText encoded with the engine's codec (what a result file would hold).
  std::string GetResultBytes();
  /// Writes refused or failed since this object was created: a result file, SAVE,
  /// MKDI, WOPEN/OPEN$, PUT$, or a result renamed out of the result folder. The run
  /// goes on after each; a host that reports an exit status counts them as failures.
  int32_t FailedWrites();
  /// True when the last Go was ended by command_stop (Ctrl-C, a workbench's Stop):
  /// the text in progress then keeps its earlier result on disk.
  bool WasStoppedFromOutside();

  // UTF-8 conveniences.
  void Go(const std::string& entry, const std::string& text, const std::string& take_from_disk,
          const std::string& save_to_disk);
  /// The result text as UTF-8: the plain text, or the web form (as GetResultText
  /// gives it) when a web writer is bound.
  std::string GetResultTextUtf8();

 private:
  std::weak_ptr<EngineState> created_;  ///< the record this object initialised
};

}  // namespace morvane
