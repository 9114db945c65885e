// Disk variables: named handles on open files. Reading a variable takes bytes at
// a position of its file, writing one puts bytes there; positions and lengths
// count bytes, and what is moved goes through the engine's file codec. Names
// live in 1-based slots (slot 0 unused); a closed slot is freed and reused by
// the next creation. A hash index stands in for the 33-character directory: it
// yields the same slot numbers and compares the 32-character padded names.
// Every method except the index look-ups and CloseAllVariables turns the host
// errors of its body into a text error that names the method and the variable.
// Tested in disk_variables_test.cpp.
#include "morvane/disk_variables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/base/errors.h"
#include "engine/model/output.h"
#include "engine/model/engine_state.h"
#include "engine/program/variables.h"
#include "engine/base/codec.h"
#include "files/file_ops.h"

namespace morvane {

namespace {

constexpr size_t kNameWidth = 32;
constexpr int kErrBadFileMode = 54;      // classic "Bad file mode": reading a write-only file
constexpr int kErrBadRecordNumber = 63;  // classic "Bad record number": a negative position

/// The directory key of a name: its first 32 characters without the padding blanks,
/// so "dv" and "dv" padded to 32 name the same slot.
Text name_key(const Text& name) {
  Text k = name.substr(0, kNameWidth);
  while (!k.empty() && k.back() == u' ') k.pop_back();
  return k;
}

Text padded(const Text& key) {
  Text p = key;
  if (p.size() < kNameWidth) p.append(kNameWidth - p.size(), u' ');
  return p;
}

[[noreturn]] void raise_wrapped(const EngineError& e, const Text& tail) {
  raise_text_error(num(e.number()) + u" " + e.description() + CRLF + tail);
}

/// A full name taken apart: the resolved name, position and length (0 when missing).
struct FullName {
  Text name;
  int32_t position = 0;
  int32_t length = 0;
};

int32_t number_part(EngineState& st, const Text& text) {
  if (text.empty()) return 0;
  Text value = (text[0] >= u'0' && text[0] <= u'9') ? text : GetVariable(st, text);
  double v = 0;
  if (!reads_as_number(value, v)) raise_error(kErrTypeMismatch, u"Type mismatch");
  return to_whole_number(v);
}

FullName parse_full_name(EngineState& st, const Text& full) {
  try {
    FullName f;
    size_t c1 = full.find(u',');
    Text name = full.substr(0, c1);
    if (c1 != Text::npos) {
      Text rest = full.substr(c1 + 1);
      size_t c2 = rest.find(u',');
      f.position = number_part(st, rest.substr(0, c2));
      if (c2 != Text::npos) f.length = number_part(st, rest.substr(c2 + 1));
    }
    f.name = NormalizeVariableName(st, name);
    return f;
  } catch (const EngineError& e) {
    raise_wrapped(e, u"When parsing disk-variable name: " + CRLF + full);
  }
}

EngineError host_error(int err, const Text& file) { return error_from_errno(err, file); }

}  // namespace

struct Disk_variables::Impl {
  // Parallel arrays by slot; index 0 belongs to slot 0 and is never used.
  std::vector<Text> names{Text()};
  std::vector<Text> file_names{Text()};
  std::vector<int> fds{-1};  ///< the open file; -1 when none
  std::vector<Text> modes{Text()};
  std::vector<long long> offsets{0};  ///< current byte offset (0-based) of each file
  std::vector<bool> freed{false};
  std::unordered_map<Text, int32_t> slot_of;
  std::set<int32_t> free_slots;

  int32_t find(const Text& name) const {
    auto it = slot_of.find(name_key(name));
    return it == slot_of.end() ? 0 : it->second;
  }

