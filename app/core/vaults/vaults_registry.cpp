#include "core/vaults/vaults_registry.hpp"

#include <algorithm>
#include <utility>

#include <QDir>
#include <QFileInfo>

#include "core/cli/question_cache.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/shell/app_model.hpp"
#include "core/shell/model_texts.hpp"
#include "core/vaults/vault_file_mistake.hpp"
#include "core/vaults/vault_watch.hpp"
#include "core/vaults/vaults_texts.hpp"

namespace tavro::app {

namespace texts = vaults_texts;

// One refresh: the cards it loads, in order, and the slots it holds.
struct VaultsRegistry::Refresh {
  quint64 generation = 0;
  bool force = false;
  QList<QPointer<VaultFacts>> pending;
  qsizetype next = 0;  // the next pending card to load
  int slots = 0;       // held: loading, or waiting for an earlier load to unwind
  QList<std::shared_ptr<VaultFactsLoad>> loads;  // started and not ended
};

VaultsRegistry::VaultsRegistry(Preferences& prefs, VaultCLIFactory factory, QObject* parent)
    : QObject(parent), prefs_(prefs), factory_(std::move(factory)) {
  // The vault in use is the app model's to follow.
  connect(&prefs_, &Preferences::changed, this, [this](const QString& key) {
    if (key == model_texts::kVaultPathKey) followAll();
  });
}

VaultsRegistry::~VaultsRegistry() {
  // No refresh adds a load while the cards go.
  ++generation_;
  if (refresh_) {
    for (const auto& load : std::as_const(refresh_->loads)) load->cancel();
  }
}

void VaultsRegistry::setQuestions(QuestionCache* questions) {
  questions_ = questions;
  factory_ = [make = std::move(factory_), questions = QPointer(questions)](const QString& path) {
    std::unique_ptr<VaultCLI> runner = make(path);
    if (runner && questions) runner->shareAnswers(questions);
    return runner;
  };
  for (VaultWatch* watch : std::as_const(watches_)) watch->setQuestions(questions);
}

QStringList VaultsRegistry::rememberedPaths() const {
  QStringList out;
  for (const VaultFacts* facts : cards_) {
    if (!facts->path().isEmpty()) out.append(facts->path());
  }
  return out;
}

void VaultsRegistry::sync() {
  QStringList paths{QString()};
  const QStringList remembered = RecentVaults::load(prefs_);
  // The vault the window uses is listed even when it was never remembered
  // (chosen at first launch, or taken from tavro's own choice).
  const QString inUse = prefs_.text(model_texts::kVaultPathKey.toString()).value_or(QString());
  if (!inUse.isEmpty() && !remembered.contains(inUse)) paths.append(inUse);
  for (const QString& path : remembered) {
    if (!paths.contains(path)) paths.append(path);
  }
  QList<VaultFacts*> cards;
  QHash<QString, VaultFacts*> kept;
  for (const QString& path : std::as_const(paths)) {
    VaultFacts* facts = byPath_.value(path);
    if (!facts) {
      facts = new VaultFacts(path, factory_, this);
      connect(facts, &VaultFacts::probeChanged, this, [this, facts] { follow(*facts); });
    }
    kept.insert(path, facts);
    cards.append(facts);
  }
  for (auto it = byPath_.cbegin(); it != byPath_.cend(); ++it) {
    if (kept.contains(it.key())) continue;
    // Views may still hold it until they hear cardsChanged.
    it.value()->drop();
    it.value()->deleteLater();
    if (VaultWatch* watch = watches_.take(it.value())) watch->deleteLater();
  }
  for (auto it = editors_.begin(); it != editors_.end();) {
    if (kept.contains(it.key())) {
      ++it;
      continue;
    }
    // A load or check still running lands in nobody's view.
    it.value()->blockSignals(true);
    it.value()->deleteLater();
    it = editors_.erase(it);
  }
  byPath_ = std::move(kept);
  cards_ = std::move(cards);
  Q_EMIT cardsChanged();
}

void VaultsRegistry::refresh(bool force) {
  // A forced refresh also re-reads the files edited here that changed on
  // disk, wherever no unsaved edits would be lost.
  if (force) {
    for (ConfigEditorState* editor : std::as_const(editors_)) editor->reloadIfStale();
  }
  if (refresh_) {
    ++generation_;
    for (const auto& load : std::as_const(refresh_->loads)) load->cancel();
  }
  QList<QPointer<VaultFacts>> pending;
  for (VaultFacts* facts : std::as_const(cards_)) {
    if (force || !facts->settled()) pending.append(facts);
  }
  if (pending.isEmpty()) return;
  if (force) {
    for (const auto& facts : std::as_const(pending)) {
      // Asked for by a person: every answer afresh, whatever the watches saw.
      if (questions_) questions_->pathChanged(facts->path());
      facts->markStale();
    }
  }
  start(std::move(pending), force);
}

void VaultsRegistry::recount() {
  if (refresh_) {
    ++generation_;
    for (const auto& load : std::as_const(refresh_->loads)) load->cancel();
  }
  QList<QPointer<VaultFacts>> pending;
  for (VaultFacts* facts : std::as_const(cards_)) {
    if (questions_) questions_->visited(facts->path());
    pending.append(facts);
  }
  if (pending.isEmpty()) return;
  start(std::move(pending), true);
}

void VaultsRegistry::start(QList<QPointer<VaultFacts>> pending, bool force) {
  // Where tavro decides is asked last: it is most often a vault another card
  // names, whose answers it then takes, and the counts people wait for come first.
  std::ranges::stable_partition(pending, [](const QPointer<VaultFacts>& f) { return f && !f->path().isEmpty(); });
  auto refresh = std::make_shared<Refresh>();
  refresh->generation = ++generation_;
  refresh->force = force;
  refresh->pending = std::move(pending);
  refresh_ = refresh;
  fill(refresh);
}

bool VaultsRegistry::isNewest(const Refresh& refresh) const {
  return refresh.generation == generation_;
}

void VaultsRegistry::fill(const std::shared_ptr<Refresh>& refresh) {
  while (isNewest(*refresh) && refresh->slots < kConcurrentLoads &&
         refresh->next < refresh->pending.size()) {
    const QPointer<VaultFacts> facts = refresh->pending.at(refresh->next++);
    if (!facts || facts->isDropped()) continue;
    ++refresh->slots;
    occupy(refresh, facts);
  }
}

void VaultsRegistry::release(const std::shared_ptr<Refresh>& refresh) {
  --refresh->slots;
  fill(refresh);
}

void VaultsRegistry::occupy(const std::shared_ptr<Refresh>& refresh,
                            QPointer<VaultFacts> facts) {
  if (!facts || !isNewest(*refresh)) {
    release(refresh);
    return;
  }
  if (const auto load = facts->load(refresh->force)) {
    refresh->loads.append(load);
    connect(
        load.get(), &VaultFactsLoad::ended, this,
        [this, refresh, ended = load.get()] {
          refresh->loads.removeIf([ended](const auto& l) { return l.get() == ended; });
          release(refresh);
        },
        Qt::SingleShotConnection);
    return;
  }
  if (!facts->probing()) {
    // Settled meanwhile (another load finished it): nothing to ask. Freed
    // from the event loop, so fill never recurses into itself.
    QMetaObject::invokeMethod(
        this, [this, refresh] { release(refresh); }, Qt::QueuedConnection);
    return;
  }
  // An earlier load is still unwinding. Wait for it (or for the card to go)
  // and ask again while the card is still unsettled.
  auto unwound = std::make_shared<QMetaObject::Connection>();
  auto gone = std::make_shared<QMetaObject::Connection>();
  *unwound = connect(facts, &VaultFacts::probingChanged, this,
                     [this, refresh, facts, unwound, gone] {
                       if (!facts || facts->probing()) return;
                       disconnect(*unwound);
                       disconnect(*gone);
                       QMetaObject::invokeMethod(
                           this,
                           [this, refresh, facts] {
                             if (facts && !facts->settled()) {
                               occupy(refresh, facts);
                             } else {
                               release(refresh);
                             }
                           },
                           Qt::QueuedConnection);
                     });
  *gone = connect(facts, &QObject::destroyed, this, [this, refresh, unwound, gone] {
    disconnect(*unwound);
    disconnect(*gone);
    release(refresh);
  });
}

ConfigEditorState& VaultsRegistry::editor(const QString& path, AppModel& model) {
  if (path == model.vaultPath()) return model.configEditor();
  if (ConfigEditorState* existing = editors_.value(path)) return *existing;
  auto* editor = new ConfigEditorState(this);
  // The runner lives as long as its editor.
  VaultCLI* cli = factory_(path).release();
  cli->setParent(editor);
  editors_.insert(path, editor);
  followSaves(*editor);
  editor->load(*cli);
  return *editor;
}

void VaultsRegistry::followSaves(ConfigEditorState& editor) {
  // The file and text the editor last read or wrote; a load passes through
  // "nothing saved", which changes nothing here.
  auto last = std::make_shared<std::optional<std::pair<QString, QString>>>();
  if (editor.saved()) *last = std::pair(editor.saved()->path(), editor.saved()->text());
  connect(&editor, &ConfigEditorState::savedChanged, this, [this, e = &editor, last] {
    const std::optional<ConfigDocument>& saved = e->saved();
    if (!saved) return;
    const bool changed = *last && (*last)->first == saved->path() && (*last)->second != saved->text();
    *last = std::pair(saved->path(), saved->text());
    if (changed) reaskReadersOf(saved->path());
  });
}

void VaultsRegistry::followAll() {
  for (VaultFacts* facts : std::as_const(cards_)) follow(*facts);
}

void VaultsRegistry::follow(VaultFacts& facts) {
  VaultWatch* watch = watches_.value(&facts);
  const QString inUse = prefs_.text(model_texts::kVaultPathKey.toString()).value_or(QString());
  if (facts.isDropped() || facts.path() == inUse) {
    if (watch) {
      watches_.remove(&facts);
      watch->deleteLater();
    }
    facts.setFollowGap(facts.isDropped() ? TreeWatch::Gap::none : modelGap_);
    return;
  }
  const std::optional<VaultProbe>& probe = facts.probe();
  if (!probe) return;
  std::optional<QString> file;
  std::optional<QString> root;
  if (probe->isFound()) {
    file = probe->identity.configPath;
    root = probe->identity.root;
  } else if (const auto& mistake = probe->mistake) {
    file = mistake->file;
    // The root the file was found with, while it is the same file.
    if (probe->identity.configPath == mistake->file) root = probe->identity.root;
  } else {
    // What was found is still followed: an editor may have moved the file
    // aside for a moment while saving.
    return;
  }
  if (file == followedByModel_) {
    if (watch) {
      watches_.remove(&facts);
      watch->deleteLater();
    }
    facts.setFollowGap(modelGap_);
    return;
  }
  if (!watch) {
    watch = new VaultWatch(this);
    watch->setQuestions(questions_);
    watches_.insert(&facts, watch);
    const QPointer<VaultFacts> guard(&facts);
    connect(watch, &VaultWatch::configChanged, this, [this, guard, watch] {
      if (guard && !guard->isDropped() && watch->configFile()) cardFileChanged(*guard, *watch->configFile());
    });
    connect(watch, &VaultWatch::gapChanged, this, [guard, watch] {
      if (guard) guard->setFollowGap(watch->gap());
    });
    connect(watch, &VaultWatch::documentsChanged, this, [this, guard, watch] {
      // The vault the app is changing is asked about again once it is done
      // (vaultCounted), not at every burst of its moves.
      if (changing_ && watch->configFile() == changing_) return;
      if (guard && !guard->isDropped()) reask(*guard);
    });
  }
  watch->follow(file, root);
  facts.setFollowGap(watch->gap());
}

void VaultsRegistry::setFollowedByModel(const std::optional<QString>& configFile, TreeWatch::Gap gap) {
  if (followedByModel_ == configFile && modelGap_ == gap) return;
  followedByModel_ = configFile;
  modelGap_ = gap;
  for (VaultFacts* facts : std::as_const(cards_)) follow(*facts);
}

void VaultsRegistry::cardFileChanged(VaultFacts& facts, const QString& file) {
  reask(facts);
  for (auto it = editors_.cbegin(); it != editors_.cend(); ++it) {
    ConfigEditorState* editor = it.value();
    // An editor whose load failed holds no file: the card's own tries again.
    if (it.key() == facts.path() || (editor->saved() && editor->saved()->path() == file)) editor->reloadIfStale();
  }
}

bool VaultsRegistry::rereadChanged(const QString& file, ConfigEditorState& shared) {
  QList<ConfigEditorState*> holding = editors_.values();
  holding.append(&shared);
  bool started = false;
  for (ConfigEditorState* editor : std::as_const(holding)) {
    if (editor->saved() && editor->saved()->path() == file) started = editor->reloadIfStale() || started;
  }
  return started;
}

void VaultsRegistry::reaskReadersOf(const QString& file) {
  if (questions_) questions_->configChanged(file);
  for (VaultFacts* facts : std::as_const(cards_)) {
    const std::optional<VaultProbe>& probe = facts->probe();
    if (probe && probe->isFound() && probe->identity.configPath == file) reask(*facts);
  }
}

void VaultsRegistry::vaultCounted(const QString& path, const std::optional<QString>& configPath,
                                  quint64 since) {
  for (VaultFacts* facts : std::as_const(cards_)) {
    if (facts->loadStamp() > since) continue;
    const std::optional<VaultProbe>& probe = facts->probe();
    const bool sameFile = configPath && probe && probe->isFound() && probe->identity.configPath == *configPath;
    if (facts->path() == path || sameFile) reaskIfAsked(*facts);
  }
}

void VaultsRegistry::sharedChoiceChanged() {
  if (VaultFacts* decide = byPath_.value(QString())) reaskIfAsked(*decide);
}

void VaultsRegistry::reaskIfAsked(VaultFacts& facts) {
  if (facts.probe() || facts.probing() || facts.settled()) reask(facts);
}

void VaultsRegistry::reask(VaultFacts& facts) {
  if (facts.load(true) || !facts.probing()) return;
  // The load under way may have read the file before it was written.
  connect(
      &facts, &VaultFacts::probingChanged, &facts,
      [f = &facts] {
        if (!f->probing()) f->load(true);
      },
      Qt::SingleShotConnection);
}

QString vaultTitle(const VaultFacts& facts) {
  return vaultTitle(facts.path(), facts.probe(), facts.probing());
}

QString vaultTitle(const QString& path, const std::optional<VaultProbe>& probe, bool probing) {
  if (path.isEmpty()) return texts::kLetTavroDecide.toString();
  // A vault whose vault.yaml has a mistake keeps the name it was found by.
  if (probe && probe->identity.displayName && !probe->identity.displayName->isEmpty()) {
    return *probe->identity.displayName;
  }
  if (probe && !probe->isFound()) return texts::kUnavailable.toString();
  return probing ? texts::kAskingTavro.toString() : texts::kNotAskedYet.toString();
}

}  // namespace tavro::app
