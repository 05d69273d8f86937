// The Review screen's own texts: its header, ledger captions, approval bar,
// row menu, empty state and result summary. Texts its decisions compose live
// in core/review/review_texts.hpp.
#pragma once

#include <QString>

namespace tavro::app::review_view_texts {

// --- The review ----------------------------------------------------------------------

inline const QString kTitle = QStringLiteral("Review");
inline const QString kFilterRows = QStringLiteral("filter rows");
inline const QString kSelectARow = QStringLiteral("Select a row to see why tavro proposed it");

// Column captions, in the order shown (the tick column has none).
inline const QString kColumnNumber = QStringLiteral("#");
inline const QString kColumnSource = QStringLiteral("Source");
inline const QString kColumnDestination = QStringLiteral("Destination");
inline const QString kColumnDoctype = QStringLiteral("Doctype");
inline const QString kColumnConfidence = QStringLiteral("Conf.");
inline const QString kColumnTier = QStringLiteral("Tier");

inline const QString kWillRun = QStringLiteral("will run");
inline const QString kSelectAllFileable = QStringLiteral("Select all fileable");
inline const QString kSelectNone = QStringLiteral("Select none");
inline const QString kDiscardBatch = QStringLiteral("Discard batch");

// The row menu.
inline const QString kCorrectDestination = QStringLiteral("Correct destination\u2026");
inline const QString kShowSourceInFolder = QStringLiteral("Show source in Folder");

// --- Empty Review -----------------------------------------------------------------------

inline const QString kDropHeadline = QStringLiteral("Drop documents here, or choose files to review");
inline const QString kDropExplanation = QStringLiteral(
    "tavro reads each one on this device and proposes where it belongs. Nothing moves until you "
    "approve it.");
inline const QString kChooseFiles = QStringLiteral("Choose files\u2026");
inline const QString kChooseFolder = QStringLiteral("Choose a folder\u2026");
inline const QString kVerbatim =
    QStringLiteral("the paths you pick go to tavro verbatim \u2014 it decides what is a document");

// --- The result summary ------------------------------------------------------------------

inline const QString kResolveForSend = QStringLiteral("Resolve for send\u2026");
inline const QString kResolveForSendTip = QStringLiteral(
    "Ask tavro for a copy of this document to send outside the vault. A confidential one is "
    "gated and the answer is recorded in the audit log either way.");
inline const QString kShowInFolder = QStringLiteral("Show in Folder");
inline const QString kArrow = QStringLiteral("\u2192 ");
// The list of what moved, for a reader; and its menu's third item.
inline const QString kMovesName = QStringLiteral("Documents moved into the vault");
inline const QString kCopyDestination = QStringLiteral("Copy path");
// After the documents a group of those not filed names; %1 how many more.
inline const QString kAndMoreNotFiled = QStringLiteral("\u2026 and %1 more");
inline const QString kReversible = QStringLiteral("Reversible");
inline const QString kManifestNote = QStringLiteral(
    "Every move was verified by checksum. The manifest is on disk whether or not this window is "
    "open.");
inline const QString kReviewMore = QStringLiteral("Review more documents");
// Above the warnings tavro answered the filing with.
inline const QString kWarningsLabel = QStringLiteral("tavro warns");
inline const QString kCopyRollback = QStringLiteral("Copy rollback command");

// What a screen reader names.
inline const QString kProposalsName = QStringLiteral("Proposals");
inline const QString kDetailName = QStringLiteral("Proposal details");

}  // namespace tavro::app::review_view_texts
