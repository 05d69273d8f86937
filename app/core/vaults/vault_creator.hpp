// The model behind the create-vault sheet: what the person chose (folder,
// display name, demo switch), the exact `tavro init` line a run starts, one
// run of it, and then the app-wide classification defaults carried into the
// new vault.yaml through a checked editing state. Everything a run learns
// ends in one published Outcome.
//
//   creator.adoptFolder(u"/home/ada/Taxes"_s);   // name "Taxes"
//   creator.command();  // tavro init --root /home/ada/Taxes --name Taxes --json
//   creator.create(model, ClassifyDefaults::load(model.prefs()));
//
// A run, once started, goes on to its end whoever still looks: a new vault is
// remembered, listed, given the defaults and asked about again. The sheet
// hands its creator to dismiss() when it goes; the creator then ends itself
// when idle.
//
// The defaults land in the new vault's file and nowhere else. The editing
// state the registry hands out for the new folder is used unless it is the
// window's shared one, or one made earlier that holds a load error, another
// file or unsaved edits: a fresh editor loaded for the new folder takes its
// place. After a save, every other editor that holds the file without
// unsaved edits reads it again.
#pragma once

#include <functional>
#include <optional>

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/cli/cli_error.hpp"
#include "core/cli/doctor_payload.hpp"
#include "core/classify/classify_defaults.hpp"

namespace tavro::app {

class AppModel;
class ConfigEditorState;

class VaultCreator : public QObject {
  Q_OBJECT

 public:
  // What became of the classification defaults.
  struct DefaultsOutcome {
    enum class Kind {
      written,        // spliced in and saved; text: the preview of what was applied
      failed,         // nothing saved; text: the reason
      nothingStored,  // no defaults set, or init failed: nothing attempted
    };
    Kind kind = Kind::nothingStored;
    QString text;

    static DefaultsOutcome written(QString preview) { return {Kind::written, std::move(preview)}; }
    static DefaultsOutcome failed(QString reason) { return {Kind::failed, std::move(reason)}; }
    static DefaultsOutcome nothingStored() { return {}; }
    bool operator==(const DefaultsOutcome&) const = default;
  };

  // What one run found out.
  struct Outcome {
    // The payload of init, also when it reports `existing`; none when the
    // run failed.
    std::optional<InitPayload> created;
    // The failure's description when the run itself failed.
    std::optional<QString> initFailure;
    // The run failed because it was stopped (time limit or cancel), so the
    // folder may hold part of what init writes.
    bool initStopped = false;
    // The envelope's warnings, in order; empty when the run failed.
    QStringList warnings;
    DefaultsOutcome defaults;
  };

  // The longest each of the two waits of the defaults step lasts.
  static constexpr double kSettleSeconds = 30;

  explicit VaultCreator(QObject* parent = nullptr);

  // --- Published fields (each with its signal, emitted on a change) -----------

  // The folder the vault is made in; empty until one is chosen.
  const QString& root() const { return root_; }
  // The display name as typed.
  const QString& name() const { return name_; }
  void setName(const QString& name);
  bool demo() const { return demo_; }
  void setDemo(bool demo);
  // From the start of a run until its outcome is published and the
  // registry's refresh has started.
  bool running() const { return running_; }
  // The last run's result; never cleared.
  const std::optional<Outcome>& outcome() const { return outcome_; }

  // --- Operations ------------------------------------------------------------------

  // The root becomes `path` and the name its last path component (a
  // trailing "/" ignored), replacing whatever was typed.
  void adoptFolder(const QString& path);
  // The command line a run starts, quoted as a shell reads it:
  // "tavro init --root R [--name N] [--demo] --json".
  QString command() const;
  // One run: init with the root, name and demo read now, then (for a new
  // vault) remember, sync, the defaults, the outcome, a forced refresh.
  // Returns at once; nothing when the root is empty or a run is under way.
  void create(AppModel& model, const ClassifyDefaults& defaults);
  // The creator ends itself now when idle, else when its run is over.
  void dismiss();

  // How long each wait of the defaults step lasts (kSettleSeconds; tests
  // shorten it).
  void setSettleSeconds(double seconds) { settleSeconds_ = seconds; }
  // The text shown for a failed run.
  static QString describe(const TavroCLIError& error) { return error.description(); }

 Q_SIGNALS:
  void rootChanged();
  void nameChanged();
  void demoChanged();
  void runningChanged();
  void outcomeChanged();

 private:
  using DefaultsDone = std::function<void(DefaultsOutcome)>;

  void applyDefaults(const ClassifyDefaults& defaults, const QString& root,
                     const QString& vaultFile, AppModel& model, DefaultsDone done);
  // The editor the defaults go through (see the head of this file).
  ConfigEditorState& editorFor(const QString& root, const QString& vaultFile, AppModel& model);
  void splice(ConfigEditorState& editor, const ClassifyDefaults& defaults,
              const QString& vaultFile, AppModel& model, DefaultsDone done);
  // Every other editor holding `vaultFile` without unsaved edits reads it again.
  void reloadOthers(const ConfigEditorState& used, const QString& vaultFile, AppModel& model);
  // Polls `condition` every 40 ms until it holds (true) or `seconds` have
  // passed (false); tested once before the deadline, so a condition that
  // holds answers true at once.
  void settle(std::function<bool()> condition, double seconds, std::function<void(bool)> done);
  void settle(std::function<bool()> condition, QDeadlineTimer deadline,
              std::function<void(bool)> done);
  void publish(Outcome outcome);
  void setRunning(bool running);
  void ended();

  QString root_;
  QString name_;
  bool demo_ = false;
  bool running_ = false;
  std::optional<Outcome> outcome_;
  double settleSeconds_ = kSettleSeconds;
  bool dismissed_ = false;
};

}  // namespace tavro::app
