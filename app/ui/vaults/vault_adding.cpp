/*
 * Hands the view two closures, one that runs the import dialog and one that opens the create
 * sheet. Both capture the model and the services by reference, so these must still exist whenever
 * a closure runs.
 */
#include "ui/vaults/vault_adding.hpp"

#include "core/shell/app_model.hpp"
#include "ui/platform/platform_services.hpp"
#include "ui/vaults/create_vault_sheet.hpp"
#include "ui/vaults/vault_import.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app {

void enableVaultAdding(VaultsView& view, PlatformServices& services) {
  AppModel& model = view.model();
  view.setImporter([&model, &services](QWidget* parent,
                                       std::function<void(const QString&)> imported) {
    if (const std::optional<QString> path =
            VaultImport::choose(services.dialogs(), model.prefs(), parent->window())) {
      // A cancelled choice yields no path, and `imported` is then not called.
      imported(*path);
    }
  });
  view.setCreator([&model, &services](QWidget* parent, std::function<void()> done) {
    auto* sheet = new CreateVaultSheet(model, services, std::move(done), parent->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->present();
  });
}

}  // namespace tavro::app
