// What a failed check of a vault.yaml draft says to the person editing it,
// read from the "problem" fields of tavro doctor's failing row: a doctype's
// wrong category with the categories to choose from, a pattern it cannot
// use with what is wrong with it, each on the draft line it stands on; any
// other mistake in tavro's own words, on the line tavro names.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/cli/config_problem.hpp"
#include "core/configfile/config_document.hpp"

namespace tavro::app {

struct DraftProblem {
  QString text;
  // The index of the draft's line the mistake stands on (from 0), when known.
  std::optional<qsizetype> line;

  bool operator==(const DraftProblem&) const = default;
};

// `detail` is the failing doctor row's detail about `draft`, without the
// path of the copy it checked, and `problem` its fields.
DraftProblem draftProblem(const QString& detail, const std::optional<ConfigProblem>& problem,
                          const ConfigDocument& draft);

// The category keys under `structure:`, in the file's order.
QStringList draftCategories(const ConfigDocument& draft);

}  // namespace tavro::app
