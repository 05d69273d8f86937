// The model's state, its start-up, the vault it follows and the dashboard.
#include "core/shell/app_model.hpp"

#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QProcessEnvironment>
#include <QTextBoundaryFinder>

#include "core/cli/question_cache.hpp"
#include "core/configfile/config_document.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/shell/model_texts.hpp"
#include "core/vaults/vault_watch.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {

namespace texts = model_texts;

namespace {

std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Tabs and Unicode space separators; never a line break.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// At most 16 graphemes whole; else the first 15, blanks trimmed at both
// ends, then "…".
QString shortened(const QString& name) {
  constexpr int kShownWhole = 16;
  constexpr int kKept = 15;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
  int graphemes = 0;
  qsizetype keptEnd = 0;
  while (finder.toNextBoundary() != -1) {
    ++graphemes;
    if (graphemes == kKept) keptEnd = finder.position();
    if (graphemes > kShownWhole) break;
  }
  if (graphemes <= kShownWhole) return name;
  qsizetype begin = 0;
  qsizetype end = keptEnd;
  while (begin < end && isBlank(name.at(begin))) ++begin;
  while (end > begin && isBlank(name.at(end - 1))) --end;
  return name.mid(begin, end - begin) + texts::kEllipsis.toString();
}

}  // namespace

QString rawValue(MainTab tab) {
  switch (tab) {
    case MainTab::review:
      return QStringLiteral("Review");
    case MainTab::triage:
      return QStringLiteral("Triage");
    case MainTab::lint:
      return QStringLiteral("Lint");
    case MainTab::vaults:
      return QStringLiteral("Vaults");
  }
  return {};
}

// One start-up until it is over: the stop of the run it waits for.
struct AppModel::Start {
  bool cancelled = false;
  std::function<void()> stop;
};

// One dashboard refresh: its generation, the answers that have come, and how
// many of them are published. The identity and the counts are read side by
// side, lint once the counts are in; the answers are published in a fixed
// order (identity, to-action, active, lint), each once those before it are.
struct AppModel::DashboardRun {
  quint64 generation = 0;
  QString vault;  // the vaultPath it counts
  QString tag;    // the tag it counts
  quint64 since = VaultFacts::readStamp();  // the card loads begun before it
  bool afterChange = false;  // counts what a change left, for the cards too
  bool identityDone = false;
  std::optional<CLIResult<Envelope<FindPayload>>> toAction;
  std::optional<CLIResult<Envelope<FindPayload>>> active;
  std::optional<CLIResult<Envelope<LintPayload>>> lint;
  bool lintStarted = false;
  int published = 0;  // of the three after the identity
  QStringList errors;
};

// --- Making it ------------------------------------------------------------------

AppModel::AppModel(Preferences& prefs, QObject* parent) : AppModel(prefs, defaultIsExecutable, parent) {}

AppModel::AppModel(Preferences& prefs, IsExecutable isExecutable, QObject* parent)
    : AppModel(prefs,
               std::make_unique<TavroModelCLI>(BinaryResolver{QProcessEnvironment::systemEnvironment(),
                                                              isExecutable, defaultBundledPath()}),
               defaultVaultCLIFactory(isExecutable), parent) {}

AppModel::AppModel(Preferences& prefs, std::unique_ptr<ModelCLI> cli, QObject* parent)
    : AppModel(prefs, std::move(cli), defaultVaultCLIFactory(), parent) {}

