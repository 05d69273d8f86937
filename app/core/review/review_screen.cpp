/*
 * Turns a batch of proposals and the screen's filter, search and ticks into the rows, captions,
 * counts, notes and command lines that are drawn. The functions keep no state, so each answer is
 * worked out afresh from its arguments. For the list, the rows from filtered go to bands, while
 * the pill counts and band notes come from the whole payload through the same keeps rule. For the
 * ticks, destinationsByTicks runs first, copiesByTicks takes its result, and asTicked applies that
 * to one proposal. The approval command is built from tickedSources.
 */
#include "core/review/review_screen.hpp"

#include <algorithm>

#include <QMap>
#include <QSet>

#include "core/cli/command.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/review/copies.hpp"
#include "core/lint/lint_screen.hpp"
#include "core/review/review_texts.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {

namespace texts = review_texts;

// With no default case, a compiler that checks switches can point out an enumerator added later
// without a label.
QString rawValue(RowFilter filter) {
  switch (filter) {
    case RowFilter::fileable: return texts::kFileable.toString();
    case RowFilter::unclassified: return texts::kUnclassified.toString();
    case RowFilter::skipped: return texts::kSkipped.toString();
    case RowFilter::all: break;
  }
  return texts::kAll.toString();
}

namespace review {

namespace {

// An unclassified copy is left out of the unclassified filter, since bands puts copies in their
// own band; the pill count and that band would otherwise disagree. A skipped copy still passes the
// skipped filter.
bool keeps(RowFilter filter, const Proposal& p) {
  switch (filter) {
    case RowFilter::fileable: return !p.skip;
    case RowFilter::unclassified: return p.isUnclassified() && !isCopy(p);
    case RowFilter::skipped: return p.skip;
    case RowFilter::all: break;
  }
  return true;
}

// Spaces, tabs and the other space separators; line breaks are not trimmed.
bool trimmable(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// The key must come from searchKey: only the fields are lower-cased here, so a key with capitals
// would match nothing. A missing destination is searched as empty text.
bool matches(const Proposal& p, const QString& key) {
  return p.sourceName().toLower().contains(key) || p.dest.value_or(QString()).toLower().contains(key) ||
         p.doctype.toLower().contains(key) || p.category.toLower().contains(key);
}

QString number(qsizetype n) { return QString::number(n); }

}  // namespace

// The second loop stops at start, so a search of blanks alone ends as a slice of length 0, which
// reads as no search. "  Tax 2024 " gives "tax 2024".
QString searchKey(const QString& search) {
  qsizetype start = 0;
  qsizetype end = search.size();
  while (start < end && trimmable(search.at(start))) ++start;
  while (end > start && trimmable(search.at(end - 1))) --end;
  return search.sliced(start, end - start).toLower();
}

QList<ProposalRef> filtered(const IngestPayload& payload, RowFilter filter, const QString& search) {
  const QString key = searchKey(search);
  QList<ProposalRef> out;
  for (qsizetype i = 0; i < payload.proposals.size(); ++i) {
    const Proposal& p = payload.proposals.at(i);
    if (keeps(filter, p) && (key.isEmpty() || matches(p, key))) out.append({payload.proposals, i});
  }
  return out;
}

QList<Band> bands(const IngestPayload& payload, const QList<ProposalRef>& rows) {
  const qsizetype all = payload.proposals.size();
  Band file{texts::kBandFile.toString(), BandTint::green,
            texts::kBandFileNote.arg(number(count(RowFilter::fileable, payload)), number(all)), {}};
  Band unclassified{texts::kBandUnclassified.toString(), BandTint::ochre,
                    percentNote(count(RowFilter::unclassified, payload), all), {}};
  Band unreadable{texts::kBandUnreadable.toString(), BandTint::ink3,
                  texts::kBandUnreadableNote.toString(), {}};
  Band copies{texts::kBandCopies.toString(), BandTint::ink3, texts::kBandCopiesNote.toString(), {}};
  for (const ProposalRef& row : rows) {
    const Proposal& p = *row;
    // Copies are taken out first, which keeps them from also landing in the bands below, whatever
    // their other marks.
    if (isCopy(p)) {
      copies.rows.append(row);
      continue;
    }
    // These tests are not exclusive. An unclassified document that can be filed joins the first
    // two bands, a skipped unclassified one only the second, and a skipped classified one only the
    // third, so no row is lost.
    if (!p.skip) file.rows.append(row);
    if (p.isUnclassified()) unclassified.rows.append(row);
    if (p.skip && !p.isUnclassified()) unreadable.rows.append(row);
  }
  QList<Band> out;
  for (Band* band : {&file, &unclassified, &unreadable, &copies}) {
    if (!band->rows.isEmpty()) out.append(std::move(*band));
  }
  return out;
}

qsizetype count(RowFilter filter, const IngestPayload& payload) {
  qsizetype n = 0;
  for (const Proposal& p : payload.proposals) n += keeps(filter, p) ? 1 : 0;
  return n;
}

QString percentNote(qsizetype unclassified, qsizetype proposals) {
  // This also keeps zero out of the divisor below. There, 2 of 3 gives (400 + 3) / 6 = 67, and 1
  // of 3 gives (200 + 3) / 6 = 33.
  if (proposals < 1) return texts::kPercentNoBatch.arg(number(unclassified));
  // In integers, so a share of exactly one half (29 of 200) rounds up.
  const qsizetype percent = (200 * unclassified + proposals) / (2 * proposals);
  return texts::kPercentNote.arg(number(unclassified), number(percent));
}

QString emptyFilterNote(RowFilter filter, const QString& search) {
  if (!searchKey(search).isEmpty()) return texts::kNothingMatches.arg(search);
  switch (filter) {
    case RowFilter::fileable: return texts::kEmptyFileable.toString();
    case RowFilter::unclassified: return texts::kEmptyUnclassified.toString();
    case RowFilter::skipped: return texts::kEmptySkipped.toString();
    case RowFilter::all: break;
  }
  return texts::kEmptyAll.toString();
}

QString summarySentence(const AppModel::ProposalBatch& batch, bool changing) {
  const qsizetype proposals = batch.payload.proposals.size();
  const qsizetype paths = batch.paths.size();
  // A change in progress outranks an earlier interruption, and an interruption that moved nothing
  // reads the same as no filing at all.
  const QString moved = changing ? texts::kVaultChangingNow.toString()
                        : batch.interrupted && !batch.interrupted->moved.isEmpty()
                            ? texts::kMovedBeforeInterrupted.arg(number(batch.interrupted->moved.size()))
                            : texts::kNothingHasMoved.toString();
  return (proposals == 1 ? texts::kProposalOne : texts::kProposalMany).arg(number(proposals)) +
         (paths == 1 ? texts::kFromPathOne : texts::kFromPathMany).arg(number(paths)) + moved;
}

std::optional<InterruptedNote> interruptedNote(const AppModel::ProposalBatch& batch,
                                               const std::optional<LintPayload>& lint) {
  if (!batch.interrupted) return std::nullopt;
  const AppModel::InterruptedFiling& filing = *batch.interrupted;
  InterruptedNote note{texts::kInterruptedHeading.toString(), {}, {}};
  const qsizetype moved = filing.moved.size();
  QStringList lines;
  if (moved == 0) {
    lines.append(texts::kInterruptedMovedNothing.arg(number(filing.given)));
  } else {
    lines.append(texts::kInterruptedMoved.arg(number(moved), number(filing.given)));
    // Matched by manifest, so another interrupted batch in the lint does not mark this one
    // unfinished. True only when both the manifest and the lint exist, which the branch below
    // relies on when it dereferences them.
    const bool unfinished = filing.manifest && lint &&
                            std::ranges::any_of(lint->interrupted, [&](const LintInterrupted& b) {
                              return b.manifest == *filing.manifest;
                            });
    if (unfinished) {
      lines.append(texts::kInterruptedUnfinished.arg(fixButtonLabel(*lint)));
      lines.append(texts::kInterruptedTakeBack.toString() + shellQuote(*filing.manifest));
    } else if (filing.manifest) {
      // Given 5 and moved 3, the text speaks of the other 2; when all were moved, the sentence
      // without a remainder is used.
      const qsizetype left = filing.given - moved;
      lines.append(left > 0 ? texts::kInterruptedComplete.arg(number(left)) : texts::kInterruptedCompleteAll.toString());
      lines.append(texts::kInterruptedUndo.toString() + shellQuote(*filing.manifest));
    } else {
      lines.append(texts::kInterruptedRollback.toString());
    }
  }
  note.text = lines.join(u' ');
  // The tooltip names what moved, as far as a tooltip goes.
  constexpr qsizetype kNamed = 12;
  QStringList named;
  for (const MoveRecord& m : filing.moved) {
    if (named.size() == kNamed) break;
    named.append(m.to.isEmpty() ? m.from : m.from + texts::kMovedArrow.toString() + m.to);
  }
  // With 15 moves the tooltip has 12 lines and then "and 3 more"; with exactly 12 there is no
  // extra line.
  if (moved > kNamed) named.append(texts::kAndMoreMoved.arg(number(moved - kNamed)));
  note.moved = named.join(u'\n');
  return note;
}

std::optional<OtherVaultNote> otherVaultNote(const AppModel& model) {
  const std::optional<AppModel::ProposalBatch>& batch = model.batch();
  if (!batch || !model.isOtherVault(batch->vaultPath)) return std::nullopt;
  // Each vault by the name tavro found for it, else by its path.
  const auto title = [&](const QString& path) {
    // An empty path means no vault was chosen, so there is nothing to look up.
    if (path.isEmpty()) return texts::kTavroDecides.toString();
    const VaultFacts* facts = model.vaults().byPath().value(path);
    return facts && facts->probe() && facts->probe()->isFound() ? vaultTitle(*facts) : path;
  };
  const QString now = model.vaultPath().isEmpty() || !model.vaultName() ? title(model.vaultPath()) : *model.vaultName();
  // Both titles go in through one arg call: chained calls would also replace a "%2" that happened
  // to stand in the first title.
  return OtherVaultNote{texts::kReadForAnotherVault.toString(), texts::kFiledOnlyThere.arg(title(batch->vaultPath), now)};
}

QStringList tickedSources(const AppModel::ProposalBatch& batch) {
  QStringList out;
  for (const Proposal& p : batch.payload.proposals) {
    // Ticks are held by the proposal's own index, not by its position in the list.
    if (batch.selection.contains(p.index)) out.append(p.source);
  }
  return out;
}

std::optional<QString> approveCommand(const AppModel::ProposalBatch& batch) {
  const QStringList arguments = TavroCLI::fileSourcesArguments(tickedSources(batch));
  // "ingest", "--select", the numbers, then one path per source.
  const qsizetype paths = arguments.size() - 3;
  // The size is signed, so a list shorter than the three leading arguments gives a negative count
  // and is caught here too.
  if (paths < 1) return std::nullopt;
  return TavroCLI::displayCommand(arguments, paths);
}

bool approveCommandSelectable(const AppModel::ProposalBatch& batch) {
  // Sources as the filing names them, each once; four are enough to know.
  QSet<QString> sources;
  for (const QString& source : tickedSources(batch)) {
    sources.insert(source);
    if (sources.size() >= 4) return false;
  }
  return true;
}

namespace {

// The file name a modifier reason quotes as conventional; none when the
// reason does not start with one in plain quotes.
std::optional<QString> quotedConventionalName(const QString& detail) {
  if (!detail.startsWith(u'"')) return std::nullopt;
  QString name;
  for (qsizetype i = 1; i < detail.size(); ++i) {
    const QChar c = detail.at(i);
    // Escaped quotes are consumed further down, so a quote seen here closes the name. What follows
    // it must be the known phrase, or the reason is in some other form and no name is returned.
    if (c == u'"') {
      if (!detail.sliced(i + 1).startsWith(texts::kIsTheConventionalName)) return std::nullopt;
      return name;
    }
    if (c == u'\\') {
      // Only the two escapes a printable name can carry are read back.
      if (i + 1 >= detail.size() || (detail.at(i + 1) != u'"' && detail.at(i + 1) != u'\\')) return std::nullopt;
      ++i;
    }
    // Read again from detail instead of using c, because an escape has moved i on to the character
    // it stands for.
    name.append(detail.at(i));
  }
  return std::nullopt;
}

// Keeps the final slash, so a name can be appended directly: "a/b/c.pdf" gives "a/b/". Without a
// slash, lastIndexOf returns -1 and the folder is empty.
QString folderOf(const QString& path) { return path.left(path.lastIndexOf(u'/') + 1); }

}  // namespace

// Say one document proposes "F/a.pdf" and a second "F/a_2.pdf", because the first is also in this
// batch. Their family holds 1: "F/a.pdf" and 2: "F/a_2.pdf". With both ticked, each keeps its name
// and the result is empty. With only the second ticked, it takes "F/a.pdf" and is the one entry
// returned.
QHash<qint64, QString> destinationsByTicks(const AppModel::ProposalBatch& batch) {
  // One family per conventional name: its names that were free in the
  // vault, by modifier (1 for the conventional one).
  struct Family {
    // Sorted by modifier, so going through it offers the lowest name first.
    QMap<qint64, QString> free;
    bool conventionalHeldInVault = false;
  };
  QHash<QString, Family> families;
  QHash<qint64, QString> familyOf;
  for (const Proposal& p : batch.payload.proposals) {
    if (p.skip || !p.dest || p.dest->isEmpty()) continue;
    const std::optional<Reason>& modified = p.why.destination;
    const std::optional<QString> name = modified ? quotedConventionalName(modified->detail) : std::nullopt;
    bool numbered = false;
    const qint64 modifier = modified ? modified->value.toLongLong(&numbered) : 1;
    // Without a readable conventional name and a modifier of at least 2, the proposed destination
    // stands as the conventional name of its own family, so no other name is invented for it.
    if (!modified || !name || !numbered || modifier < 2) {
      familyOf.insert(p.index, *p.dest);
      families[*p.dest].free.insert(1, *p.dest);
      continue;
    }
    const QString conventional = folderOf(*p.dest) + *name;
    familyOf.insert(p.index, conventional);
    Family& family = families[conventional];
    family.free.insert(modifier, *p.dest);
    // A reason without this phrase puts the holder outside the batch, and no change of ticks frees
    // that name.
    if (!modified->detail.contains(texts::kAlsoInThisBatch)) family.conventionalHeldInVault = true;
  }
  for (auto it = families.begin(); it != families.end(); ++it) {
    const QString& conventional = it.key();
    // Done only after the whole batch is read, since a later member can still show that the vault
    // holds the name.
    if (!it->conventionalHeldInVault) it->free.insert(1, conventional);
  }
  // As filing does: each ticked document, in batch order, takes the first
  // of its names that nothing ticked before it holds.
  QSet<QString> claimed;
  QHash<qint64, QString> out;
  for (const Proposal& p : batch.payload.proposals) {
    if (!batch.selection.contains(p.index) || !familyOf.contains(p.index)) continue;
    const Family& family = families.value(familyOf.value(p.index));
    // The destination is set here, because only proposals with one were given a family. It remains
    // the answer if every name of the family is claimed.
    QString taken = *p.dest;
    for (const QString& name : family.free) {
      if (claimed.contains(name)) continue;
      taken = name;
      break;
    }
    claimed.insert(taken);
    if (taken != *p.dest) out.insert(p.index, taken);
  }
  return out;
}

QHash<qint64, CopyByTicks> copiesByTicks(const AppModel::ProposalBatch& batch,
                                         const QHash<qint64, QString>& byTicks) {
  QHash<qint64, CopyByTicks> out;
  // The batch names one destination once, so it finds the original.
  QHash<QString, const Proposal*> fileableAt;
  for (const Proposal& p : batch.payload.proposals) {
    if (!p.skip && p.dest && !p.dest->isEmpty()) fileableAt.insert(*p.dest, &p);
  }
  for (const Proposal& p : batch.payload.proposals) {
    if (!p.skip || !p.dest || !p.skipReason || !p.skipReason->startsWith(kSameAsInBatch)) continue;
    const Proposal* original = fileableAt.value(*p.dest);
    if (!original) continue;
    const QString named = kSameAsInBatch.toString() + original->sourceName();
    const QString filesAt = named + texts::kWhichThisBatchFilesAt.toString();
    // The reason must equal the rebuilt sentence in full; the prefix alone does not prove that
    // this original is the one meant.
    if (*p.skipReason != filesAt + *p.dest) continue;
    if (!batch.selection.contains(original->index)) {
      out.insert(p.index, CopyByTicks{*p.dest, named + texts::kWhichIsNotTicked.toString()});
      continue;
    }
    const auto renamed = byTicks.constFind(original->index);
    // A ticked original missing from byTicks keeps its proposed name, so the copy's text already
    // holds.
    if (renamed == byTicks.cend()) continue;
    out.insert(p.index, CopyByTicks{*renamed, filesAt + *renamed});
  }
  return out;
}

Proposal asTicked(const Proposal& proposal, const QHash<qint64, CopyByTicks>& copies) {
  const auto it = copies.constFind(proposal.index);
  if (it == copies.cend()) return proposal;
  Proposal out = proposal;
  out.dest = it->dest;
  out.skipReason = it->reason;
  return out;
}

QString selectionCount(const AppModel::ProposalBatch& batch) {
  return texts::kSelectedOfFileable.arg(number(batch.selection.size()),
                                        number(count(RowFilter::fileable, batch.payload)));
}

QString approveLabel(const AppModel::ProposalBatch& batch) {
  return texts::kApprove.arg(number(batch.selection.size()));
}

}  // namespace review

}  // namespace tavro::app
