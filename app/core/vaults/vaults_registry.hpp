// The vaults the app knows: the entry with the empty path (tavro decides)
// followed by the remembered paths, newest first, each with its facts. The
// Vaults screen, the tray's vault switcher and the main window read this one
// registry (AppModel::vaults) and drive it:
//
//   registry.sync();            // the list from "recentVaults"; runs nothing
//   registry.refresh(false);    // asks tavro about every card not settled
//
// A refresh loads at most two cards at a time, begun in card order (the
// entry where tavro decides last: it most often names a vault another card
// holds, whose answers it then shares, see setQuestions); a newer
// refresh cancels the loads of the older one, which then adds no more. A path
// that leaves the list loses its facts and its editor at the next sync (they
// publish nothing more); a path that stays keeps the same objects, so views
// may hold on to them until cardsChanged.
//
// Every card tavro found, but the vault in use (which the app model follows,
// under whatever path a card names it), is followed on disk (VaultWatch): a change to its vault.yaml or to what it
// holds, made anywhere, asks tavro about it again, and its editor reads the
// file again where no unsaved edits would be lost. A card whose vault.yaml
// has a mistake keeps following that file, so it recovers as soon as the
// file reads again.
//
// Paths are compared as stored text, byte for byte.
#pragma once

#include <memory>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/configedit/config_editor_state.hpp"
#include "core/vaults/vault_cli.hpp"
#include "core/vaults/vault_facts.hpp"

namespace tavro::app {

class AppModel;
class Preferences;
class QuestionCache;
class VaultWatch;

class VaultsRegistry : public QObject {
  Q_OBJECT

 public:
  // The loads that run at once.
  static constexpr int kConcurrentLoads = 2;

  // Empty until the first sync. Reads the remembered paths from `prefs`;
  // every load and editor gets its runner from `factory`.
  explicit VaultsRegistry(Preferences& prefs, VaultCLIFactory factory = defaultVaultCLIFactory(),
                          QObject* parent = nullptr);
  ~VaultsRegistry() override;

  // One object per listed path, in list order (cardsChanged).
  const QList<VaultFacts*>& cards() const { return cards_; }
  // The same objects by path.
  const QHash<QString, VaultFacts*>& byPath() const { return byPath_; }
  // The card paths in order, without the empty path.
  QStringList rememberedPaths() const;

  // Every runner made from now on asks through `questions`, so the cards
  // (and the app model, which asks there too) share their answers, and a
  // question is asked again only once its vault changed; the watches tell
  // it what they see. None: each load asks for itself.
  void setQuestions(QuestionCache* questions);

  // Rebuilds the cards from the empty path, the vault in use when it is not
  // remembered (the preference "vaultPath") and the remembered paths (each
  // once), keeping the objects of paths still listed; publishes cards even
  // when nothing changed. Starts nothing.
  void sync();
  // Loads every card that is not settled, or every card with `force` (their
  // settled flag cleared first, every answer about them asked afresh; each
  // editor made here re-reads a file that changed on disk unless that would
  // lose unsaved edits). Returns at once. A card whose cancelled load
  // is still unwinding is loaded once that load has ended, if it is still
  // unsettled and this refresh is still the newest.
  void refresh(bool force);
  // Asks again about every card that was asked before, two at a time,
  // leaving its answers and its settled flag on show meanwhile; a card not
  // settled is loaded as refresh(false) would. For a screen coming on show:
  // what the watches saw change is asked again, and every answer about a
  // vault whose folders are not all followed.
  void recount();