AppModel::AppModel(Preferences& prefs, std::unique_ptr<ModelCLI> cli, VaultCLIFactory vaults,
                   QObject* parent)
    : QObject(parent),
      prefs_(prefs),
      cli_(std::move(cli)),
      questions_(new QuestionCache(this)),
      configEditor_(new ConfigEditorState(this)),
      vaults_(new VaultsRegistry(prefs, std::move(vaults), this)),
      watch_(new VaultWatch(this)),
      sourceWatch_(new QFileSystemWatcher(this)),
      choiceWatch_(new VaultWatch(this)),
      sourceCheck_(new QTimer(this)) {
  cli_->shareAnswers(questions_);
  vaults_->setQuestions(questions_);
  watch_->setQuestions(questions_);
  connect(watch_, &VaultWatch::configChanged, this, &AppModel::vaultFileChangedOnDisk);
  connect(watch_, &VaultWatch::documentsChanged, this, &AppModel::documentsChangedOnDisk);
  connect(choiceWatch_, &VaultWatch::configChanged, this, &AppModel::sharedChoiceChangedOnDisk);
  connect(watch_, &VaultWatch::gapChanged, this,
          [this] { vaults_->setFollowedByModel(watch_->configFile(), watch_->gap()); });
  sourceCheck_->setSingleShot(true);
  connect(sourceWatch_, &QFileSystemWatcher::directoryChanged, this,
          [this] { sourceCheck_->start(VaultWatch::settleDelay()); });
  connect(sourceCheck_, &QTimer::timeout, this, &AppModel::dropGoneSources);
  connect(this, &AppModel::batchChanged, this, &AppModel::followPendingSources);
  // The cards of the vault being changed wait for its end.
  connect(this, &AppModel::activityChanged, this, [this] {
    vaults_->setChanging(isChangingVault() ? vaultConfigPath_ : std::nullopt);
  });
  // A check put off while the vault was being changed.
  connect(this, &AppModel::activityChanged, this, [this] {
    if (!isChangingVault() && !sourceCheck_->isActive() && checkWaits_) dropGoneSources();
  });
  connect(&prefs_, &Preferences::changed, this, [this](const QString& key) {
    if (key == texts::kShowVaultNameKey || key == texts::kVaultPathKey) checkMenuBarLabel();
  });
  vaults_->followSaves(*configEditor_);
  countedTag_ = dashboardTag();
  shownLabel_ = menuBarLabel();
  RunningModel::current = this;
}

AppModel::~AppModel() = default;

void AppModel::release(QList<Done>& waiters) {
  const QList<Done> now = std::exchange(waiters, {});
  for (const Done& done : now) done();
}

void AppModel::track(Run& run) {
  if (run.isFinished()) return;
  ++runsInFlight_;
  Q_EMIT runsInFlightChanged(runsInFlight_);
  connect(
      &run, &Run::finished, this,
      [this] {
        --runsInFlight_;
        Q_EMIT runsInFlightChanged(runsInFlight_);
      },
      Qt::SingleShotConnection);
}

// --- Start-up --------------------------------------------------------------------

quint64 AppModel::start() {
  const quint64 generation = ++startGeneration_;
  auto start = std::make_shared<Start>();
  starts_.insert(generation, start);
  if (closed_) {
    QMetaObject::invokeMethod(
        this, [this, generation] { endStart(generation); }, Qt::QueuedConnection);
    return generation;
  }
  cli_->setVault(nonEmpty(vaultPath()));
  const CLIResult<ResolvedBinary> found = cli_->binary();
  if (!found) {
    failStart(found.error());
    QMetaObject::invokeMethod(
        this, [this, generation] { endStart(generation); }, Qt::QueuedConnection);
    return generation;
  }
  if (binary_ != *found) {
    binary_ = *found;
    Q_EMIT startupChanged();
  }
  const Reply<CLIResult<QString>> version = cli_->version();
  start->stop = [version] { version.cancel(); };
  await(version, [this, generation](const CLIResult<QString>& answer) {
    const bool cancelled = !answer && answer.error().kind == TavroCLIError::Kind::cancelled;
    if (!startIsCurrent(generation) || cancelled) {
      endStart(generation);
      return;
    }
    if (!answer) {
      failStart(answer.error());
      endStart(generation);
      return;
    }
    cliVersion_ = *answer;
    skew_ = VersionCheck::evaluate(*answer);
    startupProblem_.reset();
    startupSearch_.reset();
    Q_EMIT startupChanged();
    adopt(generation, [this, generation] {
      if (!startIsCurrent(generation)) {
        endStart(generation);
        return;
      }
      refreshDashboard([this, generation] { endStart(generation); });
    });
  });
  return generation;
}

bool AppModel::startIsCurrent(quint64 generation) const {
  const auto it = starts_.constFind(generation);
  return generation == startGeneration_ && it != starts_.constEnd() && !(*it)->cancelled;
}

void AppModel::failStart(const TavroCLIError& error) {
  startupProblem_ = describe(error);
  if (error.kind == TavroCLIError::Kind::binaryNotFound) {
    startupSearch_ = error.notFound;
  } else {
    startupSearch_.reset();
  }
  Q_EMIT startupChanged();
}

void AppModel::endStart(quint64 generation) {
  if (starts_.remove(generation) == 0) return;
  Q_EMIT startEnded(generation);
}

void AppModel::adoptSharedVaultIfUnset(Done done) {
  adopt(0, [done = std::move(done)] {
    if (done) done();
  });
}

