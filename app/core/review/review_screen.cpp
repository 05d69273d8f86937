#include "core/review/review_screen.hpp"

#include <QSet>

#include "core/cli/command.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/review/review_texts.hpp"

namespace tavro::app {

namespace texts = review_texts;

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

bool keeps(RowFilter filter, const Proposal& p) {
  switch (filter) {
    case RowFilter::fileable: return !p.skip;
    case RowFilter::unclassified: return p.isUnclassified();
    case RowFilter::skipped: return p.skip;
    case RowFilter::all: break;
  }
  return true;
}

// Spaces, tabs and the other space separators; line breaks are not trimmed.
bool trimmable(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

bool matches(const Proposal& p, const QString& key) {
  return p.sourceName().toLower().contains(key) || p.dest.value_or(QString()).toLower().contains(key) ||
         p.doctype.toLower().contains(key) || p.category.toLower().contains(key);
}

QString number(qsizetype n) { return QString::number(n); }

}  // namespace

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
  for (const ProposalRef& row : rows) {
    const Proposal& p = *row;
    if (!p.skip) file.rows.append(row);
    if (p.isUnclassified()) unclassified.rows.append(row);
    if (p.skip && !p.isUnclassified()) unreadable.rows.append(row);
  }
  QList<Band> out;
  for (Band* band : {&file, &unclassified, &unreadable}) {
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

QString summarySentence(const AppModel::ProposalBatch& batch) {
  const qsizetype proposals = batch.payload.proposals.size();
  const qsizetype paths = batch.paths.size();
  return (proposals == 1 ? texts::kProposalOne : texts::kProposalMany).arg(number(proposals)) +
         (paths == 1 ? texts::kFromPathOne : texts::kFromPathMany).arg(number(paths)) +
         texts::kNothingHasMoved.toString();
}

QStringList tickedSources(const AppModel::ProposalBatch& batch) {
  QStringList out;
  for (const Proposal& p : batch.payload.proposals) {
    if (batch.selection.contains(p.index)) out.append(p.source);
  }
  return out;
}

std::optional<QString> approveCommand(const AppModel::ProposalBatch& batch) {
  const QStringList arguments = TavroCLI::fileSourcesArguments(tickedSources(batch));
  // "ingest", "--select", the numbers, then one path per source.
  const qsizetype paths = arguments.size() - 3;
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

QString selectionCount(const AppModel::ProposalBatch& batch) {
  return texts::kSelectedOfFileable.arg(number(batch.selection.size()),
                                        number(count(RowFilter::fileable, batch.payload)));
}

QString approveLabel(const AppModel::ProposalBatch& batch) {
  return texts::kApprove.arg(number(batch.selection.size()));
}

}  // namespace review

}  // namespace tavro::app
