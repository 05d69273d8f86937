// The app's one model: what every window shows, and the start-up that fills
// it. For now it locates tavro, asks its version and judges it; the vault,
// the dashboard and the actions join it later.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/cli/binary_resolver.hpp"
#include "core/cli/run.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/cli/version_check.hpp"

namespace tavro::app {

class AppModel : public QObject {
  Q_OBJECT

 public:
  // Runs tavro as the process environment and the app's own folder find it.
  explicit AppModel(QObject* parent = nullptr);
  // Runs tavro as `resolver` finds it (tests).
  explicit AppModel(BinaryResolver resolver, QObject* parent = nullptr);

  TavroCLI& cli() { return *cli_; }

  // Where tavro was found, by the last start that got that far.
  const std::optional<ResolvedBinary>& binary() const { return binary_; }
  // What `tavro --version` answered, and how it compares with this app.
  const std::optional<QString>& cliVersion() const { return cliVersion_; }
  const VersionSkew& skew() const { return skew_; }
  // Why the last start failed (its error's description), and the failed
  // search when tavro was not found; both cleared by a start that succeeds.
  const std::optional<QString>& startupProblem() const { return startupProblem_; }
  const std::optional<BinaryNotFound>& startupSearch() const { return startupSearch_; }

  // Locates tavro, runs `tavro --version` and judges the answer; never fails
  // (failures land in startupProblem). Every start has a generation number
  // and only the latest applies its results, so a late answer never
  // overwrites a newer one. Returns the generation.
  quint64 start();
  // Cancels the start of that generation if it still runs; nothing changes
  // and nothing is reported (its window went away).
  void cancelStart(quint64 generation);
  // Cancels every start still running (the app is quitting).
  void cancelAll();
  // Starts whose version run has not ended yet.
  int startsRunning() const { return int(running_.size()); }

 Q_SIGNALS:
  // Any of the fields above changed.
  void changed();
  // The start of `generation` ended (applied, outdated or cancelled).
  void startEnded(quint64 generation);

 private:
  void fail(const TavroCLIError& error);

  std::unique_ptr<TavroCLI> cli_;
  std::optional<ResolvedBinary> binary_;
  std::optional<QString> cliVersion_;
  VersionSkew skew_;
  std::optional<QString> startupProblem_;
  std::optional<BinaryNotFound> startupSearch_;
  quint64 generation_ = 0;
  QHash<quint64, Reply<CLIResult<QString>>> running_;
};

}  // namespace tavro::app
