#include "core/review/result_summary.hpp"

#include <algorithm>

#include "core/cli/command.hpp"
#include "core/review/review_texts.hpp"

namespace tavro::app::review {

namespace texts = review_texts;

QString resultHeading(const IngestPayload& payload) {
  return (payload.executed ? texts::kFiled : texts::kNothingFiled).toString();
}

QString resultHeadline(const IngestPayload& payload) {
  if (!payload.executed) return texts::kNoMoves.toString();
  const qsizetype moved = payload.filed.size();
  return (moved == 1 ? texts::kMovedOne : texts::kMovedMany).arg(QString::number(moved));
}

std::optional<QString> leftBehind(qsizetype left, qsizetype unclassified) {
  if (left < 1) return std::nullopt;
  QString out = (left == 1 ? texts::kLeftOne : texts::kLeftMany).arg(QString::number(left));
  if (unclassified > 0) return out + texts::kLeftUnclassified.arg(QString::number(unclassified));
  return out + u'.';
}

std::optional<QString> leftBehind(const IngestPayload& payload) {
  const qsizetype unclassified = std::count_if(payload.proposals.begin(), payload.proposals.end(),
                                               [](const Proposal& p) { return p.isUnclassified(); });
  return leftBehind(payload.proposals.size() - payload.filed.size(), unclassified);
}

std::optional<QString> rollbackCommand(const IngestPayload& payload) {
  if (!payload.manifest) return std::nullopt;
  return displayCommand({QStringLiteral("rollback"), *payload.manifest}, 0);
}

}  // namespace tavro::app::review
