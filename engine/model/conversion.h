// Internal header of the morvane engine.
// Conversion: the data of the run in progress: the text and the position in
// it, the token, the nest, the queue, the result, the open streams, the
// schema's variables, the unit and file being converted and the counters.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/text.h"
#include "engine/model/conversion_state.h"
#include "engine/model/global_queue.h"
#include "engine/model/nest.h"
#include "engine/model/run_parameters.h"
#include "engine/model/token.h"
#include "engine/model/variable_store.h"
#include "files/result_root.h"

namespace morvane {

/// Where the running immediate action and the includes stand in the current text.
struct IncludeState {
  int32_t immediate_start = 0;  ///< mark position of the running immediate action; 0 outside one
  int32_t depth = 0;            ///< nested includes in the current stretch of included text
  int32_t end = 0;              ///< position just after the outermost included text
  int64_t text_length = -1;     ///< text length after the last include (detects a new text)
};

struct Conversion {
  Text current_text;
  int32_t position = 1;  ///< 1-based tokenizer position in current_text
  Text result;           ///< result text of the current text

  TokenRecord token;
  Nest nest;
  GlobalQueue queue;
  ConversionState actions;  ///< open streams and the pending prefix
  VariableStore vars;

  RunParameters run;
  /// The unit's result root held open for confined writes (engine/model/run_result_root.h).
  ResultRoot result_root;
  RunCounters counters;
  IncludeState include;
  /// Every file INCL has read (or tried to read) on this engine, first read
  /// first, each once: what a compiled schema depends on besides its own file.
  std::vector<Text> included_files;

  /// The 1-based position of a quote that the cluster reader found still open
  /// at the end of the current text (0: none); the compiler warns of it.
  int32_t open_quote_at = 0;

  Text step_text;             ///< current step, the detail of error reports
  int kept_error_number = 0;  ///< error kept by the last catching routine
  Text kept_error_description;
};

}  // namespace morvane