void AppModel::adopt(quint64 startGeneration, Done done) {
  // A vault chosen stays chosen, "Let tavro decide" among them: only a
  // first launch takes the terminal's. While tavro decides, where it keeps
  // the choice is learnt from the same answer.
  const auto chosen = [this] { return prefs_.text(texts::kVaultPathKey.toString()).has_value(); };
  if ((chosen() && !vaultPath().isEmpty()) || closed_ ||
      (chosen() && choiceWatch_->configFile().has_value())) {
    done();
    return;
  }
  const Reply<TavroCLI::SharedChoice> shared = cli_->sharedVault();
  if (const auto it = starts_.constFind(startGeneration); it != starts_.constEnd()) {
    (*it)->stop = [shared] { shared.cancel(); };
  }
  await(shared, [this, startGeneration, done, chosen](const TavroCLI::SharedChoice& choice) {
    followSharedChoice(choice.file);
    const bool superseded = startGeneration != 0 && !startIsCurrent(startGeneration);
    // A vault chosen while `use` answered is newer than its answer.
    if (choice.vault && !superseded && !chosen()) {
      // With nothing else to go by, tavro itself decided on this same vault:
      // what was shown for "Let tavro decide" was shown for it.
      if (sharedChoiceDecides()) adoptedSharedVault_ = *choice.vault;
      setVaultPath(*choice.vault);
    }
    done();
  });
}

void AppModel::followSharedChoice(const std::optional<QString>& file) {
  if (file && !choiceWatch_->configFile()) choiceWatch_->follow(file, std::nullopt);
}

void AppModel::learnSharedChoiceFile() {
  if (choiceWatch_->configFile() || learningChoiceFile_ || closed_) return;
  learningChoiceFile_ = true;
  await(cli_->sharedVault(), [this](const TavroCLI::SharedChoice& choice) {
    learningChoiceFile_ = false;
    followSharedChoice(choice.file);
  });
}

void AppModel::sharedChoiceChangedOnDisk() {
  if (closed_) return;
  questions_->choiceChanged();
  vaults_->sharedChoiceChanged();
  // The window shows the vault tavro decides on, which may be another now.
  if (vaultPath().isEmpty()) {
    ++changeEpoch_;
    refreshDashboard();
  }
}

bool AppModel::sharedChoiceDecides() const {
  if (!QProcessEnvironment::systemEnvironment().value(QStringLiteral("TAVRO_VAULT")).isEmpty()) {
    return false;
  }
  QDir dir(QDir::currentPath());
  do {
    if (QFileInfo::exists(dir.filePath(QStringLiteral("vault.yaml")))) return false;
  } while (dir.cdUp());
  return true;
}

// --- The vault --------------------------------------------------------------------

QString AppModel::vaultPath() const {
  return prefs_.text(texts::kVaultPathKey.toString()).value_or(QString());
}

void AppModel::setVaultPath(const QString& path) {
  // A vault shown here stays listed until the person forgets it: the one in
  // use, never remembered (adopted from `tavro use`, or chosen on the first
  // launch), is remembered as it is left.
  const QString leaving = vaultPath();
  if (!leaving.isEmpty() && leaving != path && !RecentVaults::load(prefs_).contains(leaving)) {
    RecentVaults::remember(prefs_, leaving);
  }
  // A preferences file that cannot be written still keeps the value for
  // this run of the app.
  [[maybe_unused]] const auto stored = prefs_.setText(texts::kVaultPathKey.toString(), path);
  ++changeEpoch_;
  cli_->setVault(nonEmpty(path));
  if (path.isEmpty()) learnSharedChoiceFile();
  Q_EMIT vaultPathChanged(path);
  checkMenuBarLabel();
  vaultChangeWaiting_ = true;
  runVaultChange();
}

void AppModel::runVaultChange() {
  if (sharingVault_ || !vaultChangeWaiting_ || closed_) return;
  // Changes made while a `use` ran collapse into one: each reads the path
  // when it runs, so the last one shares the latest choice.
  vaultChangeWaiting_ = false;
  sharingVault_ = true;
  const std::optional<QString> path = nonEmpty(vaultPath());
  cli_->setVault(path);
  const auto shared = [this, path] {
    sharingVault_ = false;
    // What tavro decides by itself may now be another vault.
    ++changeEpoch_;
    if (path) questions_->choiceChanged();
    // What "Let tavro decide" resolves to follows the shared choice.
    // Counted first: the card's load then starts after the counting
    // and is not asked a second time when the counts come.
    refreshDashboard();
    if (path) vaults_->sharedChoiceChanged();
    runVaultChange();
  };
  if (!path) {
    // Letting tavro decide shares nothing: the vault a terminal's `tavro
    // use` saved is what tavro decides on, and clearing it would leave the
    // terminal, and this choice, without a vault.
    QMetaObject::invokeMethod(this, shared, Qt::QueuedConnection);
    return;
  }
  const std::shared_ptr<Run> sharing = cli_->shareVaultChoice(path);
  track(*sharing);
  connect(sharing.get(), &Run::finished, this, shared, Qt::SingleShotConnection);
}

