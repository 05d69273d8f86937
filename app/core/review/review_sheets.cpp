/*
 * Decides what the correction sheet may ask for and what the gated and resolved answers show.
 * correctionCommand and correctionRefusal both read the typed text through correctedDestination,
 * so the command shown and the refusal concern the same path. The answer's optional texts pass
 * through nonEmpty, which makes an empty string count as absent.
 */
#include "core/review/review_sheets.hpp"

#include "core/classify/classify_controls.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/review/detail_texts.hpp"
#include "core/shell/app_model.hpp"
#include "core/shell/model_cli.hpp"

namespace tavro::app::review {

namespace texts = detail_texts;

namespace {

std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

bool canAskToMove(const QString& typed) { return !trimSpaceSeparatorsAndTabs(typed).isEmpty(); }

std::optional<QString> correctionCommand(const ModelCLI& cli, const QString& source, const QString& typed) {
  const std::optional<QString> destination = correctedDestination(typed);
  if (!destination) return std::nullopt;
  return cli.previewCommand(TavroCLI::moveArguments(source, *destination), 0);
}

QString proposedFieldText(const std::optional<QString>& root, const std::optional<QString>& dest) {
  if (!dest) return QString();
  if (!root || root->isEmpty()) return *dest;
  // The closing slash keeps "/vault" from claiming "/vault2/a.pdf" as its own. The size test below
  // leaves a destination equal to the bare prefix whole, where cutting it would open the field
  // empty.
  const QString prefix = root->endsWith(u'/') ? *root : *root + u'/';
  if (dest->startsWith(prefix) && dest->size() > prefix.size()) return dest->mid(prefix.size());
  return *dest;
}

// Text that yields no destination is not refused: correctionCommand gives no command for it
// either.
std::optional<QString> correctionRefusal(const std::optional<QString>& root, const QString& typed) {
  const std::optional<QString> destination = correctedDestination(typed);
  if (!destination) return std::nullopt;
  const std::optional<QString> file = fileInTheWay(root, *destination);
  if (!file) return std::nullopt;
  return texts::kFileInTheWay.arg(*file);
}

QList<GatedTag> gatedTags(const ResolvePayload& payload) {
  QList<GatedTag> out;
  for (const QString& tag : payload.tags) out.append({tag, tag == texts::kConfidentialTag});
  return out;
}

std::optional<QString> gatedReason(const ResolvePayload& payload) {
  const std::optional<QString> reason = nonEmpty(payload.reason);
  if (!reason) return std::nullopt;
  return texts::kThisDocumentIs.arg(*reason);
}

std::optional<QString> gatedMessage(const ResolvePayload& payload) {
  const std::optional<QString> message = nonEmpty(payload.message);
  // Advice to run the command again with a flag: here the sheet's own
  // buttons are the answer.
  if (message && message->contains(u"--confirm")) return std::nullopt;
  return message;
}

std::optional<QString> resolvedPath(const ResolvePayload& payload) { return nonEmpty(payload.resolvedPath); }

// Goes through resolvedPath, so a confirmed answer with an empty path shows no sentence.
bool showsAuditSentence(const ResolvePayload& payload) { return payload.confirmed && resolvedPath(payload); }

}  // namespace tavro::app::review
