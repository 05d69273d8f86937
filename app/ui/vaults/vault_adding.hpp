// How vaults join the Vaults screen: "Import a vault…" asks for a vault.yaml
// or its folder and remembers it; "Create a vault…" presents the create-vault
// sheet over the screen's window. Both go through the platform services.
#pragma once

namespace tavro::app {

class PlatformServices;
class VaultsView;

// Gives `view` its importer and creator; `services` outlives the view.
void enableVaultAdding(VaultsView& view, PlatformServices& services);

}  // namespace tavro::app