void AppModel::refreshVaultIdentity(Done done) {
  if (done) identityWaiters_.append(std::move(done));
  if (closed_) {
    release(identityWaiters_);
    return;
  }
  const quint64 generation = ++identityGeneration_;
  if (stopIdentityRead_) std::exchange(stopIdentityRead_, nullptr)();
  identityReading_ = true;
  identityEpoch_ = changeEpoch_;
  identityReadFor_ = vaultPath();
  cli_->setVault(nonEmpty(vaultPath()));
  const Reply<CLIResult<VaultIdentity>> reply = cli_->vaultIdentity();
  stopIdentityRead_ = [reply] { reply.cancel(); };
  await(reply, [this, generation, vault = vaultPath()](const CLIResult<VaultIdentity>& answer) {
    finishIdentity(generation, vault, answer);
  });
}

void AppModel::finishIdentity(quint64 generation, const QString& vault, const CLIResult<VaultIdentity>& answer) {
  if (generation != identityGeneration_) return;
  stopIdentityRead_ = nullptr;
  identityReading_ = false;
  const bool sameVault = identityVault_ == vault;
  identityVault_ = vault;
  if (answer) {
    vaultName_ = answer->displayName;
    vaultConfigPath_ = answer->configPath;
    vaultRoot_ = answer->root;
    const auto document = ConfigDocument::contentsOf(answer->configPath);
    vaultNameIsAuthored_ = document && document->block(u"name").has_value();
    vaultProblem_.reset();
    vaultUnreachable_ = false;
    vaultFileMistake_.reset();
    watch_->follow(vaultConfigPath_, vaultRoot_);
  } else {
    const TavroCLIError& error = answer.error();
    const std::optional<VaultFileMistake> mistake = VaultFileMistake::of(error);
    // A mistake in the file the vault was read from leaves it the same
    // vault: its name stays on show while the file is put right.
    const bool sameFile = mistake && sameVault && vaultConfigPath_ == mistake->file;
    if (!sameFile) {
      vaultName_.reset();
      vaultRoot_.reset();
      vaultNameIsAuthored_ = false;
    }
    vaultConfigPath_ = mistake ? std::optional(mistake->file) : std::nullopt;
    vaultFileMistake_ = mistake;
    vaultProblem_ =
        error.kind == TavroCLIError::Kind::commandFailed ? vaultProblemInAppWords(error.message) : describe(error);
    vaultUnreachable_ = error.kind == TavroCLIError::Kind::commandFailed && error.reasonCode == u"vault_unreachable";
    if (mistake) {
      watch_->follow(mistake->file, vaultRoot_);
    } else if (!sameVault) {
      watch_->follow(std::nullopt, std::nullopt);
    }
    // Otherwise the file that was found is still followed: an editor may
    // have moved it aside for a moment while saving.
  }
  vaults_->setFollowedByModel(watch_->configFile(), watch_->gap());
  Q_EMIT identityChanged();
  checkMenuBarLabel();
  release(identityWaiters_);
}

bool AppModel::identityIsCurrent() const {
  if (identityEpoch_ != changeEpoch_ || identityReadFor_ != vaultPath()) return false;
  // A failed read is asked again: the failure may have passed.
  return identityReading_ || (identityVault_ == vaultPath() && !vaultProblem_);
}

void AppModel::vaultFileChangedOnDisk() {
  if (closed_) return;
  countAfterChange();
  // The editors holding the file read it again where no unsaved edits
  // would be lost; one whose load failed tries again.
  configEditor_->reloadIfStale();
  if (const std::optional<QString>& file = watch_->configFile()) vaults_->rereadChanged(*file, *configEditor_);
}

void AppModel::documentsChangedOnDisk() {
  // A vault-changing action counts again when it ends.
  if (closed_ || isChangingVault()) return;
  countAfterChange();
}

