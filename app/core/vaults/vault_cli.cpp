/*
 * Builds the runners that ask tavro about one vault, each holding a TavroCLI as its child, and the
 * factory that makes a new runner per call.
 */
#include "core/vaults/vault_cli.hpp"

#include <QProcessEnvironment>

namespace tavro::app {

TavroVaultCLI::TavroVaultCLI(BinaryResolver resolver, const QString& path)
    : cli_(new TavroCLI(std::move(resolver),
                        path.isEmpty() ? std::nullopt : std::optional<QString>(path), this)) {}

VaultCLIFactory defaultVaultCLIFactory(IsExecutable isExecutable) {
  return [isExecutable = std::move(isExecutable)](const QString& path) -> std::unique_ptr<VaultCLI> {
    // `isExecutable` is copied into each resolver, not moved, so the factory can be called again.
    return std::make_unique<TavroVaultCLI>(
        BinaryResolver{QProcessEnvironment::systemEnvironment(), isExecutable, defaultBundledPath()}, path);
  };
}

}  // namespace tavro::app
