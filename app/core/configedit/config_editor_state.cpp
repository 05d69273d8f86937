/*
 * Keeps the vault's configuration as a saved and a draft document, has the doctor judge the draft,
 * and writes it back. load comes first: it stores the VaultDoctor, asks it which file the vault
 * is, and finishLoad reads that file together with the stamp that later guards the write. Edits
 * pass through mutate, which starts a delayed check; save runs a check of its own and goes on to
 * commit only when that passes. Answers arrive later, so each check and load carries a generation
 * number, and an answer whose number or draft text is out of date is dropped. While working_ is
 * set, no second save or reloadIfStale starts.
 */
#include "core/configedit/config_editor_state.hpp"

#include <memory>
#include <utility>
#include <variant>

#include "core/configedit/check_folder.hpp"
#include "core/configedit/configedit_texts.hpp"
#include "core/configedit/draft_problem.hpp"

namespace tavro::app {

namespace texts = configedit_texts;

namespace {

// Assigns and reports only a change.
template <class T, class Signal>
void assign(ConfigEditorState* editor, T& field, T value, Signal changed) {
  if (field == value) return;
  field = std::move(value);
  // Sent after the assignment, so a directly connected slot reads the new value. Callers that set
  // several fields signal in between, so such a slot can see the later ones still unchanged.
  Q_EMIT(editor->*changed)();
}

}  // namespace

// The doctor checks whose "fail" keeps a draft from being saved; a failure of another check does
// not stop it.
const QStringList& ConfigEditorState::blockingChecks() {
  static const QStringList names{QStringLiteral("vault"), QStringLiteral("doctypes"),
                                 QStringLiteral("catalog"), QStringLiteral("tags")};
  return names;
}

ConfigEditorState::ConfigEditorState(QObject* parent) : QObject(parent) {
  checkTimer_.setSingleShot(true);
  checkTimer_.setInterval(kCheckDelay);
  // The timer dies with the editor, so a pending check never outlives it.
  connect(&checkTimer_, &QTimer::timeout, this, [this] { check(Slot::debounced, {}); });
}

// Neither check has a use once the editor is gone. Their completion handlers belong to the runs,
// so each still removes its folder when its run ends.
ConfigEditorState::~ConfigEditorState() {
  for (Running* r : {&debounced_, &saving_}) {
    if (r->reply) r->reply->cancel();
  }
}

// --- Published fields ---------------------------------------------------------

void ConfigEditorState::setSaved(std::optional<ConfigDocument> document) {
  assign(this, saved_, std::move(document), &ConfigEditorState::savedChanged);
}

void ConfigEditorState::setDraft(std::optional<ConfigDocument> document) {
  assign(this, draft_, std::move(document), &ConfigEditorState::draftChanged);
}

void ConfigEditorState::setLoadError(std::optional<QString> error) {
  assign(this, loadError_, std::move(error), &ConfigEditorState::loadErrorChanged);
}

void ConfigEditorState::setStatus(Status status) {
  assign(this, status_, std::move(status), &ConfigEditorState::statusChanged);
}

void ConfigEditorState::setWorking(bool working) {
  assign(this, working_, working, &ConfigEditorState::isWorkingChanged);
}

void ConfigEditorState::setRecordEdit(std::optional<RecordEdit> edit) {
  assign(this, recordEdit_, std::move(edit), &ConfigEditorState::recordEditChanged);
}

void ConfigEditorState::setConflict(std::optional<Conflict> conflict) {
  assign(this, conflict_, std::move(conflict), &ConfigEditorState::conflictChanged);
}

void ConfigEditorState::setDisplayName(std::optional<QString> name) {
  assign(this, displayName_, std::move(name), &ConfigEditorState::displayNameChanged);
}

void ConfigEditorState::setFallbackName(std::optional<QString> name) {
  assign(this, fallbackName_, std::move(name), &ConfigEditorState::fallbackNameChanged);
}

// Compares texts, not edits made: a change typed and then undone by hand leaves the draft clean.
bool ConfigEditorState::isDirty() const {
  return saved_ && draft_ && saved_->text() != draft_->text();
}

std::chrono::milliseconds ConfigEditorState::checkDelay() const {
  return checkTimer_.intervalAsDuration();
}

void ConfigEditorState::setCheckDelay(std::chrono::milliseconds delay) {
  checkTimer_.setInterval(delay);
}

// --- Loading ------------------------------------------------------------------

void ConfigEditorState::load(VaultDoctor& cli) {
  loaded_ = true;
  cli_ = &cli;
  // Stops only the debounced check. A save's check may go on, but the new load number below makes
  // finishCheck refuse its answer.
  cancelCheckTask();
  setLoadError(std::nullopt);
  setSaved(std::nullopt);
  setDraft(std::nullopt);
  stamp_.reset();
  setConflict(std::nullopt);
  setDisplayName(std::nullopt);
  setFallbackName(std::nullopt);
  setStatus(Status::idle());

  // Two quick loads get, say, 1 and 2; the answer to the first finds 2 in loadGeneration_ and is
  // dropped, whichever arrives first.
  const quint64 generation = ++loadGeneration_;
  cli.vaultIdentity().onFinished(
      this, [this, generation](const auto& identity) { finishLoad(generation, identity); });
}

void ConfigEditorState::finishLoad(quint64 generation, const CLIResult<VaultIdentity>& identity) {
  if (generation != loadGeneration_) return;  // a later load owns the fields
  if (!identity) {
    setLoadError(identity.error().description());
    return;
  }
  auto file = ConfigDocument::load(identity->configPath);
  if (!file) {
    setLoadError(file.error().description());
    return;
  }
  // Both start from the same document, so the editor is clean after a load. The stamp comes from
  // the same read and must stay paired with it.
  setSaved(file->document);
  setDraft(file->document);
  stamp_ = std::move(file->stamp);
  adopt(*identity, file->document);
}

void ConfigEditorState::discardDraftAndReload() {
  setConflict(std::nullopt);
  if (!cli_) return;
  loaded_ = false;
  load(*cli_);
}

// True only when a load was started. Unsaved edits or a save under way prevent it, because load
// empties the draft. With neither a saved document nor an error the first load is still running;
// after an error there is no stamp to compare, so it tries again.
bool ConfigEditorState::reloadIfStale() {
  if (!cli_ || working_ || isDirty() || !(saved_ || loadError_)) return false;
  if (saved_ && stamp_ && stamp_->stillMatchesFile(saved_->path())) return false;
  load(*cli_);
  return true;
}

void ConfigEditorState::adopt(const VaultIdentity& identity, const ConfigDocument& document) {
  setDisplayName(identity.displayName);
  // The reported name serves as the fallback only when the document sets no "name" itself;
  // otherwise the earlier fallback stays.
  if (!document.scalar(u"name")) setFallbackName(identity.displayName);
}

// --- Editing ------------------------------------------------------------------

void ConfigEditorState::mutate(const Transform& transform) {
  if (!draft_) return;
  std::optional<ConfigDocument> edited = transform(*draft_);
  if (!edited || edited->text() == draft_->text()) return;
  setDraft(std::move(edited));
  setStatus(Status::unsaved());
  scheduleCheck();
}

// A save's check still running is not cancelled here; it finds another draft text when it ends,
// and nothing is written.
void ConfigEditorState::revert() {
  cancelCheckTask();
  setDraft(saved_);
  setStatus(Status::idle());
}

void ConfigEditorState::setName(const QString& name) {
  // A name of white space only removes the entry instead of writing a blank one; any other name is
  // passed on untrimmed.
  if (ConfigDocument::trimmed(name).isEmpty()) {
    mutate([](const ConfigDocument& d) { return d.removingScalar(u"name"); });
    return;
  }
  mutate([&name](const ConfigDocument& d) -> std::optional<ConfigDocument> {
    return d.settingScalar(u"name", name, QStringView(u"vault_root"));
  });
}

// An edit with an index replaces that doctype record; one without an index appends a new record.
void ConfigEditorState::commitRecord(const RecordEdit& edit, const QString& text) {
  mutate([&](const ConfigDocument& d) {
    return edit.index ? d.replacingRecord(u"doctypes", *edit.index, text)
                      : d.appendingRecord(u"doctypes", text);
  });
}

// --- Checking -----------------------------------------------------------------

void ConfigEditorState::scheduleCheck() {
  // Each edit starts the wait afresh: with a delay of 500 ms, edits at 0 and 300 ms lead to one
  // check, at 800 ms.
  cancelCheckTask();
  checkTimer_.start();
}

void ConfigEditorState::cancelCheckTask() {
  checkTimer_.stop();
  // Zero means no check is awaited. It is set before the cancel, so the cancelled check's answer
  // no longer matches, even if it comes at once. The save slot is left alone.
  debounced_.generation = 0;
  if (auto reply = std::exchange(debounced_.reply, std::nullopt)) reply->cancel();
}

// Judges a private copy of the draft, never the vault's own file. `done` gets true only when the
// report has no blocking failure and the draft is still the one checked; it can be called before
// check returns, when the check cannot start.
void ConfigEditorState::check(Slot slot, std::function<void(bool)> done) {
  const auto answer = [&done](bool mayBeSaved) {
    if (done) done(mayBeSaved);
  };
  if (!draft_ || !cli_) {
    answer(false);
    return;
  }
  const ConfigDocument checked = *draft_;
  const quint64 generation = ++checkGeneration_;
  Running& slotRun = running(slot);
  // A newer check replaces only the older one of its own slot, so a debounced check does not
  // cancel a save's.
  if (auto older = std::exchange(slotRun.reply, std::nullopt)) older->cancel();
  slotRun.generation = generation;
  setStatus(Status::checking());

  const auto cannotRun = [&](const QString& description) {
    running(slot).generation = 0;
    setStatus(Status::problem(description));
    answer(false);
  };
  auto folder = CheckFolder::make();
  if (!folder) {
    cannotRun(folder.error());
    return;
  }
  if (auto copied = (*folder)->writeCopy(checked.fileText().toUtf8()); !copied) {
    cannotRun(copied.error());
    return;
  }

  const QString copyPath = (*folder)->copyPath();
  auto reply = cli_->doctor(copyPath);
  slotRun.reply = reply;
  const quint64 loadGeneration = loadGeneration_;
  // Tied to the run, not the editor: the folder goes when the run ends, even
  // if the editor is gone by then.
  reply.onFinished(
      &reply.run(), [self = QPointer(this), folder = *std::move(folder), slot, generation,
                     loadGeneration, checked, copyPath, done = std::move(done)](
                        const CLIResult<Envelope<DoctorPayload>>& report) mutable {
        // Frees the folder before the editor is looked at, so the copy goes in both cases. The
        // report is complete by now, and copyPath is needed only as text.
        folder.reset();
        if (!self) return;
        self->finishCheck(slot, generation, loadGeneration, checked, copyPath, report, done);
      });
}

// The load number catches a reload that brought back the same text; the text comparison catches
// edits made since the check began.
bool ConfigEditorState::stillCurrent(quint64 loadGeneration, const ConfigDocument& checked) const {
  return loadGeneration == loadGeneration_ && draft_ && draft_->text() == checked.text();
}

void ConfigEditorState::finishCheck(Slot slot, quint64 generation, quint64 loadGeneration,
                                    const ConfigDocument& checked, const QString& copyPath,
                                    const CLIResult<Envelope<DoctorPayload>>& report,
                                    const std::function<void(bool)>& done) {
  const auto answer = [&done](bool mayBeSaved) {
    if (done) done(mayBeSaved);
  };
  Running& slotRun = running(slot);
  if (slotRun.generation != generation) {  // cancelled, or a newer check of its kind runs
    answer(false);
    return;
  }
  // Cleared only after the number matched; earlier, a late answer would wipe the entry of the
  // newer check.
  slotRun = Running{};
  if (!stillCurrent(loadGeneration, checked)) {  // a newer edit schedules its own check
    answer(false);
    return;
  }
  if (!report) {
    if (report.error().kind != TavroCLIError::Kind::cancelled) {
      setStatus(Status::problem(report.error().description()));
    }
    answer(false);
    return;
  }
  // A detail can begin with the temporary copy's path, which means nothing to the person. Only
  // what follows the path and separator is passed to draftProblem.
  const QString prefix = copyPath + texts::kCheckSeparator.toString();
  for (const DoctorCheck& c : report->payload.checks) {
    // The first blocking failure ends the loop, so one problem is shown at a time.
    if (c.status != u"fail" || !blockingChecks().contains(c.name)) continue;
    const QString detail = c.detail.startsWith(prefix) ? c.detail.mid(prefix.size()) : c.detail;
    const DraftProblem problem = draftProblem(detail, c.problem, checked);
    setStatus(Status::problem(problem.text, problem.line));
    answer(false);
    return;
  }
  setStatus(Status::unsaved());
  answer(true);
}

// --- Saving -------------------------------------------------------------------

void ConfigEditorState::save(AfterSave then) { write(Force::no, std::move(then)); }

void ConfigEditorState::overwriteOnDisk(AfterSave then) {
  // Tested before the conflict is cleared: write would refuse during another save, and the
  // conflict would vanish with nothing written. Force skips only the stamp comparison; the
  // doctor's check still runs.
  if (working_) return;
  setConflict(std::nullopt);
  write(Force::yes, std::move(then));
}

void ConfigEditorState::write(Force force, AfterSave then) {
  // One save at a time: a second one would race the first for the stamp.
  if (!draft_ || !isDirty() || working_) return;
  const ConfigDocument document = *draft_;
  cancelCheckTask();
  // Must come before check, which can answer at once when no copy can be made. That answer clears
  // working_; set afterwards, it would stay on and block later saves.
  setWorking(true);
  check(Slot::save,
        [self = QPointer(this), document, force, then = std::move(then)](bool mayBeSaved) {
          if (!self) return;
          if (!mayBeSaved) {
            self->setWorking(false);
            return;
          }
          self->commit(document, force, then);
        });
}

// Called after a passed check. On failure the draft stays, working_ ends and `then` is not called;
// on success working_ stays on until the names are asked again and `then` has finished.
void ConfigEditorState::commit(const ConfigDocument& document, Force force, const AfterSave& then) {
  std::expected<ConfigFileStamp, ConfigWriteFailure> written;
  if (force == Force::yes) {
    auto unguarded = document.writeIgnoringChangesOnDisk();
    if (unguarded) {
      written = *std::move(unguarded);
    } else {
      written = std::unexpected(ConfigWriteFailure(unguarded.error()));
    }
  } else if (!stamp_) {
    // Without a stamp there is nothing to compare the file with, so a guarded write is refused.
    setStatus(Status::problem(texts::kNeverRead.toString()));
    setWorking(false);
    return;
  } else {
    written = document.writeIfUnchangedFrom(*stamp_);
  }

  if (!written) {
    // This alternative means the file no longer matches the stamp. It becomes a conflict holding
    // what is on disk now, or why that cannot be read; other failures only set the status.
    if (const auto* changed = std::get_if<ConfigWriteError>(&written.error())) {
      QString message = changed->description();
      if (message.isEmpty()) message = texts::kChangedOnDisk.toString();
      Conflict conflict{QUuid::createUuid(), message};
      if (auto disk = ConfigDocument::contentsOf(document.path())) {
        conflict.onDisk = *std::move(disk);
      } else {
        conflict.unreadable = disk.error().description();
      }
      setConflict(std::move(conflict));
      setStatus(Status::stale(message));
    } else {
      setStatus(Status::problem(description(written.error())));
    }
    setWorking(false);
    return;
  }

  // The next guarded save must compare with the file just written; with the old stamp it would
  // take this write for a change by someone else.
  stamp_ = *std::move(written);
  setSaved(document);
  setDraft(document);
  setStatus(Status::saved(texts::kSaved.toString()));
  if (!cli_) {
    runAfterSave(then);
    return;
  }
  // The saved text may hold another name, so the identity is asked again. If a load started
  // meanwhile the names are left to it, but `then` still runs.
  const quint64 loadGeneration = loadGeneration_;
  cli_->vaultIdentity().onFinished(
      this, [this, document, loadGeneration, then](const CLIResult<VaultIdentity>& identity) {
        // A failure only leaves the names as they were.
        if (identity && loadGeneration == loadGeneration_) adopt(*identity, document);
        runAfterSave(then);
      });
}

// `then` receives a callback and has to call it when finished; until then working_ stays on and
// further saves are refused.
void ConfigEditorState::runAfterSave(const AfterSave& then) {
  if (!then) {
    setWorking(false);
    return;
  }
  // Only the first call counts: a second one must not end a later save.
  then([self = QPointer(this), once = std::make_shared<bool>(false)] {
    // Copies of the callback share the flag: the first call finds false and goes on, later ones
    // find true and return.
    if (std::exchange(*once, true) || !self) return;
    self->setWorking(false);
  });
}

}  // namespace tavro::app