QString AppModel::vaultProblemInAppWords(const QString& message) {
  QString out = message;
  for (const auto& [cli, app] : texts::kVaultHints) out.replace(cli.toString(), app.toString());
  return out;
}

// --- The dashboard ---------------------------------------------------------------

QString AppModel::dashboardTag() const {
  const QString tag = prefs_.text(texts::kDashboardTagKey.toString()).value_or(QString());
  return tag.isEmpty() ? texts::kDefaultDashboardTag.toString() : tag;
}

void AppModel::refreshDashboard(Done done) {
  // Without tavro nothing can be counted, and `refreshing` must not flicker.
  if ((!binary_ && startupProblem_) || closed_) {
    if (done) done();
    return;
  }
  auto run = std::make_shared<DashboardRun>();
  run->generation = ++dashboardGeneration_;
  run->vault = vaultPath();
  run->tag = dashboardTag();
  run->afterChange = changeToCount_;
  // An earlier read stops only once this one has asked what it had under
  // way: about the same vault with nothing changed, both then share one run
  // instead of scanning twice. Its lint, asked after the counts, is held
  // until this read asks its own.
  std::function<void()> earlierCounts = std::exchange(stopDashboardCounts_, nullptr);
  if (stopDashboardLint_) heldDashboardLint_ = std::exchange(stopDashboardLint_, nullptr);
  if (run->afterChange || run->vault != dashboardVault_) stopHeldDashboardLint();
  dashboardVault_ = run->vault;
  if (done) dashboardWaiters_.append(std::move(done));
  setRefreshing(true);
  const Done identityDone = [this, run] {
    run->identityDone = true;
    publishDashboard(run);
  };
  if (identityIsCurrent()) {
    // Read for this vault since its last change (at launch, for the tray):
    // asking again would only repeat it.
    cli_->setVault(nonEmpty(vaultPath()));
    if (identityReading_) {
      identityWaiters_.append(identityDone);
    } else {
      identityDone();
    }
  } else {
    // Points the runner at vaultPath before the other reads start.
    refreshVaultIdentity(identityDone);
  }
  // The counts do not depend on the identity or on each other, and tavro's
  // queries take no lock and write nothing a scan sees (the doctor's probe
  // is a dot file), so they run at once. Lint, the heaviest scan, starts
  // when both counts have come: each scan spreads over every core, and lint
  // beside them would only hold the counts back.
  const EnvelopeReply<FindPayload> toAction = cli_->find({.tag = run->tag, .limit = 1});
  const EnvelopeReply<FindPayload> active = cli_->find({.active = true, .limit = 1});
  if (earlierCounts) earlierCounts();
  stopDashboardCounts_ = [toAction, active] {
    toAction.cancel();
    active.cancel();
  };
  await(toAction, [this, run](const CLIResult<Envelope<FindPayload>>& answer) {
    run->toAction = answer;
    publishDashboard(run);
    startDashboardLint(run);
  });
  await(active, [this, run](const CLIResult<Envelope<FindPayload>>& answer) {
    run->active = answer;
    publishDashboard(run);
    startDashboardLint(run);
  });
  // After a change, the vault's cards ask again beside the sidebar, sharing
  // its answers, so no card shows what a filing, repair, move or a hand in a
  // terminal has since changed. A count for any other reason (start-up,
  // another vault chosen, another screen shown) leaves them alone: nothing
  // changed that they have not read.
  if (run->afterChange) {
    changeToCount_ = false;
    vaults_->vaultCounted(run->vault, vaultConfigPath_, run->since);
  }
}

void AppModel::startDashboardLint(const std::shared_ptr<DashboardRun>& run) {
  if (run->generation != dashboardGeneration_ || !run->toAction || !run->active || run->lintStarted ||
      closed_) {
    return;
  }
  run->lintStarted = true;
  const EnvelopeReply<LintPayload> lint = cli_->lint();
  stopDashboardCounts_ = nullptr;
  stopDashboardLint_ = [lint] { lint.cancel(); };
  stopHeldDashboardLint();
  await(lint, [this, run](const CLIResult<Envelope<LintPayload>>& answer) {
    run->lint = answer;
    publishDashboard(run);
  });
}

void AppModel::stopHeldDashboardLint() {
  if (heldDashboardLint_) std::exchange(heldDashboardLint_, nullptr)();
}

