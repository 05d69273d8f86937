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
// followed from then on. Links are never followed.
//
// One inotify instance serves every watch of the process. When the system
// lets no more folders be followed (or a vault has more than
// kMostFolders), the watch follows what it could and says it is not whole.
#pragma once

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

  explicit TreeWatch(QObject* parent = nullptr);
  ~TreeWatch() override;

  // Follows the folders beneath `root` as they are now (walked once, each
  // entry looked at once), and those made later; the same root again
  // changes nothing; none stops following.
  void follow(const std::optional<QString>& root);
  const std::optional<QString>& root() const { return root_; }
  // Every folder of the vault is followed: no change can pass unseen.
  bool isWhole() const { return root_.has_value() && whole_; }
  // The folders followed now.
  qsizetype folders() const { return folders_.size(); }

 Q_SIGNALS:
  // Something the vault holds changed (once per event; callers settle bursts).
  void changed();
  // isWhole changed.
  void wholeChanged();

 private:
  friend class InotifyHub;
  // An event of the hub on a folder this watch follows.
  void event(int wd, quint32 mask, const QString& name);
  // Follows `folder` and every folder beneath it; false when one of them
  // could not be followed.
  bool walk(const QString& folder);
  bool add(const QString& folder);
  void release();
  void setWhole(bool whole);

  std::optional<QString> root_;
  QHash<int, QString> folders_;  // watch descriptor → folder
  bool whole_ = true;
};

}  // namespace tavro::app
