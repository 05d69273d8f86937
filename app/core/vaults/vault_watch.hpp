// Follows one vault on disk: its vault.yaml, saved in place or written aside
// and renamed over it, its manifests folder, where every filing, move and
// repair made from anywhere leaves a manifest, and what it holds (every
// folder of documents, see TreeWatch), so a document deleted or moved by
// hand is seen too.
//
//   watch.follow(configFile, root);   // none for what is not known
//   connect(&watch, &VaultWatch::configChanged, ...);     // read the file again
//   connect(&watch, &VaultWatch::documentsChanged, ...);  // count again
//
// The folder holding vault.yaml is followed too, since a file renamed over
// it ends the watch on the old one; a change there counts only when the
// file's stamp (device, inode, size, time) differs from the last one seen,
// so the probe files tavro leaves in the root are no change. Until the
// manifests folder exists the root is followed for it. Each signal comes
// once, a moment after the last change of a burst; a burst that goes on
// (a long filing in a terminal) is told every few seconds meanwhile.
//
// What no event tells is looked at on a clock (lookInterval): a folder put
// in place of the root or of the one holding vault.yaml (a restore, a sync
// tool making the folder again), a link on the way re-pointed, a file
// system mounted again. The file and folders followed are then followed
// anew, and the file's stamp compared; TreeWatch::lookAgain does the same
// for the documents.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/vaults/tree_watch.hpp"

class QFileSystemWatcher;
class QTimer;

namespace tavro::app {

class QuestionCache;

class VaultWatch : public QObject {
  Q_OBJECT

 public:
  explicit VaultWatch(QObject* parent = nullptr);
  ~VaultWatch() override;

  // Follows this vault.yaml and this root (none: not followed); the same
  // pair again changes nothing, and no signal is sent for the switch.
  void follow(const std::optional<QString>& configFile, const std::optional<QString>& root);
  const std::optional<QString>& configFile() const { return configFile_; }
  const std::optional<QString>& root() const { return root_; }
  // Every folder of the vault's documents is followed: no change of what it
  // holds passes unseen.
  bool followsDocuments() const;
  // Why not; none while they are, or while no vault.yaml is followed.
  TreeWatch::Gap gap() const;
  // Tells `questions` which vault is followed through and through, and
  // what changed in it, as this watch sees it.
  void setQuestions(QuestionCache* questions);

  // The pause after the last change of a burst, for every watch (tests
  // shorten it).
  static std::chrono::milliseconds settleDelay();
  static void setSettleDelay(std::chrono::milliseconds delay);
  // The longest a burst goes on before it is told.
  static constexpr std::chrono::milliseconds kLongestBurst{3000};
  // How often what no event tells is looked at, for every watch (tests
  // shorten it).
  static std::chrono::milliseconds lookInterval();
  static void setLookInterval(std::chrono::milliseconds interval);

 Q_SIGNALS:
  // The vault.yaml's bytes may differ from those last seen (or it came or went).
  void configChanged();
  // A manifest was written, or the manifests folder was made.
  void documentsChanged();
  // gap changed.
  void gapChanged();

 private:
  struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stampOf(const std::optional<QString>& file);

  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> identityOf(const QString& path);

  QString manifests() const;
  // Watches what exists now of what is followed, and nothing else; a path
  // that names another file or folder than when it was watched is watched
  // anew.
  void rewatch();
  // What no event may tell: the paths watched anew where they name another
  // file or folder, and vault.yaml's stamp compared.
  void lookAgain();
  void somethingChanged(const QString& path);
  // The documents may have changed: told once the burst settles.
  void documentsMoved();
  // Tells questions_ what is followed now.
  void reportFollowing();

  QFileSystemWatcher* watcher_;
  TreeWatch* tree_;
  QTimer* configBurst_;
  QTimer* look_;
  QHash<QString, Identity> watched_;  // each path watched, and what it named then
  QTimer* documentsBurst_;
  QElapsedTimer burstBegan_;
  QPointer<QuestionCache> questions_;
  std::optional<QString> reported_;  // the vault.yaml told followed through and through
  TreeWatch::Gap reportedGap_ = TreeWatch::Gap::none;
  std::optional<QString> configFile_;
  std::optional<QString> root_;
  Stamp configStamp_;
  bool manifestsSeen_ = false;
};

}  // namespace tavro::app