  /// Length of the slot's file in bytes; raises the host error for a slot without a file.
  long long file_length(int32_t k) const {
    if (fds[k] < 0) raise_error(kErrBadFileName, u"Bad file name or number");
    struct stat sb;
    if (::fstat(fds[k], &sb) != 0) throw host_error(errno, file_names[k]);
    return static_cast<long long>(sb.st_size);
  }
};

Disk_variables::Disk_variables() : impl_(std::make_unique<Impl>()) {}

Disk_variables::~Disk_variables() {
  try {
    CloseAllVariables();
  } catch (...) {}
  // Whatever the loop could not close is closed silently.
  for (int fd : impl_->fds)
    if (fd >= 0) ::close(fd);
}

void Disk_variables::CloseAllVariables() {
  Impl& d = *impl_;
  for (size_t k = 1; k < d.names.size(); ++k) {
    if (d.freed[k]) continue;
    // A failure of either step is passed over: the variable is still closed, and the
    // loop goes on with the next one.
    try {
      // The line goes to the thread's engine, when there is one (not while it is torn down).
      if (EngineState* st = thread_engine_state_if_any())
        writeln(*st, CRLF + u"Closing file " + d.file_names[k] + u" for variable \"" + padded(d.names[k]) + u"\"");
    } catch (...) {}
    try {
      CloseVariable(padded(d.names[k]));
    } catch (...) {}
  }
}

void Disk_variables::CloseVariable(const std::u16string& var_name) {
  Impl& d = *impl_;
  try {
    int32_t k = d.find(var_name);
    if (k == 0) {
      raise_text_error(u"Cannot close disk-variable " + var_name + CRLF + u" because it does not exist.");
    }
    int fd = d.fds[k];
    d.fds[k] = -1;
    d.file_names[k].clear();
    d.modes[k].clear();
    d.offsets[k] = 0;
    d.slot_of.erase(name_key(d.names[k]));
    d.names[k].clear();
    d.freed[k] = true;
    d.free_slots.insert(k);
    if (fd >= 0 && ::close(fd) != 0) throw host_error(errno, var_name);
  } catch (const EngineError& e) {
    raise_wrapped(e, u"When closing disk-variable " + var_name);
  }
}

std::u16string Disk_variables::GetVar(const std::u16string& full_var_name) {
  Impl& d = *impl_;
  EngineState& st = thread_engine_state();
  Text name = full_var_name;
  try {
    FullName f = parse_full_name(st, full_var_name);
    name = f.name;
    int32_t k = d.find(f.name);
    if (k == 0) return Text();
    if (d.fds[k] >= 0 && d.modes[k] == u"W") raise_error(kErrBadFileMode, u"Bad file mode");
    long long length = f.length < 1 ? 1 : f.length;
    long long size = d.file_length(k);
    long long start = f.position < 1 ? d.offsets[k] : static_cast<long long>(f.position) - 1;  // 0-based
    if (start + 1 > size) return Text();
    if (start + length > size) length = size - start;
    std::string bytes(static_cast<size_t>(length), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t r = ::pread(d.fds[k], bytes.data() + got, bytes.size() - got, static_cast<off_t>(start + got));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw host_error(errno, d.file_names[k]);
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    bytes.resize(got);
    d.offsets[k] = start + static_cast<long long>(got);
    return decode(bytes, st.host.codec);
  } catch (const EngineError& e) {
    raise_wrapped(e, u"When reading disk-variable " + name);
  }
}

void Disk_variables::OpenFileLen(const std::u16string& name_with_positions) {
  Impl& d = *impl_;
  EngineState& st = thread_engine_state();
  try {
    size_t c = name_with_positions.find(u',');
    Text dv = name_with_positions.substr(0, c);
    Text target = c == Text::npos ? Text() : name_with_positions.substr(c + 1);
    int32_t k = d.find(dv);
    Text value = k == 0 ? Text(u"0") : num(d.file_length(k));
    SetVariable(st, target, value);
  } catch (const EngineError& e) {
    raise_wrapped(e, u"When taking length of open file: " + name_with_positions);
  }
}

void Disk_variables::OpenVariable(const std::u16string& middle_var_name, const std::u16string& Abs_FileName,
                                  const std::u16string& HowOpen) {
  int flags = -1;
  if (HowOpen == u"R")
    flags = O_RDONLY;
  else if (HowOpen == u"W")
    flags = O_WRONLY | O_CREAT | O_TRUNC;  // creates or empties
  else if (HowOpen == u"O")
    flags = O_RDWR | O_CREAT;  // keeps the content
  int fd = -1;
  if (flags >= 0) {
    // A name the system would read differently (a U+0000 cuts it short) opens nothing.
    if (!usable_as_path(Abs_FileName, Codec::utf8)) {
      fd = -EILSEQ;
    } else {
      std::string path = encode(Abs_FileName, Codec::utf8);
      fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd < 0) fd = -errno;
    }
  }
  OpenVariableOnFile(middle_var_name, Abs_FileName, HowOpen, fd);
}

void Disk_variables::OpenVariableOnFile(const std::u16string& middle_var_name, const std::u16string& Abs_FileName,
                                        const std::u16string& HowOpen, int fd) {
  Impl& d = *impl_;
  EngineState& st = thread_engine_state();
  Text name = middle_var_name;
  const bool opens_file = HowOpen == u"R" || HowOpen == u"W" || HowOpen == u"O";
  try {
    name = NormalizeVariableName(st, middle_var_name);
    if (d.find(name) != 0) CloseVariable(name);
    int32_t k = GetIndexMayCreate(name);
    d.file_names[k] = Abs_FileName;
    d.modes[k] = HowOpen;
    d.offsets[k] = 0;
    if (opens_file) {
      int err = fd < 0 ? -fd : 0;
      struct stat sb;
      if (fd >= 0 && ::fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode)) {
        ::close(fd);
        fd = -1;
        err = EISDIR;
      }
      if (fd < 0) {
        // Nothing half-open stays behind: the slot is freed again.
        CloseVariable(name);
        throw host_error(err, Abs_FileName);
      }
      d.fds[k] = fd;
      fd = -1;
    }
  } catch (const EngineError& e) {
    if (fd >= 0) ::close(fd);
    raise_wrapped(e, u"When opening disk-variable " + name + u" on file " + CRLF + Abs_FileName);
  }
  if (fd >= 0 && !opens_file) ::close(fd);
}

