// The editing state of one vault's vault.yaml: the file as last read or
// written (`saved`) and the version being edited (`draft`). Every screen that
// changes the file goes through it:
//
//   editor.load(cli);                               // reads the vault's file
//   editor.mutate([](const ConfigDocument& d) {     // one edit of the draft
//     return d.settingScalar({"classify", "engine"}, u"rules", ConfigDocument::Literal::no);
//   });                                             // status unsaved, check in 0.7 s
//   editor.save([](auto finished) { finished(); }); // checked, then written
//
// After each edit that changes the draft's text the editor waits 0.7 s, writes
// a copy into a private temporary folder and has `tavro doctor` judge it; a
// failing "vault", "doctypes", "catalog" or "tags" check becomes a `problem`
// status, in a person's words and with the draft's line it stands on where
// that is known (draft_problem.hpp), anything else leaves `unsaved`. A save runs the same check first and
// then writes only while the file on disk still holds the bytes that were
// read; otherwise it raises a `conflict`, which the person settles with
// overwriteOnDisk or discardDraftAndReload. Nothing here blocks on tavro:
// loads, checks and saves finish later, from the event loop.
//
// Late answers never land: every load and every check carries a generation
// number and only the latest applies; a check whose draft changed meanwhile,
// or that was cancelled, changes nothing.
//
// Each published field has a setter and a change signal, emitted only when the
// value changes. Screens may assign them (a sheet clears `recordEdit`, a banner
// clears `conflict`); the editor assigns them itself as described below.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include "core/cli/cli_error.hpp"
#include "core/cli/doctor_payload.hpp"
#include "core/cli/envelope.hpp"
#include "core/cli/run.hpp"
#include "core/cli/vault_doctor.hpp"
#include "core/configfile/config_document.hpp"
#include "core/configfile/config_file.hpp"

namespace tavro::app {

class ConfigEditorState : public QObject {
  Q_OBJECT

 public:
  // What the editor last found out about the draft.
  struct Status {
    enum class Kind {
      saved,     // the last save wrote the file; text "Saved and checked by tavro doctor"
      problem,   // the draft fails the check, the check could not run, or the save failed
      stale,     // the last save found the file changed on disk; text the conflict's message
      idle,      // after a load started, after a revert
      checking,  // tavro is judging the draft
      unsaved,   // the draft was edited and no problem is known
    };

    Kind kind = Kind::idle;
    QString text;  // saved, problem and stale only
    // A problem's line in the draft (from 0), when the check named one.
    std::optional<qsizetype> line = {};

    static Status saved(QString text) { return {Kind::saved, std::move(text)}; }
    static Status problem(QString text, std::optional<qsizetype> line = {}) {
      return {Kind::problem, std::move(text), line};
    }
    static Status stale(QString text) { return {Kind::stale, std::move(text)}; }
    static Status idle() { return {Kind::idle, {}}; }
    static Status checking() { return {Kind::checking, {}}; }
    static Status unsaved() { return {Kind::unsaved, {}}; }

    bool operator==(const Status&) const = default;
  };

  // A save found the file changed on disk; a fresh id for each one.
  struct Conflict {
    QUuid id;
    QString message;
    // What the file held when the save found it changed, so the person sees
    // what changed outside before overwriting it; none when it could not be
    // read, with why.
    std::optional<ConfigDocument> onDisk = {};
    QString unreadable = {};

    bool operator==(const Conflict&) const = default;
  };

  // The doctypes record being edited in the record sheet. Whoever opens the
  // sheet makes it with a fresh id.
  struct RecordEdit {
    QUuid id;
    std::optional<qsizetype> index;  // in the file's `doctypes` list; none for a new record
    QString label;
    QString text;  // the record's lines joined with "\n"

    bool operator==(const RecordEdit&) const = default;
  };

  // One edit: the whole draft in, the edited draft out, or none when this part
  // of the file cannot be edited (the edit is then dropped).
  using Transform = std::function<std::optional<ConfigDocument>(const ConfigDocument&)>;
  // Runs after a successful write, before isWorking turns false. It gets a
  // `finished` callback and must call it once, at once or later from the event
  // loop; until then the editor stays working.
  using AfterSave = std::function<void(std::function<void()> finished)>;
  // Whether a write goes ahead when the file changed on disk.
  enum class Force { no, yes };

