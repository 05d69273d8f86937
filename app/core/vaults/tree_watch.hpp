// Follows what a vault holds: every folder beneath its root that tavro's
// scan reads, through inotify, so a document (or its sidecar) added,
// removed, renamed, rewritten or re-tagged anywhere in the vault, by anyone,
// is told at once.
//
//   TreeWatch tree;
//   tree.follow(root);                  // none: nothing is followed
//   connect(&tree, &TreeWatch::changed, ...);
//
// What counts is what the scan counts: folders but hidden ones and the
// manifests and staging folders (at any depth), documents (names not
// beginning with "."), sidecars and placeholders; the root's own files
// (vault.yaml and the names an editor saves it through, INDEX.md,
// AGENTS.md, README.md, vault.log) and tavro's temporary files (".tavro-…",
// such as the probe doctor leaves in the root) never do, so asking tavro
// about the vault never looks like a change of it. A folder made later is
// followed from then on. The root is resolved (a vault reached through a
// link is common) each time it is walked; no link beneath it is followed.
//
// The walk is made again when the root is replaced (moved away or deleted,
// and a folder put in its place), and when the system lost events: while
// the root is not there, its parent is followed for it to come back. What
// no event of the root tells (a link on its way re-pointed, a folder above
// it replaced, its file system mounted again) is found by lookAgain, which
// its owner calls on a clock. One inotify instance serves every watch of
// the process. When the system lets no more folders be followed (or a vault
// has more than kMostFolders), the watch follows what it could and says it
// is not whole, and why. On a file system whose changes made elsewhere this
// computer is never told of (a network share, FUSE), it is never whole:
// lookAgain then also looks at every followed folder for an entry added,
// removed or renamed there.
#pragma once

#include <sys/types.h>

#include <optional>

#include <QHash>
#include <QObject>
#include <QString>

namespace tavro::app {

class TreeWatch : public QObject {
  Q_OBJECT

 public:
  // The folders one vault may have followed.
  static constexpr int kMostFolders = 20000;

  // Why a vault is not wholly followed.
  enum class Gap {
    none,
    tooManyFolders,  // more than kMostFolders
    systemLimit,     // the system follows no more folders for this user
    unreadable,      // a folder (or, while the root is gone, its parent) cannot be followed
    elsewhere,       // the root is on a file system that tells nothing of changes made on another computer
  };

  // The system's inotify_add_watch, replaced by tests to run out of watches.
  using AddWatch = int (*)(int fd, const char* path, quint32 mask);
  static void setAddWatch(AddWatch addWatch);
  // The system's statfs f_type of a path (-1 when it cannot tell), replaced
  // by tests to play a network share.
  using FileSystemType = long (*)(const char* path);
  static void setFileSystemType(FileSystemType type);
  // The kind of file system whose changes made on another computer this
  // computer is not told of ("NFS", "SMB", "FUSE", …) for a statfs
  // f_type; none for one whose every change is told here.
  static std::optional<QString> elsewhereKind(long type);

  explicit TreeWatch(QObject* parent = nullptr);
  ~TreeWatch() override;

  // Follows the folders beneath `root` as they are now (walked once, each
  // entry looked at once), and those made later; the same root again
  // changes nothing; none stops following.
  void follow(const std::optional<QString>& root);
  const std::optional<QString>& root() const { return root_; }
  // Every folder of the vault is followed: no change can pass unseen.
  bool isWhole() const { return root_.has_value() && gap() == Gap::none; }
  // Why it is not; none while whole or following nothing.
  Gap gap() const { return !root_ ? Gap::none : elsewhere_ ? Gap::elsewhere : gap_; }
  // The folders followed now.
  qsizetype folders() const { return folders_.size(); }
  // Looks whether the root's path still leads to the folder walked, and
  // walks it anew if not; on a file system of elsewhere, also whether a
  // followed folder's entries changed (its modification time), telling the
  // change and following the folders made in it. Each folder is looked at
  // once: cheap beside the walk.
  void lookAgain();

 Q_SIGNALS:
  // Something the vault holds changed (once per event; callers settle bursts).
  void changed();
  // isWhole or gap changed.
  void wholeChanged();

 private:
  friend class InotifyHub;
  // An event of the hub on a folder this watch follows.
  void event(int wd, quint32 mask, const QString& name);
  // Follows `folder` and every folder beneath it; the first gap met, if any.
  Gap walk(const QString& folder);
  // Follows `folder` alone; why it could not.
  Gap add(const QString& folder);
  void release();
  // Follows the root from its path as given, resolved now; while no folder
  // is there, its parent, for one to come.
  Gap followRoot();
  // Follows the root anew, when one was asked for.
  void rewalk();
  // Once the events of this read are handed out (a burst may ask many times).
  void rewalkSoon();
  void setGap(Gap gap);

  // Looks at the followed folders' times on a file system of elsewhere.
  void lookAtFolders();
  // Records the modification time of a folder followed on such a file system.
  void stampFolder(const QString& folder);

  std::optional<QString> root_;  // as given
  QString top_;                  // the root resolved, as last walked
  dev_t topDevice_ = 0;          // and what it was then
  ino_t topInode_ = 0;
  std::optional<QString> elsewhere_;       // the root's file system, when one of elsewhere
  QHash<QString, qint64> folderTimes_;     // there: each followed folder's modification time (ns)
  QHash<int, QString> folders_;  // watch descriptor → folder
  int parentWd_ = -1;            // while the root is not there: its parent's watch
  Gap gap_ = Gap::none;
  bool rewalkDue_ = false;
};

}  // namespace tavro::app
