// The Vaults tab of the main window: every vault the app knows as a card, in
// the order of the app model's VaultsRegistry, filled in as tavro answers.
//
//   Vaults                                        breadcrumb (34 high)
//   ============================================  strong rule
//   3 vaults on this computer  Each vault is a folder with its own vault.yaml, …  [Refresh] [Import a vault…] [Create a vault…]
//   [card] [card] [card]                          the grid: columns of at least
//   [card] [add card]                             300, cards 188 high
//   | Where a card's figures come from …          the ruled note
//
// Opening a card (a click anywhere on it) shows that vault's page under the
// breadcrumb "Vaults / <title>"; the "Vaults" link goes back to the index.
//
// Each time it is shown the screen syncs the registry and asks tavro about
// every card not yet settled; "Refresh" asks about every card again. When
// the window's vault changes it syncs again, which runs nothing, and the
// accent outline moves to the new vault's card.
//
// Seams for the issues that build on it: import and creation (setImporter,
// setCreator; their buttons stay disabled until set) and the vault page
// (setPageMaker; an empty page until set).
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/shell/app_model.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/vaults/vault_card.hpp"
#include "ui/vaults/vaults_grid.hpp"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tavro::app {

class MiddleElidedText;
class RuledNote;
class TavroButton;
class WrapText;

class VaultsView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int cardMinWidth = VaultsGrid::kMinColumn;
  static constexpr int cardHeight = VaultCard::kHeight;

  // Lets a person pick a vault.yaml or its folder and remembers it; calls
  // `imported` with the path once remembered, never when cancelled.
  using Importer = std::function<void(QWidget* parent, std::function<void(const QString& path)> imported)>;
  // Presents the create sheet; calls `done` when it goes away, however.
  using Creator = std::function<void(QWidget* parent, std::function<void()> done)>;
  // The page of one vault, made each time a card is opened. It reads
  // view.showFile() and may setShowFile(), and calls view.back().
  using PageMaker = std::function<QWidget*(VaultFacts& facts, VaultsView& view)>;

  explicit VaultsView(AppModel& model, QWidget* parent = nullptr);

  AppModel& model() const { return model_; }
  VaultsRegistry& registry() const { return model_.vaults(); }

  // The path whose page is shown; none: the index. Kept when its path leaves
  // the registry: the index shows, under "Vaults / " and an empty title.
  const std::optional<QString>& opened() const { return opened_; }
  // Shows the page of `path`, with its file pane.
  void open(const QString& path);
  void back();
  // The title of the opened vault while the registry lists it, else empty.
  QString openedLabel() const;
  // Whether the vault page shows its file pane: true at every open, and
  // changed only by the page.
  bool showFile() const { return showFile_; }
  void setShowFile(bool show) { showFile_ = show; }
  // While the create sheet is up.
  bool creating() const { return creating_; }

  // The import action: the importer's choice is synced and asked at once.
  void importVault();
  // Presents the create sheet (creating until it is done).
  void create();

  void setImporter(Importer importer);
  void setCreator(Creator creator);
  void setPageMaker(PageMaker maker);

  // --- Parts, as shown ----------------------------------------------------------------

  const QList<VaultCard*>& cards() const { return cards_; }
  AddVaultCard* addCard() const { return addCard_; }
  WrapText* countView() const { return count_; }
  TavroButton* refreshButton() const { return refresh_; }
  TavroButton* importButton() const { return import_; }
  TavroButton* createButton() const { return create_; }
  // The breadcrumb: "Vaults" as text on the index; the link, "/" and the
  // title over a page.
  WrapText* crumbText() const { return crumbText_; }
  TavroButton* crumbLink() const { return crumbLink_; }
  MiddleElidedText* crumbTitle() const { return crumbTitle_; }
  // The vault page on show, if any.
  QWidget* page() const { return page_; }
  QScrollArea* index() const { return index_; }

 Q_SIGNALS:
  void openedChanged();
  void creatingChanged(bool creating);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The cards again from the registry, keeping each listed vault's card.
  void relist();
  void markActive();
  // The heading: how many vaults the cards name (vaultsNamed).
  void showCount();
  void showCrumb();
  // The index or the page, as `opened` says.
  void showSurface();
  void applyDensity();
  void setCreating(bool creating);
  void enableAdding();
  QWidget* makeIndex();

  AppModel& model_;
  std::optional<QString> opened_;
  bool showFile_ = true;
  bool creating_ = false;
  Importer importer_;
  Creator creator_;
  PageMaker pageMaker_;

  WrapText* crumbText_;
  TavroButton* crumbLink_;
  WrapText* crumbSlash_;
  MiddleElidedText* crumbTitle_;
  QStackedWidget* surface_;
  QScrollArea* index_;
  QVBoxLayout* indexColumn_ = nullptr;
  WrapText* count_ = nullptr;
  TavroButton* refresh_ = nullptr;
  TavroButton* import_ = nullptr;
  TavroButton* create_ = nullptr;
  QWidget* gridHolder_ = nullptr;
  VaultsGrid* grid_ = nullptr;
  AddVaultCard* addCard_ = nullptr;
  QList<VaultCard*> cards_;
  QPointer<QWidget> page_;
  QPointer<VaultFacts> pageFacts_;
  QMetaObject::Connection titleWatch_[2];
};

}  // namespace tavro::app