  // The pause between the last edit and its check.
  static constexpr std::chrono::milliseconds kCheckDelay{700};
  // The doctor checks whose failure stops a save, in no particular order.
  static const QStringList& blockingChecks();

  // An empty editor: nothing loaded, status idle.
  explicit ConfigEditorState(QObject* parent = nullptr);
  // A check still running is cancelled (nobody is left to hear it); its
  // temporary folder goes when the run has ended.
  ~ConfigEditorState() override;

  // --- Published fields -------------------------------------------------------

  Q_PROPERTY(
      std::optional<tavro::app::ConfigDocument> saved READ saved WRITE setSaved NOTIFY savedChanged)
  Q_PROPERTY(
      std::optional<tavro::app::ConfigDocument> draft READ draft WRITE setDraft NOTIFY draftChanged)
  Q_PROPERTY(
      std::optional<QString> loadError READ loadError WRITE setLoadError NOTIFY loadErrorChanged)
  Q_PROPERTY(Status status READ status WRITE setStatus NOTIFY statusChanged)
  Q_PROPERTY(bool isWorking READ isWorking WRITE setWorking NOTIFY isWorkingChanged)
  Q_PROPERTY(std::optional<RecordEdit> recordEdit READ recordEdit WRITE setRecordEdit NOTIFY
                 recordEditChanged)
  Q_PROPERTY(
      std::optional<Conflict> conflict READ conflict WRITE setConflict NOTIFY conflictChanged)
  Q_PROPERTY(std::optional<QString> displayName READ displayName WRITE setDisplayName NOTIFY
                 displayNameChanged)
  Q_PROPERTY(std::optional<QString> fallbackName READ fallbackName WRITE setFallbackName NOTIFY
                 fallbackNameChanged)

  // The version last read from or written to disk.
  const std::optional<ConfigDocument>& saved() const { return saved_; }
  void setSaved(std::optional<ConfigDocument> document);
  // The version being edited; screens show this one.
  const std::optional<ConfigDocument>& draft() const { return draft_; }
  void setDraft(std::optional<ConfigDocument> document);
  // Why the last load failed.
  const std::optional<QString>& loadError() const { return loadError_; }
  void setLoadError(std::optional<QString> error);
  const Status& status() const { return status_; }
  void setStatus(Status status);
  // True from the start to the end of a save, its AfterSave included.
  bool isWorking() const { return working_; }
  void setWorking(bool working);
  // Set while the record sheet is open; the screen that shows it clears it.
  const std::optional<RecordEdit>& recordEdit() const { return recordEdit_; }
  void setRecordEdit(std::optional<RecordEdit> edit);
  // Set by a save that found the file changed on disk.
  const std::optional<Conflict>& conflict() const { return conflict_; }
  void setConflict(std::optional<Conflict> conflict);
  // The vault's display name as tavro reports it.
  const std::optional<QString>& displayName() const { return displayName_; }
  void setDisplayName(std::optional<QString> name);
  // The same name, taken only while the file has no `name` of its own.
  const std::optional<QString>& fallbackName() const { return fallbackName_; }
  void setFallbackName(std::optional<QString> name);

  // --- Read-only state ----------------------------------------------------------

  // load() has been called at least once.
  bool loaded() const { return loaded_; }
  // What the file held when last read or written here; guards the next save.
  const std::optional<ConfigFileStamp>& stamp() const { return stamp_; }
  // The runner of the last load; none before, or once it was destroyed.
  VaultDoctor* cli() const { return cli_; }
  // Both versions are present and their texts differ (path and line ending
  // take no part).
  bool isDirty() const;

  // The debounce pause (kCheckDelay unless a test shortens it).
  std::chrono::milliseconds checkDelay() const;
  void setCheckDelay(std::chrono::milliseconds delay);

  // --- Operations ---------------------------------------------------------------

