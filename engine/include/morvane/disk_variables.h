// Public header of libmorvane: file-backed variables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "morvane/host.h"

namespace morvane {

/// Named handles on open files: reading a variable takes bytes from its file,
/// writing one puts bytes into it. Positions and lengths count bytes.
/// Method names and order follow the engine's component interface.
class MORVANE_API Disk_variables {
 public:
  Disk_variables();
  ~Disk_variables();  ///< closes every file
  Disk_variables(const Disk_variables&) = delete;
  Disk_variables& operator=(const Disk_variables&) = delete;

  void CloseAllVariables();
  void CloseVariable(const std::u16string& var_name);
  std::u16string GetVar(const std::u16string& full_var_name);
  void OpenFileLen(const std::u16string& name_with_positions);
  void OpenVariable(const std::u16string& middle_var_name, const std::u16string& Abs_FileName,
                    const std::u16string& HowOpen);
  /// OpenVariable on a file the host opened itself (beneath a folder handle,
  /// say) with the flags `HowOpen` asks for: the variable takes over `fd`.
  /// A negative `fd` is minus the system error of that open, reported as
  /// OpenVariable reports a failed open.
  void OpenVariableOnFile(const std::u16string& middle_var_name, const std::u16string& Abs_FileName,
                          const std::u16string& HowOpen, int fd);
  int32_t GetIndexNotCreate(const std::u16string& VName);
  /// Writes bytes; may shorten `var_value` to the length in the full name.
  void PutVar(const std::u16string& full_var_name, std::u16string& var_value);
  int32_t GetIndexMayCreate(const std::u16string& VName);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane
