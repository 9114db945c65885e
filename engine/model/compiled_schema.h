// Internal header of the morvane engine.
// CompiledSchema: what compiling a schema produces (the statement and action
// tables, the alphabet, the options) and the indexes derived from them. The
// tables, the alphabet and the options are read through const accessors and
// changed only through the edit_ functions, each of which moves the schema to
// a new version; every derived index holds the version it was built for, so
// its validity is one comparison.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/base/text.h"
#include "engine/model/alphabet.h"
#include "engine/model/options.h"
#include "engine/model/runtime_indexes.h"
#include "engine/model/tables.h"

namespace morvane {

class CompiledSchema {
 public:
  const SchemaTables& tables() const { return tables_; }
  const SchemaAlphabet& alphabet() const { return alphabet_; }
  const EngineOptions& options() const { return options_; }
  /// The text written per nest level when make_indent_at_each_state is on.
  const Text& indent() const { return indent_; }

  /// The version: moved on by every edit. Indexes built for an older version
  /// are rebuilt at their next use.
  uint64_t version() const { return version_; }

  /// The editing interface. Each call moves the schema to a new version
  /// before handing out the part to change; a reference it returns is for
  /// the edit at hand, not to be kept across a conversion step.
  SchemaTables& edit_tables() {
    ++version_;
    return tables_;
  }
  SchemaAlphabet& edit_alphabet() {
    ++version_;
    return alphabet_;
  }
  EngineOptions& edit_options() {
    ++version_;
    return options_;
  }
  void set_indent(Text indent) {
    if (indent == indent_) return;
    ++version_;
    indent_ = std::move(indent);
  }

  /// Indexes derived from the tables, the options and the alphabet (and, per
  /// top of the nest, views of them), each with the version it was built for.
  RuntimeCacheHolder indexes;

 private:
  SchemaTables tables_;
  SchemaAlphabet alphabet_;
  EngineOptions options_;
  Text indent_ = u"   ";
  uint64_t version_ = 1;
};

}  // namespace morvane
