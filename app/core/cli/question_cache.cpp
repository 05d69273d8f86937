#include "core/cli/question_cache.hpp"

#include <utility>

#include <QFileInfo>

#include "core/cli/tavro_cli.hpp"

namespace tavro::app {

namespace {

// The questions kept; a doctype catalog reads the vault.yaml alone.
bool readsOnlyTheFile(const QStringList& question) { return question.value(0) == u"doctypes"; }

// Whether `path`, given as --vault, names the vault.yaml `configFile` or the
// folder holding it, both resolved (links followed).
bool names(const QString& path, const QString& configFile) {
  if (path.isEmpty()) return false;
  const QFileInfo given(path);
  const QString file = QFileInfo(given.isDir() ? given.filePath() + QStringLiteral("/vault.yaml") : path)
                           .canonicalFilePath();
  return !file.isEmpty() && file == QFileInfo(configFile).canonicalFilePath();
}

}  // namespace

// One question about one vault, asked once: the run answering it and the
// askers still waiting for it.
struct QuestionCache::Entry {
  QString path;          // as given after "--vault"; empty without one
  QStringList question;  // the arguments after the vault
  std::optional<QString> configFile;  // the vault.yaml it is about, once known
  quint64 asked = 0;
  quint64 answered = 0;  // once its run ended
  std::shared_ptr<Run> run;
  int waiting = 0;
};

QuestionCache::QuestionCache(QObject* parent) : QObject(parent) {}

QuestionCache::~QuestionCache() = default;

std::pair<QString, QStringList> QuestionCache::split(const QStringList& arguments) {
  if (arguments.value(0) == u"--vault" && arguments.size() >= 2) return {arguments.at(1), arguments.mid(2)};
  return {QString(), arguments};
}

bool QuestionCache::keeps(const QStringList& arguments, CommandKind kind) {
  if (kind != CommandKind::query) return false;
  const QString command = split(arguments).second.value(0);
  return command == u"doctor" || command == u"find" || command == u"lint" || command == u"doctypes";
}

std::optional<QString> QuestionCache::resolved(const QString& path) const {
  const auto it = aliases_.constFind(path);
  if (it == aliases_.cend()) return std::nullopt;
  const quint64 asked = it->asked;
  if (at(pathChangedAt_, path) >= asked || at(configChangedAt_, it->configFile) >= asked) return std::nullopt;
  if (path.isEmpty() && choiceChangedAt_ >= asked) return std::nullopt;
  return it->configFile;
}

std::optional<QString> QuestionCache::fileOf(const QString& path) const {
  if (std::optional<QString> file = resolved(path)) return file;
  // Its doctor has not answered yet: it is the vault of an answer in hand
  // whose vault.yaml it names, or holds, as resolved.
  for (const std::shared_ptr<Entry>& e : entries_) {
    if (const std::optional<QString> file = configOf(*e); file && names(path, *file)) return file;
  }
  return std::nullopt;
}

std::optional<QString> QuestionCache::configOf(const Entry& entry) const {
  if (entry.configFile) return entry.configFile;
  return resolved(entry.path);
}

bool QuestionCache::isFresh(const Entry& entry) const {
  const quint64 asked = entry.asked;
  if (at(pathChangedAt_, entry.path) >= asked) return false;
  if (entry.path.isEmpty() && choiceChangedAt_ >= asked) return false;
  const std::optional<QString> file = configOf(entry);
  // An answer given before a screen showed a vault nobody follows is old:
  // that vault may have changed unseen. One still on its way is not.
  if (entry.answered > 0 && (at(visitedAt_, entry.path) >= entry.answered ||
                             (file && at(visitedAt_, *file) >= entry.answered))) {
    return false;
  }
  // Not knowing which vault it is about, any change may have been its.
  if (!file) return anyChangeAt_ < asked;
  if (at(configChangedAt_, *file) >= asked) return false;
  return readsOnlyTheFile(entry.question) || at(documentsChangedAt_, *file) < asked;
}

std::shared_ptr<Run> QuestionCache::ask(const QStringList& arguments, CommandKind kind, const Start& start) {
  prune();
  const auto [path, question] = split(arguments);
  // A path's own doctor is what tells which vault it is: no guess answers it.
  const std::optional<QString> file = question.value(0) == u"doctor" ? resolved(path) : fileOf(path);
  std::shared_ptr<Entry> entry;
  for (const std::shared_ptr<Entry>& e : std::as_const(entries_)) {
    if (e->question != question || !isFresh(*e)) continue;
    if (e->path == path) {
      entry = e;
      break;
    }
    if (!file) continue;
    // A path whose doctor has not answered yet is the vault whose vault.yaml
    // it names, or holds, as resolved.
    const std::optional<QString> other = configOf(*e);
    if (other ? *other == *file : names(e->path, *file)) {
      entry = e;
      break;
    }
  }
  if (!entry) {
    entry = std::make_shared<Entry>();
    entry->path = path;
    entry->question = question;
    entry->configFile = resolved(path);
    entry->asked = tick();
    entry->run = start();
    entries_.append(entry);
    connect(entry->run.get(), &Run::finished, this, [this, entry] { finished(entry); }, Qt::SingleShotConnection);
  }

  const std::shared_ptr<Run> mine = Run::inProcess(kind, arguments);
  ++entry->waiting;
  const std::weak_ptr<Run> weak = mine;
  const auto hand = [weak, entry] {
    if (const std::shared_ptr<Run> run = weak.lock()) run->finishWith(entry->run->result());
  };
  if (entry->run->isFinished()) {
    hand();
  } else {
    connect(entry->run.get(), &Run::finished, mine.get(), hand, Qt::SingleShotConnection);
  }
  // Cancelled by its asker before the answer came: the shared run goes on
  // while another waits for it.
  connect(
      mine.get(), &Run::finished, this,
      [this, entry] {
        if (--entry->waiting > 0 || entry->run->isFinished()) return;
        drop(entry);
        entry->run->cancel();
      },
      Qt::SingleShotConnection);
  return mine;
}

void QuestionCache::finished(const std::shared_ptr<Entry>& entry) {
  entry->answered = tick();
  const Run::Result& result = entry->run->result();
  bool kept = result.has_value();
  if (kept && entry->question.value(0) == u"doctor") {
    const CLIResult<Envelope<DoctorPayload>> report = TavroCLI::doctorEnvelope(*result);
    const CLIResult<VaultIdentity> identity =
        report ? TavroCLI::vaultIdentityOf(*report) : CLIResult<VaultIdentity>(std::unexpected(report.error()));
    kept = identity.has_value();
    if (identity) {
      const auto it = aliases_.constFind(entry->path);
      // A later doctor's word stands over an earlier one's.
      if (it == aliases_.cend() || it->asked < entry->asked) {
        aliases_.insert(entry->path, Alias{identity->configPath, entry->asked});
      }
      entry->configFile = identity->configPath;
      for (const std::shared_ptr<Entry>& e : std::as_const(entries_)) {
        if (e->path == entry->path && !e->configFile && e->asked >= entry->asked) e->configFile = identity->configPath;
      }
    }
  } else if (kept) {
    // A find that failed is no answer to keep; lint with errors is one.
    const int exit = result->exitCode;
    kept = exit == 0 || (exit == 4 && entry->question.value(0) == u"lint");
  }
  if (!kept) drop(entry);
}

void QuestionCache::drop(const std::shared_ptr<Entry>& entry) { entries_.removeOne(entry); }

void QuestionCache::prune() {
  entries_.removeIf([this](const std::shared_ptr<Entry>& e) { return e->run->isFinished() && !isFresh(*e); });
}

// --- What changed -----------------------------------------------------------------------

void QuestionCache::documentsChanged(const QString& configFile) {
  const quint64 now = tick();
  documentsChangedAt_.insert(configFile, now);
  anyChangeAt_ = now;
}

void QuestionCache::configChanged(const QString& configFile) {
  const quint64 now = tick();
  configChangedAt_.insert(configFile, now);
  anyChangeAt_ = now;
}

void QuestionCache::pathChanged(const QString& path) {
  const quint64 now = tick();
  pathChangedAt_.insert(path, now);
  anyChangeAt_ = now;
  // The vault it resolved to has changed too, under whatever path names it.
  if (const std::optional<QString> file = resolved(path)) {
    documentsChangedAt_.insert(*file, now);
    configChangedAt_.insert(*file, now);
  }
}

void QuestionCache::choiceChanged() {
  // Only the unnamed path follows the choice: an answer about a named one,
  // its vault not yet known, stays as good as it was.
  choiceChangedAt_ = tick();
}

void QuestionCache::forget(const QString& path, const QStringList& question) {
  const std::optional<QString> file = fileOf(path);
  entries_.removeIf([&](const std::shared_ptr<Entry>& e) {
    return e->question.mid(0, question.size()) == question && (e->path == path || (file && configOf(*e) == file));
  });
}

// --- Following ----------------------------------------------------------------------------

void QuestionCache::follow(const QString& configFile, bool followed) {
  int& count = followers_[configFile];
  count += followed ? 1 : -1;
  if (count <= 0) followers_.remove(configFile);
}

void QuestionCache::visited(const QString& path) {
  const std::optional<QString> file = fileOf(path);
  if (file && followers_.value(*file) > 0) return;
  const quint64 now = tick();
  visitedAt_.insert(path, now);
  if (file) visitedAt_.insert(*file, now);
}

}  // namespace tavro::app
