// What the correct-destination sheet and the two resolve-for-send sheets
// decide: when a move can be asked for, the command line it runs, and what
// a gated or resolved answer shows.
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/cli/move_resolve_payload.hpp"

namespace tavro::app {

class ModelCLI;

namespace review {

// --- Correcting a destination ------------------------------------------------------

// "Move it there" is enabled: the text still holds something once space
// separators and tabs are trimmed from its ends (a line break counts).
bool canAskToMove(const QString& typed);
// The will-run line: the runner's display of the very argument list that
// AppModel::applyCorrectedDestination runs for `source` and the typed text;
// none when that move would run nothing.
std::optional<QString> correctionCommand(const ModelCLI& cli, const QString& source, const QString& typed);
// What the destination field opens with: the proposed destination relative
// to the vault root when it lies under it, else as proposed; empty without
// one.
QString proposedFieldText(const std::optional<QString>& root, const std::optional<QString>& dest);
// The sentence that refuses the typed destination before anything runs (a
// file stands where it needs a folder); none when the move may be asked for.
std::optional<QString> correctionRefusal(const std::optional<QString>& root, const QString& typed);

// --- The gated answer ---------------------------------------------------------------

struct GatedTag {
  QString text;
  bool confidential = false;  // washed in ochre; the others plain
  bool operator==(const GatedTag&) const = default;
};

// One chip per tag, in the answer's order.
QList<GatedTag> gatedTags(const ResolvePayload& payload);
// "This document is <reason>." when a reason was given.
std::optional<QString> gatedReason(const ResolvePayload& payload);
// The answer's message when it holds one, unless it only tells a command-line
// user how to confirm.
std::optional<QString> gatedMessage(const ResolvePayload& payload);

// --- The resolved answer -------------------------------------------------------------

// The path on this computer; none when tavro returned none (or an empty one).
std::optional<QString> resolvedPath(const ResolvePayload& payload);
// The audit sentence shows: a confirmed answer with a path.
bool showsAuditSentence(const ResolvePayload& payload);

}  // namespace review

}  // namespace tavro::app
