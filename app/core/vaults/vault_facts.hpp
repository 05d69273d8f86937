// What tavro says about one vault path: the doctor report, which vault.yaml
// and name the path resolves to, how many documents it holds, its lint and its
// doctype catalog. A load asks four questions in a row through a runner of
// its own (the doctor's report also names the vault) and publishes every
// answer as it arrives. A remembered path is counted first:
//
//   probing true, documents, doctor, probe, lint, catalog, catalogRefusal,
//   settled true, probing false
//
// The entry where tavro decides first asks the doctor which vault that is;
// when another card holds that same vault, the runners share its answers
// (QuestionCache), so its count, lint and catalog are asked only once:
//
//   probing true, doctor, probe, documents, lint, catalog, catalogRefusal,
//   settled true, probing false
//
// Each published field has its own change signal, emitted after every
// assignment (also of an equal value), so observers see that order. Failures
// become facts, never alerts: a failed doctor or identity ends the load with
// `probe` missing and empties the counts held (and the report, when the
// doctor itself failed), since they were another resolution's; a failed
// count, lint or catalog leaves that field empty and the load goes on. A new load overwrites the fields one at a time; a field it
// does not reach keeps its old value.
//
// A cancelled load publishes the answer in hand where the order allows and
// ends unsettled, so any later refresh asks again.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "core/cli/doctor_payload.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/cli/move_resolve_payload.hpp"
#include "core/vaults/vault_cli.hpp"
#include "core/vaults/vault_file_mistake.hpp"
#include "core/vaults/tree_watch.hpp"
#include "core/vaults/vault_file_mistake.hpp"

namespace tavro::app {

// The outcome of asking tavro about one vault path.
struct VaultProbe {
  enum class Kind { found, missing };

  Kind kind = Kind::missing;
  // found; missing because its vault.yaml has a mistake: what was found
  // before, when it was that same file
  VaultIdentity identity;
  QString reason;  // missing: one sentence
  // missing because its vault.yaml has a mistake, as tavro's answer names it
  std::optional<VaultFileMistake> mistake;

  static VaultProbe found(VaultIdentity identity) { return {Kind::found, std::move(identity), {}, {}}; }
  static VaultProbe missing(QString reason, std::optional<VaultFileMistake> mistake = std::nullopt) {
    return {Kind::missing, {}, std::move(reason), std::move(mistake)};
  }
  bool isFound() const { return kind == Kind::found; }

  bool operator==(const VaultProbe&) const = default;
};

// One running load, as its starter holds it. `ended` is emitted exactly once,
// from the event loop, when the load is over: finished, stopped after a
// cancel, or dropped with its facts.
class VaultFactsLoad : public QObject {
  Q_OBJECT

 public:
  explicit VaultFactsLoad(std::unique_ptr<VaultCLI> cli) : cli_(std::move(cli)) {}

  // Stops the run in hand; the load then ends at its next check.
  void cancel();
  bool isCancelled() const { return cancelled_; }
  bool isOver() const { return over_; }

 Q_SIGNALS:
  void ended();

 private:
  friend class VaultFacts;
  void finish();

  std::unique_ptr<VaultCLI> cli_;
  std::function<void()> stop_;  // cancels the run in hand
  bool cancelled_ = false;
  bool over_ = false;
};

class VaultFacts : public QObject {
  Q_OBJECT

 public:
  // `path` as remembered: a vault.yaml, a folder, or empty (tavro decides).
  // Each load gets its runner from `factory`.
  VaultFacts(QString path, VaultCLIFactory factory, QObject* parent = nullptr);
  // A running load is stopped; nothing more is published.
  ~VaultFacts() override;

  // --- Published fields (each with its signal) -------------------------------

