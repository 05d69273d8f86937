/*
 * Maps a tab to a newly built widget, made without a parent so that the caller can take it over.
 * The screens get the model directly, and those that need choosers or the desktop also get the
 * dialogs, the services or a file revealer.
 */
#include "ui/shell/main_screens.hpp"

#include <QVBoxLayout>

#include "ui/design/fonts.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/proposal_review_view.hpp"
#include "ui/review/triage_view.hpp"
#include "ui/platform/file_revealer.hpp"
#include "ui/vaults/lint_view.hpp"
#include "ui/vaults/vault_adding.hpp"
#include "ui/vaults/vault_detail.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app {

namespace {

// A screen not built yet: its name, quietly, on the paper.
class PlaceholderScreen : public QWidget {
 public:
  explicit PlaceholderScreen(MainTab tab) {
    setObjectName(QStringLiteral("placeholder-") + rawValue(tab));
    auto* name = new WrapText(rawValue(tab), TavroFonts::sansFont(17, QFont::DemiBold), &TavroPalette::ink3);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->addWidget(name);
    // Takes the height left over, so the name stays at the top.
    column->addStretch(1);
  }
};

}  // namespace

QWidget* makeMainScreen(MainTab tab, AppModel& model, PlatformServices& services) {
  // Each case returns its screen once it exists; the Vaults screen reads
  // model.vaults().
  switch (tab) {
    case MainTab::lint:
      return new LintView(model);
    case MainTab::vaults: {
      // The view is built from the model alone; the two calls below connect it to the services
      // before it is handed out.
      auto* view = new VaultsView(model);
      enableVaultAdding(*view, services);
      enableVaultPages(*view, services);
      return view;
    }
    case MainTab::review:
      return new ProposalReviewView(model, services.dialogs(), desktopFileRevealer());
    case MainTab::triage:
      return new TriageView(model, desktopFileRevealer());
  }
  // Reached only by a tab without a case above.
  return new PlaceholderScreen(tab);
}

}  // namespace tavro::app