int32_t Disk_variables::GetIndexNotCreate(const std::u16string& VName) { return impl_->find(VName); }

void Disk_variables::PutVar(const std::u16string& full_var_name, std::u16string& var_value) {
  Impl& d = *impl_;
  EngineState& st = thread_engine_state();
  Text name = full_var_name;
  try {
    FullName f = parse_full_name(st, full_var_name);
    name = f.name;
    int32_t k = d.find(f.name);
    if (k == 0) return;
    if (d.modes[k] == u"P" || d.modes[k] == u"R") return;
    if (f.length > 0 && var_value.size() > static_cast<size_t>(f.length)) var_value.resize(f.length);
    if (d.fds[k] < 0) raise_error(kErrBadFileName, u"Bad file name or number");
    long long start = f.position != 0 ? static_cast<long long>(f.position) - 1 : d.offsets[k];
    if (start < 0) raise_error(kErrBadRecordNumber, u"Bad record number");
    std::string bytes = encode(var_value, st.host.codec);
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t w = ::pwrite(d.fds[k], bytes.data() + done, bytes.size() - done, static_cast<off_t>(start + done));
      if (w < 0) {
        if (errno == EINTR) continue;
        throw host_error(errno, d.file_names[k]);
      }
      done += static_cast<size_t>(w);
    }
    d.offsets[k] = start + static_cast<long long>(done);
  } catch (const EngineError& e) {
    raise_wrapped(e, u"When writing to disk-variable " + name);
  }
}

int32_t Disk_variables::GetIndexMayCreate(const std::u16string& VName) {
  Impl& d = *impl_;
  Text key = name_key(VName);
  auto it = d.slot_of.find(key);
  if (it != d.slot_of.end()) return it->second;
  int32_t k;
  if (!d.free_slots.empty()) {
    k = *d.free_slots.begin();
    d.free_slots.erase(d.free_slots.begin());
    d.freed[k] = false;
  } else {
    k = static_cast<int32_t>(d.names.size());
    d.names.emplace_back();
    d.file_names.emplace_back();
    d.fds.push_back(-1);
    d.modes.emplace_back();
    d.offsets.push_back(0);
    d.freed.push_back(false);
  }
  d.names[k] = key;
  d.slot_of.emplace(std::move(key), k);
  return k;
}

}  // namespace morvane
