// The main road: paths become a batch of proposals, the ticked ones are
// filed; around it a destination corrected by hand, and the documents tavro
// declined re-read under a person's classification.
#include <algorithm>
#include <csignal>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include "core/cli/command.hpp"
#include "core/cli/question_cache.hpp"
#include "core/lint/lint_screen.hpp"
#include "core/review/copies.hpp"
#include "core/review/proposal_detail.hpp"
#include "core/review/result_summary.hpp"
#include "core/shell/app_model.hpp"
#include "core/shell/model_texts.hpp"

namespace tavro::app {

namespace texts = model_texts;

namespace {

QList<Proposal> notSkipped(const IngestPayload& payload, bool skipped) {
  QList<Proposal> out;
  for (const Proposal& p : payload.proposals) {
    if (p.skip == skipped) out.append(p);
  }
  return out;
}

QSet<qint64> indicesOf(const QList<Proposal>& proposals) {
  QSet<qint64> out;
  for (const Proposal& p : proposals) out.insert(p.index);
  return out;
}

QString joinedWarnings(const QStringList& warnings) { return warnings.join(u'\n'); }

// The documents whose doctypes stand in for a missing catalog.
constexpr qint64 kDoctypesInUse = 2000;

// The sources a filing passed over because their bytes were no longer the
// ones reviewed.
QStringList changedSinceReview(const IngestPayload& filing) {
  QStringList out;
  for (const Proposal& p : filing.proposals) {
    if (p.skip && p.skipReason && *p.skipReason == kChangedSinceAnalysed) out.append(p.source);
  }
  return out;
}

// The sources of a filing plus those no longer where they were: neither is
// left in the batch to be offered again.
QStringList leavingTheBatch(const IngestPayload& filing, const QSet<QString>& gone) {
  QStringList out;
  for (const MoveRecord& m : filing.filed) out.append(m.from);
  out.append(QStringList(gone.begin(), gone.end()));
  return out;
}

// Whether anything is at `path`; a link counts, whatever it points to.
bool isThere(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

// What a filing was given and left where it was: each selected proposal
// that came back skipped, as the filing answered it.
QList<Proposal> notFiledOf(const IngestPayload& filing) {
  QSet<QString> filed;
  for (const MoveRecord& m : filing.filed) filed.insert(m.from);
  const QSet<qint64> selected(filing.selected.begin(), filing.selected.end());
  QList<Proposal> out;
  for (const Proposal& p : filing.proposals) {
    if (p.skip && selected.contains(p.index) && !filed.contains(p.source)) out.append(p);
  }
  return out;
}

// The alert line that undoes a run, when it wrote a manifest.
std::optional<QString> reverseLine(const std::optional<QString>& manifest) {
  if (!manifest || manifest->isEmpty()) return std::nullopt;
  return texts::kReverseWith.toString() + shellQuote(*manifest);
}

// The files a filing of these proposals names: each source once.
qsizetype sourceCount(const QList<Proposal>& proposals) {
  QSet<QString> sources;
  for (const Proposal& p : proposals) sources.insert(p.source);
  return sources.size();
}

// The same files, each once, in order.
QStringList sourcesOf(const QList<Proposal>& proposals) {
  QStringList out;
  QSet<QString> seen;
  for (const Proposal& p : proposals) {
    if (!seen.contains(p.source)) out.append(p.source);
    seen.insert(p.source);
  }
  return out;
}

// A path as compared with another: its folder resolved where it still
// exists (the file itself may be gone), then its name.
QString resolvedPath(const QString& path) {
  const QFileInfo info(QDir::cleanPath(path));
  const QString folder = QFileInfo(info.path()).canonicalFilePath();
  return (folder.isEmpty() ? info.path() : folder) + u'/' + info.fileName();
}

// Whether a filing ended without tavro's answer: its child killed or dead
// part-way, stopped by a cancel, or past its time limit. A failure tavro
// answered, or a run that never started, moved nothing it did not say.
bool endedWithoutAnswer(const TavroCLIError& error) {
  using Kind = TavroCLIError::Kind;
  return error.kind == Kind::undecodable || error.kind == Kind::timedOut || error.kind == Kind::cancelled;
}

using Interrupted = AppModel::InterruptedFiling;

// How a filing that ended without tavro's answer ended.
Interrupted endingOf(const TavroCLIError& error) {
  using Kind = TavroCLIError::Kind;
  if (error.kind == Kind::cancelled) return {.ending = Interrupted::Ending::cancelled};
  if (error.kind == Kind::timedOut) return {.ending = Interrupted::Ending::timedOut};
  // tavro said it was asked to stop, though not what it had done.
  if (error.reasonCode == u"interrupted") return {.ending = Interrupted::Ending::toldToStop};
  return {.ending = Interrupted::Ending::died, .exitCode = error.exitCode, .signalled = error.signalled};
}

// How a filing ended that tavro answered had stopped part-way.
Interrupted endingOf(const IngestPayload::Stop& stop) {
  if (stop.code == u"canceled") return {.ending = Interrupted::Ending::toldToStop};
  if (stop.code == u"deadline_exceeded") return {.ending = Interrupted::Ending::timedOut};
  return {.ending = Interrupted::Ending::failed, .cause = stop.message};
}

}  // namespace

QList<Proposal> AppModel::ProposalBatch::fileable() const { return notSkipped(payload, false); }

QList<Proposal> AppModel::TriagePreview::fileable() const { return notSkipped(payload, false); }

QList<Proposal> AppModel::TriagePreview::stillSkipped() const { return notSkipped(payload, true); }

IngestPayload removingProposals(const IngestPayload& payload, const QSet<QString>& sources) {
  IngestPayload out = payload;
  out.proposals.removeIf([&](const Proposal& p) { return sources.contains(p.source); });
  out.guidance.removeIf([&](const Guidance& g) { return sources.contains(g.source); });
  return out;
}

std::optional<QString> correctedDestination(const QString& typed) {
  QString trimmed = typed.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

std::optional<QString> fileInTheWay(const std::optional<QString>& root, const QString& destination) {
  QString path = destination;
  if (!path.startsWith(u'/')) {
    // "~" is the program's to expand; without a root there is nothing to read it against.
    if (!root || root->isEmpty() || path.startsWith(u'~')) return std::nullopt;
    path = *root + u'/' + path;
  }
  // A trailing "/" names a folder itself; otherwise the last part is the file's new name.
  QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  if (!path.endsWith(u'/') && !parts.isEmpty()) parts.removeLast();
  QString folder;
  for (const QString& part : std::as_const(parts)) {
    folder += u'/' + part;
    const QFileInfo info(folder);
    if (!info.exists()) return std::nullopt;
    if (!info.isDir()) return part;
  }
  return std::nullopt;
}

QString lastPathComponent(const QString& path) {
  qsizetype end = path.size();
  while (end > 0 && path.at(end - 1) == u'/') --end;
  if (end == 0) return path.isEmpty() ? QString() : QStringLiteral("/");
  const qsizetype slash = QStringView(path).first(end).lastIndexOf(u'/');
  return path.mid(slash + 1, end - slash - 1);
}

// --- Fields the screens write ------------------------------------------------------

void AppModel::setBatchSelection(const QSet<qint64>& selection) {
  if (!batch_ || batch_->selection == selection) return;
  batch_->selection = selection;
  Q_EMIT batchChanged();
}

void AppModel::setTriageLeftAlone(const QSet<qint64>& indices) {
  if (triageLeftAlone_ == indices) return;
  triageLeftAlone_ = indices;
  Q_EMIT batchChanged();
}

void AppModel::setTriagePreview(std::optional<TriagePreview> preview) {
  if (!preview && !triagePreview_) return;
  triagePreview_ = std::move(preview);
  Q_EMIT batchChanged();
}

void AppModel::setDoctypeSource(const DoctypeSource& source) {
  if (doctypeSource_ == source) return;
  // Set back to unloaded once loaded: a person reloads, and the next load
  // asks afresh.
  if (source.kind == DoctypeSource::Kind::unloaded && doctypeSource_.kind != DoctypeSource::Kind::loading) {
    doctypesAfresh_ = true;
  }
  doctypeSource_ = source;
  Q_EMIT doctypeSourceChanged();
}

void AppModel::followPendingSources() {
  QSet<QString> folders;
  if (batch_) {
    for (const Proposal& p : std::as_const(batch_->payload.proposals)) {
      // Sources are absolute: their folder without asking the file system.
      if (review::isPending(p)) folders.insert(p.source.left(std::max<qsizetype>(1, p.source.lastIndexOf(u'/'))));
    }
  }
  const QStringList watched = sourceWatch_->directories();
  const QSet<QString> now(watched.begin(), watched.end());
  if (const QSet<QString> gone = now - folders; !gone.isEmpty()) sourceWatch_->removePaths(gone.values());
  QStringList added;
  for (const QString& folder : folders - now) {
    if (QFileInfo(folder).isDir()) added.append(folder);
  }
  if (!added.isEmpty()) sourceWatch_->addPaths(added);
}

QStringList AppModel::goneOf(const QStringList& sources) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& source : sources) {
    if (seen.contains(source)) continue;
    seen.insert(source);
    // A link left dangling is as gone as the file it named.
    if (!QFileInfo::exists(source)) out.append(source);
  }
  return out;
}

void AppModel::dropGoneSources() {
  checkWaits_ = false;
  if (!batch_) return;
  // A filing under way moves sources itself and says so when it answers.
  if (isChangingVault()) {
    checkWaits_ = true;
    return;
  }
  QStringList pending;
  for (const Proposal& p : std::as_const(batch_->payload.proposals)) {
    if (review::isPending(p)) pending.append(p.source);
  }
  // A preview on show stays: its filing passes over a file that went and
  // says so.
  if (const QStringList gone = goneOf(pending); !gone.isEmpty()) removeFromBatch(gone, TrimLeftAlone::yes);
}

void AppModel::sayGone(const QStringList& gone) {
  QStringList names;
  for (const QString& source : gone) names.append(lastPathComponent(source));
  const QString message = gone.size() == 1
                              ? texts::kGoneFromTriageOne.arg(names.first(), QFileInfo(gone.first()).absolutePath())
                              : texts::kGoneFromTriageMany.arg(QString::number(gone.size()), names.join(u'\n'));
  removeFromBatch(gone, TrimLeftAlone::yes);
  raiseAlert(texts::kGoneFromTriageTitle.toString(), message);
}

QList<ProposalRef> AppModel::triageRows() const {
  QList<ProposalRef> out;
  if (!batch_) return out;
  const QList<Proposal>& proposals = batch_->payload.proposals;
  for (qsizetype i = 0; i < proposals.size(); ++i) {
    const Proposal& p = proposals.at(i);
    if (review::isPending(p) && !triageLeftAlone_.contains(p.index)) out.append({proposals, i});
  }
  return out;
}

// --- Guards -------------------------------------------------------------------------

bool AppModel::isOtherVault(const QString& shownFor) const {
  const QString now = vaultPath();
  if (now == shownFor) return false;
  return !(shownFor.isEmpty() && adoptedSharedVault_ && *adoptedSharedVault_ == now);
}

bool AppModel::refusedForOtherVault(const QString& shownFor) {
  if (!isOtherVault(shownFor)) return false;
  const QString now = vaultPath();
  const auto shown = [](const QString& path) {
    return path.isEmpty() ? texts::kLetTavroDecide.toString() : path;
  };
  raiseAlert(texts::kOtherVaultTitle.toString(), texts::kShownForOtherVault.arg(shown(shownFor), shown(now)));
  return true;
}

// --- The batch ------------------------------------------------------------------------

void AppModel::propose(const QStringList& paths) {
  if (paths.isEmpty() || refusedWhileChanging()) return;
  if (lastIngestResult_) {
    lastIngestResult_.reset();
    lastNotFiled_.clear();
    lastGone_.clear();
    lastIngestWarnings_.clear();
    earlierManifests_.clear();
    Q_EMIT batchChanged();
  }
  const QString title = (paths.size() == 1 ? texts::kAnalysingOne : texts::kAnalysingMany)
                            .arg(QString::number(paths.size()));
  const QString vault = vaultPath();
  perform(
      title, texts::kAnalysingDetail.toString(),
      [paths](ModelCLI& cli) {
        return cli.previewCommand(TavroCLI::proposeIngestArguments(paths), paths.size());
      },
      [this, paths, vault](const Action& action) {
        action.await(
            cli_->proposeIngest(paths, std::nullopt),
            [this, paths, vault, action](const Envelope<IngestPayload>& answer) {
              QDateTime at = QDateTime::currentDateTime();
              // Screens tell batches apart by this time: two answers within
              // one millisecond still differ.
              if (batch_ && at <= batch_->analysedAt) at = batch_->analysedAt.addMSecs(1);
              ProposalBatch made{paths, answer.payload, {}, at, vault};
              made.selection = indicesOf(made.fileable());
              batch_ = std::move(made);
              // Indices number each run afresh: the old ones mean nothing now.
              triageLeftAlone_.clear();
              Q_EMIT batchChanged();
              if (!answer.warnings().isEmpty()) {
                raiseAlert(texts::kReadingNotesTitle.toString(), joinedWarnings(answer.warnings()));
              }
              action.finish();
            });
      });
}

void AppModel::toggle(qint64 index) {
  if (!batch_) return;
  if (!batch_->selection.remove(index)) batch_->selection.insert(index);
  Q_EMIT batchChanged();
}

void AppModel::selectAllFileable() {
  if (!batch_) return;
  setBatchSelection(indicesOf(batch_->fileable()));
}

void AppModel::approveSelected() {
  if (!batch_ || batch_->selection.isEmpty()) return;
  QList<Proposal> ticked;
  for (const Proposal& p : std::as_const(batch_->payload.proposals)) {
    if (batch_->selection.contains(p.index)) ticked.append(p);
  }
  if (ticked.isEmpty() || refusedWhileChanging() || refusedForOtherVault(batch_->vaultPath)) return;
  perform(
      (ticked.size() == 1 ? texts::kFilingOne : texts::kFilingMany).arg(QString::number(ticked.size())), std::nullopt,
      [ticked](ModelCLI& cli) { return cli.previewFiling(ticked, std::nullopt); },
      [this, ticked](const Action& action) {
        action.await(cli_->fileProposals(ticked, std::nullopt),
                     [this, action, ticked](const Envelope<IngestPayload>& answer) {
                       if (const auto& stop = answer.payload.stopped) {
                         learnWhatTheFilingLeft(action, ticked, endingOf(*stop), answer);
                         return;
                       }
                       lastIngestWarnings_ = answer.warnings();
                       keepWhatWasNotFiled(answer.payload);
                       // The result lists each document not filed with its
                       // reason: the alert only offers to read again what
                       // changed, and says what the list does not.
                       const QStringList changed = changedSinceReview(answer.payload);
                       QStringList lines = review::unsaidWarnings(answer.warnings(), lastNotFiled_);
                       std::optional<AlertBox::Offer> offer;
                       if (!changed.isEmpty()) {
                         lines.prepend(changed.size() == 1
                                           ? texts::kChangedOne.arg(lastPathComponent(changed.first()))
                                           : texts::kChangedMany.arg(QString::number(changed.size())));
                         offer = AlertBox::Offer{texts::kAnalyseAgain.toString(), changed};
                       }
                       if (!lines.isEmpty()) {
                         const QStringView title = answer.payload.filed.isEmpty() ? texts::kNothingFiledTitle
                                                   : !changed.isEmpty() || !lastNotFiled_.isEmpty()
                                                       ? texts::kNotAllFiledTitle
                                                       : texts::kFiledTitle;
                         raiseAlert(title.toString(), review::inAppWords(joinedWarnings(lines)), std::move(offer));
                       }
                       countAfterChange([action] { action.finish(); });
                     },
                     [this, action, ticked](const TavroCLIError& error) {
                       if (!endedWithoutAnswer(error)) {
                         action.fail(error);
                         return;
                       }
                       learnWhatTheFilingLeft(action, ticked, endingOf(error), TavroCLI::filingAnswer(error));
                     });
      },
      ChangesVault::yes);
}

namespace {

QStringView howTheFilingDied(const AppModel::InterruptedFiling& filing) {
  if (!filing.signalled) return texts::kEndedWithoutAnswer;
  switch (filing.exitCode) {
    case SIGKILL: return texts::kFilingKilled;
    case SIGXFSZ: return texts::kFilingPastFileSizeLimit;
    case SIGTERM:
    case SIGINT:
    case SIGHUP: return texts::kFilingAskedToStop;
    default: return texts::kFilingCrashed;
  }
}

}  // namespace

std::optional<LintInterrupted> AppModel::batchOfFiling(const LintPayload& lint, const QStringList& sources) {
  QSet<QString> given;
  for (const QString& source : sources) given.insert(resolvedPath(source));
  const LintInterrupted* idle = nullptr;
  int idleCount = 0;
  for (const LintInterrupted& batch : lint.interrupted) {
    if (!batch.isFiling() || !batch.manifest) continue;
    for (const MoveRecord& move : batch.moved) {
      if (given.contains(resolvedPath(move.from))) return batch;
    }
    if (batch.moved.isEmpty() && batch.planned == qint64(sources.size())) {
      idle = &batch;
      ++idleCount;
    }
  }
  if (idleCount == 1) return *idle;
  return std::nullopt;
}

QString AppModel::interruptedAlert(const InterruptedFiling& filing, const std::optional<LintPayload>& fresh) {
  using Ending = InterruptedFiling::Ending;
  QString first;
  switch (filing.ending) {
    case Ending::cancelled: first = texts::kStoppedByYou.toString(); break;
    case Ending::timedOut: first = texts::kStoppedPastItsTime.toString(); break;
    case Ending::toldToStop: first = texts::kToldToStop.toString(); break;
    case Ending::failed: first = texts::kStoppedOnAFailure.toString(); break;
    case Ending::died: first = howTheFilingDied(filing).toString(); break;
  }
  const qsizetype moved = filing.moved.size();
  const qsizetype left = std::max<qsizetype>(0, filing.given - moved);
  const QString given = QString::number(filing.given);
  if (filing.given == 1) {
    first += (moved > 0 ? texts::kHadMovedTheOne : texts::kHadMovedNotTheOne).toString();
  } else if (moved > 0) {
    first += texts::kHadMoved.arg(QString::number(moved), given);
  } else {
    first += texts::kHadMovedNothing.arg(given);
  }
  QStringList lines{first};
  if (moved == 0) {
    lines.append((filing.given == 1 ? texts::kAllStillThereOne : texts::kAllStillThereMany).toString());
  } else if (left > 0) {
    lines.append(left == 1 ? texts::kRestStillThereOne.toString()
                           : texts::kRestStillThereMany.arg(QString::number(left)));
  }
  const bool unfinished =
      filing.manifest && fresh &&
      std::ranges::any_of(fresh->interrupted, [&](const LintInterrupted& b) { return b.manifest == *filing.manifest; });
  if (unfinished) {
    if (moved > 0) lines.append(texts::kMovedLacksTheRest.arg(fixButtonLabel(*fresh)));
    if (moved > 0) lines.append(texts::kTakeItsMovesBack.toString() + shellQuote(*filing.manifest));
  } else if (moved > 0 && filing.manifest) {
    lines.append(texts::kUndoItsMoves.toString() + shellQuote(*filing.manifest));
  } else if (moved > 0) {
    lines.append(texts::kUndoWithRollback.toString());
  }
  if (filing.ending == Ending::failed && !filing.cause.isEmpty()) {
    lines.append(texts::kWhatStoppedIt.arg(filing.cause));
  }
  return lines.join(u'\n');
}

void AppModel::learnWhatTheFilingLeft(const Action& action, const QList<Proposal>& given,
                                      InterruptedFiling ending, std::optional<Envelope<IngestPayload>> answered) {
  const QStringList sources = sourcesOf(given);
  // The fresh lint names the batch tavro's lock still notes unfinished.
  countAfterChange([this, action, sources, filing = std::move(ending), answered = std::move(answered)]() mutable {
    filing.given = sources.size();
    const std::optional<LintInterrupted> batch =
        (answered || !lintSummary_) ? std::nullopt : batchOfFiling(*lintSummary_, sources);
    if (answered) {
      filing.moved = answered->payload.filed;
      filing.manifest = answered->payload.manifest;
    } else if (batch) {
      filing.moved = batch->moved;
      filing.manifest = batch->manifest;
    } else {
      // Nothing left unfinished: tavro finished what it had done before it
      // stopped, and what it moved is no longer where it was.
      for (const QString& source : sources) {
        if (!isThere(source)) filing.moved.append(MoveRecord{source, QString()});
      }
    }
    QSet<QString> moved;
    for (const MoveRecord& m : std::as_const(filing.moved)) moved.insert(resolvedPath(m.from));
    QStringList leaving;
    for (const QString& source : sources) {
      if (moved.contains(resolvedPath(source))) leaving.append(source);
    }
    if (batch_) {
      // A part filed before stays undoable with this one.
      if (const std::optional<InterruptedFiling>& before = batch_->interrupted) {
        filing.earlier = before->earlier;
        if (before->manifest && before->manifest != filing.manifest) filing.earlier.prepend(*before->manifest);
      }
      batch_->interrupted = filing;
      removeFromBatch(leaving, TrimLeftAlone::yes);
    }
    QStringList lines{interruptedAlert(filing, lintSummary_)};
    // What tavro warned of as it stopped (a sidecar it could not write, a
    // record it could not keep), after what it did.
    if (answered) lines.append(review::inAppWords(joinedWarnings(review::unsaidWarnings(answered->warnings(), {}))));
    lines.removeAll(QString());
    raiseAlert(texts::kInterruptedTitle.toString(), joinedWarnings(lines));
    action.finish();
  });
}

void AppModel::keepWhatWasNotFiled(const IngestPayload& filing) {
  IngestPayload result = filing;
  noteNotFiled(filing);
  const QStringList leaving = leavingTheBatch(filing, lastGone_);
  earlierManifests_.clear();
  if (batch_) {
    // What an earlier filing of the batch moved before it was interrupted
    // is undone beside what this one filed; the result now says it.
    if (const std::optional<InterruptedFiling> before = std::exchange(batch_->interrupted, std::nullopt)) {
      if (before->manifest && before->manifest != filing.manifest) earlierManifests_.append(*before->manifest);
      earlierManifests_.append(before->earlier);
    }
    // The filing answered for the ticked files only: the rest of the batch
    // was left where it was, and the result counts it.
    QSet<QString> named;
    for (const Proposal& p : filing.proposals) named.insert(p.source);
    for (const Proposal& p : std::as_const(batch_->payload.proposals)) {
      if (!named.contains(p.source)) result.proposals.append(p);
    }
    batch_->approved = true;
    batch_->selection.clear();
  }
  lastIngestResult_ = std::move(result);
  if (!batch_) {
    Q_EMIT batchChanged();
    return;
  }
  removeFromBatch(leaving, TrimLeftAlone::yes);
}

void AppModel::noteNotFiled(const IngestPayload& filing) {
  lastNotFiled_ = notFiledOf(filing);
  // tavro says which it found gone; one it found already filed may be gone
  // too, filed by another run, or be a copy still where it was.
  lastGone_.clear();
  for (const Proposal& p : std::as_const(lastNotFiled_)) {
    const QString reason = p.skipReason.value_or(QString());
    const bool gone = reason == kNoLongerThere || reason == kGoneSinceAnalysed ||
                      (reason.startsWith(review::kAlreadyFiledAt) && !isThere(p.source));
    if (gone) lastGone_.insert(p.source);
  }
  if (!batch_) return;
  IngestPayload& kept = batch_->payload;
  for (const Proposal& left : std::as_const(lastNotFiled_)) {
    for (Proposal& p : kept.proposals) {
      if (p.source != left.source) continue;
      p.skip = true;
      p.skipReason = left.skipReason;
    }
    if (const std::optional<Guidance> next = filing.guidanceFor(left)) {
      kept.guidance.removeIf([&](const Guidance& g) { return g.source == left.source; });
      kept.guidance.append(*next);
    }
  }
}

void AppModel::removeFromBatch(const QStringList& sources, TrimLeftAlone trim) {
  if (!batch_) return;
  // In one pass: a filing of thousands would otherwise copy the batch once
  // per file.
  const QSet<QString> gone(sources.begin(), sources.end());
  batch_->payload = removingProposals(batch_->payload, gone);
  batch_->paths.removeIf([&](const QString& path) { return gone.contains(path); });
  const QSet<qint64> remaining = indicesOf(batch_->payload.proposals);
  batch_->selection.intersect(remaining);
  if (trim == TrimLeftAlone::yes) triageLeftAlone_.intersect(remaining);
  if (batch_->payload.proposals.isEmpty()) batch_.reset();
  Q_EMIT batchChanged();
}

void AppModel::applyCorrectedDestination(const QString& source, const QString& destination) {
  const std::optional<QString> corrected = correctedDestination(destination);
  if (!corrected || refusedWhileChanging()) return;
  const QString target = *corrected;
  if (batch_ && refusedForOtherVault(batch_->vaultPath)) return;
  // Checked here as well as in the sheet: the folders may have changed
  // since it was typed.
  if (const auto file = fileInTheWay(vaultRoot(), target)) {
    raiseAlert(texts::kNothingMovedTitle.toString(), texts::kFileInTheWay.arg(*file));
    return;
  }
  perform(
      texts::kMoving.arg(lastPathComponent(source)), std::nullopt, {},
      [this, source, target](const Action& action) {
        action.await(cli_->move(source, target), [this, source, target,
                                                  action](const Envelope<MovePayload>& answer) {
          const bool moved = !answer.payload.moves.isEmpty();
          // What did not move is still where it was, and still to review.
          if (moved) removeFromBatch({source}, TrimLeftAlone::no);
          QStringList lines{moved ? answer.payload.moves.first().to : target};
          // As the command line prints them: a move can succeed and still
          // leave the document without its sidecar or tags.
          lines.append(answer.warnings());
          if (const auto reverse = reverseLine(answer.payload.manifest)) lines.append(*reverse);
          raiseAlert((moved ? texts::kMovedTitle : texts::kNothingMovedTitle).toString(),
                     joinedWarnings(lines));
          countAfterChange([action] { action.finish(); });
        });
      },
      ChangesVault::yes);
}

void AppModel::discardBatch() {
  batch_.reset();
  lastIngestResult_.reset();
  lastNotFiled_.clear();
  lastGone_.clear();
  lastIngestWarnings_.clear();
  earlierManifests_.clear();
  triageLeftAlone_.clear();
  triagePreview_.reset();
  Q_EMIT batchChanged();
}

// --- Triage -----------------------------------------------------------------------------

void AppModel::loadDoctypes() {
  if (doctypeSource_.kind != DoctypeSource::Kind::unloaded || closed_) return;
  if (std::exchange(doctypesAfresh_, false)) {
    questions_->forget(vaultPath(), {QStringLiteral("doctypes")});
    questions_->forget(vaultPath(), TavroCLI::findArguments({.limit = kDoctypesInUse}));
  }
  setDoctypeSource({.kind = DoctypeSource::Kind::loading});
  const quint64 generation = ++doctypeGeneration_;
  // A Reload made while an older load runs: the older one is stopped.
  if (stopDoctypeRead_) std::exchange(stopDoctypeRead_, nullptr)();
  const EnvelopeReply<DoctypeCatalogPayload> catalog = cli_->doctypeCatalog();
  stopDoctypeRead_ = [catalog] { catalog.cancel(); };
  await(catalog, [this, generation](const CLIResult<Envelope<DoctypeCatalogPayload>>& answer) {
    if (generation != doctypeGeneration_) return;
    if (answer) {
      stopDoctypeRead_ = nullptr;
      setDoctypeSource({.kind = DoctypeSource::Kind::catalog, .catalog = answer->payload.doctypes});
      return;
    }
    const Reply<CLIResult<QStringList>> inUse = cli_->doctypesInUse(kDoctypesInUse);
    stopDoctypeRead_ = [inUse] { inUse.cancel(); };
    await(inUse, [this, generation](const CLIResult<QStringList>& names) {
      if (generation != doctypeGeneration_) return;
      stopDoctypeRead_ = nullptr;
      if (names) {
        setDoctypeSource({.kind = DoctypeSource::Kind::inUse, .inUse = *names});
      } else {
        setDoctypeSource(
            {.kind = DoctypeSource::Kind::unavailable, .reason = describe(names.error())});
      }
    });
  });
}

void AppModel::previewHumanClassification(const QSet<qint64>& indices,
                                          const HumanClassification& classification) {
  if (!batch_ || indices.isEmpty()) return;
  QStringList sources;
  for (const Proposal& p : std::as_const(batch_->payload.proposals)) {
    if (indices.contains(p.index)) sources.append(p.source);
  }
  if (sources.isEmpty() || refusedWhileChanging() || refusedForOtherVault(batch_->vaultPath))
    return;
  const QString title = (sources.size() == 1 ? texts::kRereadingOne : texts::kRereadingMany)
                            .arg(QString::number(sources.size()), classification.doctype);
  const QString vault = batch_->vaultPath;
  perform(title, texts::kRereadingDetail.toString(), {},
          [this, sources, classification, vault](const Action& action) {
            const auto otherwise = [this, sources, action](const TavroCLIError& error) {
              // A file that went since Triage last looked: it leaves, named
              // in words, never with the system's error; what is left of the
              // choice is the person's to preview again.
              const bool refused = error.kind == TavroCLIError::Kind::commandFailed;
              if (const QStringList gone = refused ? goneOf(sources) : QStringList(); !gone.isEmpty()) {
                sayGone(gone);
                action.finish();
                return;
              }
              action.fail(error);
            };
            action.await(cli_->proposeIngest(sources, classification),
                         [this, sources, classification, vault,
                          action](const Envelope<IngestPayload>& answer) {
                           TriagePreview preview{
                               QUuid::createUuid(), sources, classification, answer.payload, {},
                               answer.warnings(),   vault};
                           const QList<Proposal> fileable = preview.fileable();
                           preview.command = TavroCLI::displayCommand(
                               TavroCLI::fileProposalsArguments(fileable, classification),
                               sourceCount(fileable));
                           triagePreview_ = std::move(preview);
                           Q_EMIT batchChanged();
                           action.finish();
                         },
                         otherwise);
          });
}

void AppModel::applyHumanClassification() {
  if (!triagePreview_) return;
  const QList<Proposal> fileable = triagePreview_->fileable();
  if (fileable.isEmpty() || refusedWhileChanging() ||
      refusedForOtherVault(triagePreview_->vaultPath)) {
    return;
  }
  const HumanClassification classification = triagePreview_->classification;
  perform(
      (fileable.size() == 1 ? texts::kFilingAsOne : texts::kFilingAsMany)
          .arg(QString::number(fileable.size()), classification.doctype), std::nullopt,
      {},
      [this, fileable, classification](const Action& action) {
        action.await(cli_->fileProposals(fileable, classification),
                     [this, action, fileable](const Envelope<IngestPayload>& answer) {
                       triagePreview_.reset();
                       if (const auto& stop = answer.payload.stopped) {
                         learnWhatTheFilingLeft(action, fileable, endingOf(*stop), answer);
                         return;
                       }
                       noteNotFiled(answer.payload);
                       lastIngestResult_ = answer.payload;
                       lastIngestWarnings_ = answer.warnings();
                       earlierManifests_.clear();
                       removeFromBatch(leavingTheBatch(answer.payload, lastGone_), TrimLeftAlone::yes);
                       Q_EMIT batchChanged();
                       Q_EMIT humanClassificationFiled();
                       // Like the Review result, the alert names how to undo it;
                       // the preview already said that tavro does not learn.
                       QStringList lines = answer.warnings();
                       lines.removeIf([](const QString& w) { return review::teachingNote(w, {}).has_value(); });
                       if (const auto reverse = reverseLine(answer.payload.manifest)) {
                         lines.append(
                             (answer.payload.filed.size() == 1 ? texts::kFiledCountOne : texts::kFiledCountMany)
                                 .arg(QString::number(answer.payload.filed.size())));
                         lines.append(*reverse);
                       }
                       if (!lines.isEmpty()) {
                         raiseAlert(texts::kFiledAsTitle.toString(), review::inAppWords(joinedWarnings(lines)));
                       }
                       countAfterChange([action] { action.finish(); });
                     },
                     [this, action, fileable](const TavroCLIError& error) {
                       if (!endedWithoutAnswer(error)) {
                         action.fail(error);
                         return;
                       }
                       triagePreview_.reset();
                       learnWhatTheFilingLeft(action, fileable, endingOf(error), TavroCLI::filingAnswer(error));
                     });
      },
      ChangesVault::yes);
}

}  // namespace tavro::app