  // The vault.yaml editing state of a path: the app model's configEditor
  // for its current vaultPath (plain text equality), else one editor per
  // path, made and loaded on the first call and kept until a sync no longer
  // lists the path.
  ConfigEditorState& editor(const QString& path, AppModel& model);
  // The editors made so far by path, the app model's own not among them.
  const QHash<QString, ConfigEditorState*>& editors() const { return editors_; }
  // A runner of its own for `path`, as every load and editor gets one.
  std::unique_ptr<VaultCLI> makeRunner(const QString& path) const { return factory_(path); }
  // A file written through `editor`, or read again after it changed on
  // disk, changes what its cards say, the name above all: every card whose
  // vault reads that file asks tavro again at once. The editors made here
  // are followed from the start.
  void followSaves(ConfigEditorState& editor);
  // The vault a window names by `path` (and whose vault.yaml tavro found at
  // `configPath`) is being counted again, after a command that may have
  // changed it: every card already asked about that vault, by its path or by
  // the vault.yaml it found, asks again. Cards never asked wait for their first
  // load, and so do cards whose load started after `since` (a
  // VaultFacts::readStamp taken when the counting began): it reads what the
  // counts read, and asking again would only repeat it.
  void vaultCounted(const QString& path, const std::optional<QString>& configPath, quint64 since);
  // `file` changed on disk: every editor holding it, the window's `shared`
  // one included, reads it again wherever no unsaved edits would be lost
  // (the cards reading it then ask tavro again, see followSaves). Returns
  // whether any editor started to read it.
  bool rereadChanged(const QString& file, ConfigEditorState& shared);
  // The shared vault choice was written: "Let tavro decide" may now resolve
  // to another vault, or to none, and asks again if it was asked before.
  void sharedChoiceChanged();
  // The app is changing the vault of this vault.yaml (none: no longer): its
  // cards wait for vaultCounted rather than ask at every change seen meanwhile.
  void setChanging(const std::optional<QString>& configFile) { changing_ = configFile; }
  // The vault.yaml of the vault the app model follows on disk itself (none:
  // no vault), and why not wholly: a card that found that vault has no watch
  // of its own, so one change is told once, and is asked about again when
  // the model counts it (vaultCounted).
  void setFollowedByModel(const std::optional<QString>& configFile, TreeWatch::Gap gap);

 Q_SIGNALS:
  void cardsChanged();

 private:
  struct Refresh;

  // Fills the refresh's free slots with the next pending cards.
  void fill(const std::shared_ptr<Refresh>& refresh);
  // Loads one card in a slot the refresh holds for it.
  void occupy(const std::shared_ptr<Refresh>& refresh, QPointer<VaultFacts> facts);
  void release(const std::shared_ptr<Refresh>& refresh);
  bool isNewest(const Refresh& refresh) const;
  // Loads `facts` again now, or once the load under way has ended.
  void reask(VaultFacts& facts);
  // reask for a card that was asked before; a card never asked is left alone.
  void reaskIfAsked(VaultFacts& facts);
  // reask for every card whose found vault reads `file`.
  void reaskReadersOf(const QString& file);
  // Starts a refresh of `pending`, marked stale first with `force`.
  void start(QList<QPointer<VaultFacts>> pending, bool force);
  // Follows the card's vault on disk, or stops, as its facts now say.
  void follow(VaultFacts& facts);
  void followAll();
  // The card's vault.yaml changed on disk.
  void cardFileChanged(VaultFacts& facts, const QString& file);

  Preferences& prefs_;
  VaultCLIFactory factory_;
  QList<VaultFacts*> cards_;            // children
  QHash<QString, VaultFacts*> byPath_;  // the same
  QHash<QString, ConfigEditorState*> editors_;  // children
  QHash<VaultFacts*, VaultWatch*> watches_;     // children, one per followed card
  quint64 generation_ = 0;
  std::shared_ptr<Refresh> refresh_;  // the last refresh that had work
  QPointer<QuestionCache> questions_;
  std::optional<QString> changing_;
  std::optional<QString> followedByModel_;
  TreeWatch::Gap modelGap_ = TreeWatch::Gap::none;
};

// The title of a vault wherever one is named (cards, breadcrumb, name
// heading, vault switcher): "Let tavro decide" for the empty path, the name
// tavro found (kept while its vault.yaml has a mistake), "Unavailable", else
// "asking tavro…" or "not asked yet". The Vaults screen's title rule.
QString vaultTitle(const VaultFacts& facts);
// The same rule over the three facts it reads.
QString vaultTitle(const QString& path, const std::optional<VaultProbe>& probe, bool probing);

}  // namespace tavro::app
