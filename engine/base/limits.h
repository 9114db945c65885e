// Internal header of the morvane engine.
// Every fixed limit of the engine, in one place.
#pragma once

namespace morvane {

inline constexpr int kMaxStates = 1012;            ///< state table slots 1..1012
inline constexpr int kReservedStates = 6;          ///< "-", "*", "-r", "-schema", "-s", "-n"
inline constexpr int kEventSlots = 1000;           ///< statement storage 0..1000; the 1000th is refused
inline constexpr int kMaxNestLength = 10;          ///< states in one nest line
inline constexpr int kMaxQueue = 4999;             ///< records held by the global queue
inline constexpr int kNestCapacityAtStart = 1000;  ///< nest slots allocated at creation
inline constexpr int kNestCeiling = 1000000;       ///< deepest nest allowed
inline constexpr int kPredefinedVariables = 27;
inline constexpr int kVariableNameWidth = 32;
inline constexpr int kNameResolutionRounds = 1000;  ///< variable-name resolution bound
inline constexpr int kMaxIncludeDepth = 1000;       ///< nested INCL during one compilation
inline constexpr int kMaxOperandNesting = 1000;     ///< nested string-operand evaluations (operators inside operators)
inline constexpr long long kMaxPaddingLength = 1LL << 24;  ///< characters one padding operator may produce

// Reserved state indexes.
inline constexpr int kStateAny = 1;      ///< "-"
inline constexpr int kStateStar = 2;     ///< "*"
inline constexpr int kStateRoot = 3;     ///< "-r"
inline constexpr int kStateSchema = 4;   ///< "-schema"
inline constexpr int kStateIndent = 5;   ///< "-s"
inline constexpr int kStateUnknown = 6;  ///< "-n"

}  // namespace morvane
