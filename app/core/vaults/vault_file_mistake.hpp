// A vault.yaml that exists and that tavro cannot read because of what it
// holds (a YAML slip, an unknown key, a value out of range), told from
// tavro's failure to find a vault there: the vault is whole, its file only
// has to be put right.
#pragma once

#include <optional>

#include <QString>

#include "core/cli/cli_error.hpp"

namespace tavro::app {

struct VaultFileMistake {
  QString file;             // the vault.yaml, absolute
  std::optional<int> line;  // where tavro points, when it names a line
  QString detail;           // tavro's own words

  // The mistake a failed run's answer names in its "problem" fields; none
  // for any other failure, a vault.yaml that cannot be found or opened
  // included.
  static std::optional<VaultFileMistake> of(const TavroCLIError& error);

  // "vault.yaml has a mistake at line 21", or without a line.
  QString headline() const;
  // What a person does about it.
  QString remedy() const;

  bool operator==(const VaultFileMistake&) const = default;
};

}  // namespace tavro::app