  const QString& path() const { return path_; }
  // None until first answered.
  const std::optional<VaultProbe>& probe() const { return probe_; }
  // The last doctor report received.
  const std::optional<DoctorPayload>& doctor() const { return doctor_; }
  // The documents find matches in the whole vault; none when that find failed.
  std::optional<qint64> documents() const { return documents_; }
  // None when lint failed.
  const std::optional<LintPayload>& lint() const { return lint_; }
  // None when doctypes failed.
  const std::optional<DoctypeCatalogPayload>& catalog() const { return catalog_; }
  // Why doctypes failed, one sentence; none after it succeeded.
  const std::optional<QString>& catalogRefusal() const { return catalogRefusal_; }
  // The mistake in vault.yaml that refusal names, when it names one
  // (published with catalogRefusal).
  const std::optional<VaultFileMistake>& catalogMistake() const { return catalogMistake_; }
  // A load is running for this path.
  bool probing() const { return probing_; }
  // Why not every folder of the vault is followed on disk, so a change made
  // elsewhere may pass unseen until the vault is asked about again.
  TreeWatch::Gap followGap() const { return followGap_; }
  void setFollowGap(TreeWatch::Gap gap);
  // The last load ran to its end, with answers or a reported failure.
  bool settled() const { return settled_; }
  // When the last load started, on a clock shared by every path: a load
  // stamped after readStamp() was taken read what was on disk by then.
  quint64 loadStamp() const { return loadStamp_; }
  static quint64 readStamp() { return clock_; }

  // --- Operations ----------------------------------------------------------------

  // Starts a load and returns its handle, or returns none at once and changes
  // nothing: when settled (unless `force`), while a load for this path is
  // still running or unwinding, or once dropped.
  std::shared_ptr<VaultFactsLoad> load(bool force);
  // Publishes settled = false; the earlier answers stay on show.
  void markStale();
  // Stops the running load (its handle ends soon after) and publishes nothing
  // from now on; for a path that left the registry's list.
  void drop();
  bool isDropped() const { return dropped_; }

  // The command line shown for one question about this path, the path quoted
  // as a shell reads it: "tavro --vault '/tmp/My Vault' lint --json", or
  // "tavro lint --json" for the empty path.
  QString command(const QString& subcommand) const;
  // Whether the found vault's vault.yaml holds a top-level `name` of its own;
  // false until found and when the file cannot be read. Follows edits on
  // disk: each read costs a stat, and the file is parsed only when its
  // stamp changed.
  bool nameIsAuthored() const;

 Q_SIGNALS:
  void probeChanged();
  void doctorChanged();
  void documentsChanged();
  void lintChanged();
  void catalogChanged();
  void catalogRefusalChanged();
  void probingChanged();
  void settledChanged();
  void followGapChanged();

 private:
  using LoadPtr = std::shared_ptr<VaultFactsLoad>;

  // Runs `reply` as the load's run in hand and hands its answer to `then`,
  // unless the load is no longer this object's current one.
  template <class R, class F>
  void ask(const LoadPtr& load, const Reply<R>& reply, F then);
  void askDoctor(const LoadPtr& load);
  void askCount(const LoadPtr& load);
  void askLint(const LoadPtr& load);
  void askCatalog(const LoadPtr& load);
  // A failed doctor or identity: missing and settled, unless cancelled.
  void failProbe(const LoadPtr& load, const TavroCLIError& error);
  void end(const LoadPtr& load);
  // Stops the current load and ends its handle from the event loop.
  void abandon();

  // Assigns and always signals: observers are told of every assignment.
  template <class T>
  void publish(T& field, T value, void (VaultFacts::*changed)());

  QString path_;
  VaultCLIFactory factory_;
  std::optional<VaultProbe> probe_;
  std::optional<DoctorPayload> doctor_;
  std::optional<qint64> documents_;
  std::optional<LintPayload> lint_;
  std::optional<DoctypeCatalogPayload> catalog_;
  std::optional<QString> catalogRefusal_;
  std::optional<VaultFileMistake> catalogMistake_;
  bool probing_ = false;
  TreeWatch::Gap followGap_ = TreeWatch::Gap::none;
  bool settled_ = false;
  bool dropped_ = false;
  quint64 loadStamp_ = 0;
  static inline quint64 clock_ = 0;
  LoadPtr current_;

  // nameIsAuthored's last answer and the file stamp it was read at.
  struct NameCache {
    QString file;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    qint64 mtimeSeconds = 0;
    qint64 mtimeNanoseconds = 0;
    bool authored = false;
  };
  mutable std::optional<NameCache> nameCache_;
};

}  // namespace tavro::app
