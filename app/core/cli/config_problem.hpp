// What tavro says is wrong with a vault.yaml, as the fields of its answer
// (docs/json.md, "problem"): the kind, the key path, the line, the value
// written there. The app reads these; tavro's sentence is only shown.
#pragma once

#include <optional>

#include <QString>

#include "core/cli/field_reader.hpp"

namespace tavro::app {

struct ConfigProblem {
  QString code;                // required: "syntax", "unknown_key", "undefined_category", ...
  QString key;                 // "doctypes[2].category"; empty when about no one key
  std::optional<qint64> line;  // from 1
  std::optional<QString> value;
  std::optional<QString> reason;  // bad_expression: why it does not compile
  std::optional<QString> file;    // the vault.yaml

  bool operator==(const ConfigProblem&) const = default;
  static ConfigProblem read(FieldReader& r);
};

}  // namespace tavro::app
