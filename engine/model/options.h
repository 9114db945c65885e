// Internal header of the morvane engine.
// Engine options and switches set by schema commands and percept presets.
#pragma once

#include <cstdint>

#include "engine/base/text.h"

namespace morvane {

/// Options of the command processor; each field is named after the command
/// that sets it. The defaults are those after engine-state initialisation,
/// that is after the GENERIC percept has been applied.
///
/// The run-control switches (`debug`, `ddebug`, `pdebug`, `suspend`) live in
/// `RunControl`, and `save_file_mode`, `block_html_encoding`, `skip_project`
/// and `restart_project` in `RunParameters`; the indent constant is
/// `EngineState::indent`.
struct EngineOptions {
  Text percept = u"GENERIC";  ///< tokenizer style: the last preset applied

  // Tokenizer (and recognition) options.
  bool separators_are_global = true;
  bool native_separators = true;
  bool recognize_strings = false;
  bool recognize_vb_strings = false;  ///< stored and listed only
  bool recognize_numbers = false;
  bool each_char_is_separator = false;
  bool word_case_sensitive = true;
  bool keyword_case_sensitive = true;
  bool separator_case_sensitive = true;
  bool tz_strip_qmarks = false;
  Text tz_word_case;  ///< "U", "L" or anything else (no folding); stored upper-cased
  Text tz_separator_case;
  Text tz_keyword_case;
  Text tz_id_case;
  Text tz_string_case;
  Text tz_conv_str;  ///< "P": convert string tokens

  // Output options.
  Text output_case = u"N";  ///< stored upper-cased and listed only
  bool make_indent_at_each_state = false;
  bool output_text_to_console = true;

  // Files.
  bool no_change_outside_result = true;  ///< confine command writes to the result root

  bool operator==(const EngineOptions&) const = default;
};

}  // namespace morvane