  // Forgets everything but recordEdit and isWorking (status idle), cancels a
  // pending check, keeps `cli` (not owned: whoever made it keeps it alive, for
  // instance as the editor's child) and reads the file of its vault: the
  // identity names it, then saved, draft and stamp are set together, or
  // loadError on failure. Of several loads the one started last applies.
  void load(VaultDoctor& cli);
  // Applies `transform` to the draft. No draft, none, or the same text: nothing
  // happens at all. Otherwise the draft becomes the result, status unsaved,
  // and a check is scheduled.
  void mutate(const Transform& transform);
  // The draft set back to saved, status idle; a pending check is cancelled.
  void revert();
  // write(Force::no, then).
  void save(AfterSave then = {});
  // Clears the conflict, then write(Force::yes, then): still checked, but
  // written whatever the file holds now. Does nothing while working.
  void overwriteOnDisk(AfterSave then = {});
  // Clears the conflict and loads again through the same runner, dropping
  // every edit; without a runner nothing more happens.
  void discardDraftAndReload();
  // Loads again through the same runner when that loses nothing and the
  // file may have changed: a load has ended, no save runs, no unsaved edits,
  // and the file no longer holds the bytes read (or the load failed).
  // Returns whether a load started.
  bool reloadIfStale();
  // The `name` scalar set to the name as typed (placed above the comments
  // before `vault_root` when new), or removed when the name is only spaces
  // and tabs.
  void setName(const QString& name);
  // The record appended to `doctypes` (no index) or replacing the one at its
  // index; recordEdit stays set.
  void commitRecord(const RecordEdit& edit, const QString& text);
  // Cancels the pending or running check and checks the draft checkDelay from
  // now, unless cancelled again or the editor is gone by then.
  void scheduleCheck();
  // Saves the draft when it differs from saved and no save is running: the
  // pending check is cancelled, isWorking set at once, the draft checked by
  // tavro, then written (guarded by the stamp unless `force`). Success: saved
  // and draft become the written text, status saved, the identity refreshed,
  // `then` run. A failed check, a missing stamp, a changed file (conflict and
  // status stale) or a write error leave saved, draft and stamp alone and skip
  // `then`. If the editor is destroyed before the write, nothing is written.
  void write(Force force, AfterSave then = {});

 Q_SIGNALS:
  void savedChanged();
  void draftChanged();
  void loadErrorChanged();
  void statusChanged();
  void isWorkingChanged();
  void recordEditChanged();
  void conflictChanged();
  void displayNameChanged();
  void fallbackNameChanged();

 private:
  // A debounced check and a save's check run side by side; each is superseded
  // only by the next of its kind.
  enum class Slot { debounced, save };
  struct Running {
    quint64 generation = 0;  // 0: none
    std::optional<Reply<CLIResult<Envelope<DoctorPayload>>>> reply;
  };

  void finishLoad(quint64 generation, const CLIResult<VaultIdentity>& identity);
  // Checks the current draft; `done` (may be empty) hears whether it may be
  // saved. A superseded or cancelled check leaves status alone and says false.
  void check(Slot slot, std::function<void(bool)> done);
  void finishCheck(Slot slot, quint64 generation, quint64 loadGeneration,
                   const ConfigDocument& checked, const QString& copyPath,
                   const CLIResult<Envelope<DoctorPayload>>& report,
                   const std::function<void(bool)>& done);
  // Whether the outcome of a check of `checked`, started in this load, still
  // belongs to the draft.
  bool stillCurrent(quint64 loadGeneration, const ConfigDocument& checked) const;
  void cancelCheckTask();
  void commit(const ConfigDocument& document, Force force, const AfterSave& then);
  void runAfterSave(const AfterSave& then);
  // Takes the identity's names; fallbackName only when `document` has no name.
  void adopt(const VaultIdentity& identity, const ConfigDocument& document);
  Running& running(Slot slot) { return slot == Slot::debounced ? debounced_ : saving_; }

  std::optional<ConfigDocument> saved_;
  std::optional<ConfigDocument> draft_;
  std::optional<QString> loadError_;
  Status status_;
  bool working_ = false;
  std::optional<RecordEdit> recordEdit_;
  std::optional<Conflict> conflict_;
  std::optional<QString> displayName_;
  std::optional<QString> fallbackName_;

  bool loaded_ = false;
  std::optional<ConfigFileStamp> stamp_;
  QPointer<VaultDoctor> cli_;

  QTimer checkTimer_;  // the pending debounced check
  Running debounced_;
  Running saving_;
  quint64 checkGeneration_ = 0;
  quint64 loadGeneration_ = 0;
};

}  // namespace tavro::app
