// The app's one way of running tavro. It knows where the program is (found
// once, kept until forgotten) and which vault the app works on, builds each
// argument list, and hands back a Run or a typed Reply.
//
// Adding a command line: declare one method below under "Command methods",
// define it in a .cpp of its own area, and build it on `json` (or on `execute`
// when the vault must not be passed). Mark it CommandKind::mutation when it
// can change the vault; put a static builder of its argument list beside it
// when the app shows the command line before running it. Free text a person
// typed goes after "--"; `json` then puts "--json" before it.
#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/cli/binary_resolver.hpp"
#include "core/cli/cli_error.hpp"
#include "core/cli/command.hpp"
#include "core/cli/envelope.hpp"
#include "core/cli/run.hpp"

namespace tavro::app {

enum class IncludeVault { no, yes };

class TavroCLI : public QObject {
  Q_OBJECT

 public:
  explicit TavroCLI(BinaryResolver resolver, std::optional<QString> vault = std::nullopt,
                    QObject* parent = nullptr);

  const std::optional<QString>& vault() const { return vault_; }
  // An empty text means no vault.
  void setVault(const std::optional<QString>& vault);

  // The program, searched for on first use and kept until forgetBinary.
  CLIResult<ResolvedBinary> binary();
  void forgetBinary();

  // Runs the program with "--vault" and the vault first (when includeVault
  // and a vault is set), then the arguments.
  std::shared_ptr<Run> run(QStringList arguments, double timeoutSeconds, CommandKind kind,
                           IncludeVault includeVault, Detached detached);

  // run() with "--json" added (before the first "--", else last), the vault
  // included, and the answer decoded into an envelope of T.
  template <Record T>
  Reply<CLIResult<Envelope<T>>> json(QStringList arguments, double timeoutSeconds,
                                     CommandKind kind);

  // Starts `executable` with exactly these arguments: no vault, no "--json".
  std::shared_ptr<Run> execute(const QString& executable, QStringList arguments,
                               double timeoutSeconds, CommandKind kind, Detached detached);

  // Tells tavro which vault the app now uses (`use V`, or `use --clear`), so
  // a shell follows the app. Every failure is ignored; the run only says when
  // it is over.
  std::shared_ptr<Run> shareVaultChoice(const std::optional<QString>& vault);
  // The vault saved by `use`, or nothing (also when anything failed).
  Reply<std::optional<QString>> sharedVault();

  // The command line a json() run of these arguments would use, for showing;
  // the last collapsingPaths arguments (4 or more) show as "‹N paths›".
  QString previewCommand(const QStringList& arguments, qsizetype collapsingPaths) const;
  static QString displayCommand(const QStringList& arguments, qsizetype collapsingPaths) {
    return tavro::app::displayCommand(arguments, collapsingPaths);
  }

  // Runs marked CommandKind::mutation that have not ended yet.
  int mutationsInFlight() const { return mutationsInFlight_; }

  // --- Command methods ------------------------------------------------------

  // The first non-empty line of `tavro --version`, trimmed.
  Reply<CLIResult<QString>> version();

 Q_SIGNALS:
  void mutationsInFlightChanged(int count);

 private:
  QStringList vaultArguments() const;

  BinaryResolver resolver_;
  std::optional<ResolvedBinary> cached_;
  std::optional<QString> vault_;
  int mutationsInFlight_ = 0;
};

template <Record T>
Reply<CLIResult<Envelope<T>>> TavroCLI::json(QStringList arguments, double timeoutSeconds,
                                             CommandKind kind) {
  return Reply<CLIResult<Envelope<T>>>(
      run(withJsonFlag(std::move(arguments)), timeoutSeconds, kind, IncludeVault::yes,
          Detached::no),
      [](const Run::Result& result) -> CLIResult<Envelope<T>> {
        if (!result) return std::unexpected(result.error());
        return decode<T>(*result);
      });
}

}  // namespace tavro::app