void AppModel::publishDashboard(const std::shared_ptr<DashboardRun>& run) {
  if (run->generation != dashboardGeneration_ || !run->identityDone) return;
  const auto count = [this, &run](const CLIResult<Envelope<FindPayload>>& answer,
                                  std::optional<qint64>& field) {
    if (answer) {
      field = answer->payload.count;
    } else {
      field.reset();
      run->errors.append(describe(answer.error()));
    }
    Q_EMIT dashboardChanged();
  };
  if (run->published == 0 && run->toAction) {
    countedTag_ = run->tag;
    count(*run->toAction, toActionCount_);
    ++run->published;
  }
  if (run->published == 1 && run->active) {
    count(*run->active, activeCount_);
    ++run->published;
  }
  if (run->published == 2 && run->lint) {
    const CLIResult<Envelope<LintPayload>>& answer = *run->lint;
    if (answer) {
      lintSummary_ = answer->payload;
    } else {
      lintSummary_.reset();
      run->errors.append(describe(answer.error()));
    }
    // The Lint screen shows the newest check of its vault: after a change
    // made anywhere (a filing or a rollback in a terminal) it never shows
    // the findings from before as current, nor any when the check failed.
    if (run->vault == vaultPath()) {
      lintDetail_ = lintSummary_;
      if (lintDetail_) lintRanAt_ = QDateTime::currentDateTime();
      lintDetailVault_ = run->vault;
      Q_EMIT lintChanged();
    }
    ++run->published;
    stopDashboardLint_ = nullptr;
    finishDashboard(*run);
  }
}

void AppModel::finishDashboard(const DashboardRun& run) {
  dashboardError_ = run.errors.isEmpty() ? std::nullopt : std::optional(run.errors.first());
  refreshedAt_ = QDateTime::currentDateTime();
  refreshing_ = false;
  Q_EMIT dashboardChanged();
  release(dashboardWaiters_);
}

void AppModel::countAfterChange(Done done) {
  changeToCount_ = true;
  ++changeEpoch_;
  // Every answer about the vault's documents is old, under whatever path
  // names it.
  if (vaultConfigPath_) {
    questions_->documentsChanged(*vaultConfigPath_);
  } else {
    questions_->pathChanged(vaultPath());
  }
  refreshDashboard(std::move(done));
}

void AppModel::recount(Done done) {
  questions_->pathChanged(vaultPath());
  countAfterChange(std::move(done));
}

void AppModel::visitVault() {
  questions_->visited(vaultPath());
  refreshDashboard();
}

void AppModel::setRefreshing(bool refreshing) {
  if (refreshing_ == refreshing) return;
  refreshing_ = refreshing;
  Q_EMIT dashboardChanged();
}

// --- The menu-bar label --------------------------------------------------------

std::optional<QString> AppModel::menuBarLabel() const {
  const std::optional<QString> show = prefs_.text(texts::kShowVaultNameKey.toString());
  if (show && *show == texts::kFalse) return std::nullopt;
  if (vaultPath().isEmpty() || !vaultNameIsAuthored_) return std::nullopt;
  if (!vaultName_ || vaultName_->isEmpty()) return std::nullopt;
  return shortened(*vaultName_);
}

void AppModel::checkMenuBarLabel() {
  std::optional<QString> label = menuBarLabel();
  if (label == shownLabel_) return;
  shownLabel_ = std::move(label);
  Q_EMIT menuBarLabelChanged();
}

// --- Screens -------------------------------------------------------------------------

void AppModel::setRequestedTab(std::optional<MainTab> tab) {
  if (requestedTab_ == tab) return;
  requestedTab_ = tab;
  Q_EMIT requestedTabChanged();
}

// --- Quitting -------------------------------------------------------------------------

void AppModel::cancelAll() {
  closed_ = true;
  for (const std::shared_ptr<Start>& start : std::as_const(starts_)) {
    start->cancelled = true;
    if (start->stop) start->stop();
  }
  // Newer generations drop the answers still to come; the waiters hear now.
  for (quint64* generation :
       {&identityGeneration_, &dashboardGeneration_, &doctypeGeneration_, &doctorGeneration_}) {
    ++*generation;
  }
  for (std::function<void()>* stop : {&stopIdentityRead_, &stopDashboardCounts_, &stopDashboardLint_,
                                      &stopDoctypeRead_, &stopDoctorRead_, &stopMachineRead_}) {
    if (*stop) std::exchange(*stop, nullptr)();
  }
  stopHeldDashboardLint();
  identityReading_ = false;
  release(identityWaiters_);
  release(dashboardWaiters_);
  release(doctorWaiters_);
  if (current_ && current_ != changing_) cancel();
}

}  // namespace tavro::app
