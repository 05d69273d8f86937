// What a failed check of a vault.yaml draft says to the person editing it.
// tavro doctor names a doctype's mistake in its own terms ("doctypes.receipt:
// extract.amount "…": missing ): …", "category "financal" is not defined in
// structure"); here it becomes a sentence about the doctype, with the
// categories to choose from for a wrong category, and the draft's line it
// stands on. A detail this does not recognise is kept as tavro wrote it,
// with the line when tavro named one ("yaml: line 12: …").
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/configfile/config_document.hpp"

namespace tavro::app {

struct DraftProblem {
  QString text;
  // The index of the draft's line the mistake stands on (from 0), when known.
  std::optional<qsizetype> line;

  bool operator==(const DraftProblem&) const = default;
};

// `detail` is the failing doctor check's detail about `draft`, without the
// path of the copy it checked; `check` is the check's name.
DraftProblem draftProblem(const QString& check, const QString& detail, const ConfigDocument& draft);

// The category keys under `structure:`, in the file's order.
QStringList draftCategories(const ConfigDocument& draft);

}  // namespace tavro::app
