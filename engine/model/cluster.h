// Internal header of the morvane engine.
// The cluster reader: splits a run of separated parts (bare or quoted) as the
// schema compiler and the immediate statements read them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// One cluster: parts and their qualifiers, 1-based. Both vectors always hold
/// at least the indexes 0..4 (slot 0 unused); missing parts are empty texts of
/// kind "p".
struct Cluster {
  std::vector<Text> parts;
  std::vector<Text> kinds;  ///< "p" bare, "P" final quoted text, "V" quoted text to evaluate
  int32_t count = 0;        ///< number of parts read; 0 on white space or at the end

  Cluster() : parts(5), kinds(5, Text(u"p")) {}
};

/// Reads a cluster of the current text at the current position with the
/// current alphabet; the position moves past the cluster.
Cluster ReadCluster(EngineState& st);

/// Reads a cluster of `text` at the 1-based `position`, which moves to where
/// reading stopped: on the white space that ended the cluster, just after a
/// closing quote that no separator follows, or past the end of the text.
/// Errors gain the line "when parsing Cluster." and are kept in the engine state.
Cluster ParseCluster(EngineState& st, int32_t& position, const Text& text, const Text& separator, const Text& quote,
                     const Text& escape, const Text& index);

/// Reads the quoted text whose first character after the opening quote is at
/// `start`. `end` receives the position of the closing quote (the length of
/// the text when there is none); `needs_evaluation` tells whether the value
/// holds variable references or escapes that string operands expand.
Text ParseQuotedText(EngineState& st, int32_t start, const Text& text, const Text& escape, const Text& index,
                     const Text& quote, int32_t& end, bool& needs_evaluation);

}  // namespace morvane
