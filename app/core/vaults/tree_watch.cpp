#include "core/vaults/tree_watch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>

namespace tavro::app {

namespace {

// Names tavro's scan never reads as a folder of documents, at any depth.
constexpr QStringView kManifests = u"manifests";
constexpr QStringView kStaging = u"_To-Delete-After-Verification";

constexpr quint32 kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                            IN_DELETE_SELF | IN_MOVE_SELF;

TreeWatch::AddWatch addWatch = ::inotify_add_watch;

long systemFileSystemType(const char* path) {
  struct statfs st {};
  return ::statfs(path, &st) == 0 ? long(st.f_type) : -1;
}

TreeWatch::FileSystemType fileSystemType = systemFileSystemType;

// The file systems whose changes made on another computer (a server, a
// second client, the host of a virtual machine) raise no inotify event
// here, by their statfs magic numbers (linux/magic.h and the file systems'
// own headers).
struct ElsewhereKind {
  quint32 magic;
  QStringView kind;
};
constexpr ElsewhereKind kElsewhere[] = {
    {0x6969, u"NFS"},           {0x517B, u"SMB"},        {0xFF534D42, u"SMB"},   {0xFE534D42, u"SMB"},
    {0x65735546, u"FUSE"},      {0x01021997, u"9P"},     {0x5346414F, u"AFS"},   {0x6B414653, u"AFS"},
    {0x00C36400, u"Ceph"},      {0x73757245, u"Coda"},   {0x564C, u"NCP"},       {0x01161970, u"GFS2"},
    {0x7461636F, u"OCFS2"},     {0x0BD00BD0, u"Lustre"}, {0x786F4256, u"VirtualBox shared folder"},
};

struct stat statOf(const QString& path, bool* there) {
  struct stat st {};
  *there = ::stat(QFile::encodeName(path).constData(), &st) == 0;
  return st;
}

qint64 modifiedNs(const struct stat& st) { return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

bool isFollowedFolder(const QString& name) {
  return !name.startsWith(u'.') && name != kManifests && name != kStaging;
}

// Whether an entry named `name` of a followed folder is one the scan reads.
bool counts(const QString& name, bool inRoot) {
  if (name.startsWith(u".tavro-")) return false;
  if (name.startsWith(u'.')) return name.endsWith(u".meta.yaml") || name.endsWith(u".icloud");
  if (!inRoot) return true;
  // The vault's own files, and the names an editor saves vault.yaml through.
  return !(name.startsWith(u"vault.yaml") || name == u"INDEX.md" || name == u"AGENTS.md" || name == u"README.md" ||
           name == u"vault.log");
}

}  // namespace

// The process's one inotify instance: each folder is watched once, whoever
// follows it, and its events go to every watch following it.
class InotifyHub : public QObject {
 public:
  static InotifyHub& instance() {
    // Kept for the process's lifetime: its watches end with it.
    static InotifyHub* hub = new InotifyHub();
    return *hub;
  }

  bool usable() const { return fd_ >= 0; }

  // The watch descriptor of `folder`, followed for `who`; -1 with errno
  // set when the system refuses (no more watches, or no folder there).
  int add(const QString& folder, TreeWatch* who) {
    if (fd_ < 0) {
      errno = ENOSPC;
      return -1;
    }
    const int wd = addWatch(fd_, QFile::encodeName(folder).constData(),
                            kEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK);
    if (wd >= 0) listeners_[wd].insert(who);
    return wd;
  }

  void release(int wd, TreeWatch* who) {
    auto it = listeners_.find(wd);
    if (it == listeners_.end()) return;
    it->remove(who);
    if (!it->isEmpty()) return;
    listeners_.erase(it);
    ::inotify_rm_watch(fd_, wd);
  }

 private:
  InotifyHub() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) return;
    auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InotifyHub::readEvents);
  }

  void readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        const QString name = e->len > 0 ? QFile::decodeName(e->name) : QString();
        if (e->mask & IN_Q_OVERFLOW) {
          // Events were lost: every watch hears of a change.
          QSet<TreeWatch*> all;
          for (const QSet<TreeWatch*>& who : std::as_const(listeners_)) all.unite(who);
          for (TreeWatch* w : std::as_const(all)) deliver(w, -1, e->mask, name);
          continue;
        }
        const auto it = listeners_.constFind(e->wd);
        if (it == listeners_.cend()) continue;
        const QList<TreeWatch*> who = it->values();
        if (e->mask & IN_IGNORED) listeners_.remove(e->wd);
        for (TreeWatch* w : who) deliver(w, e->wd, e->mask, name);
      }
    }
  }

  void deliver(TreeWatch* who, int wd, quint32 mask, const QString& name) {
    // A watch may stop following while the events of one read are handed out.
    if (wd >= 0 && !(mask & IN_IGNORED) && !listeners_.value(wd).contains(who)) return;
    who->event(wd, mask, name);
  }

  int fd_;
  QHash<int, QSet<TreeWatch*>> listeners_;
};

TreeWatch::TreeWatch(QObject* parent) : QObject(parent) {}

TreeWatch::~TreeWatch() { release(); }

void TreeWatch::setAddWatch(AddWatch watch) { addWatch = watch ? watch : ::inotify_add_watch; }

void TreeWatch::setFileSystemType(FileSystemType type) { fileSystemType = type ? type : systemFileSystemType; }

std::optional<QString> TreeWatch::elsewhereKind(long type) {
  for (const ElsewhereKind& k : kElsewhere) {
    if (k.magic == quint32(type)) return k.kind.toString();
  }
  return std::nullopt;
}

void TreeWatch::follow(const std::optional<QString>& root) {
  const std::optional<QString> wanted = root && !root->isEmpty() ? root : std::nullopt;
  if (wanted == root_) return;
  const bool wasWhole = isWhole();
  const Gap was = gap();
  release();
  root_ = wanted;
  top_.clear();
  elsewhere_.reset();
  rewalkDue_ = false;
  gap_ = root_ ? followRoot() : Gap::none;
  if (isWhole() != wasWhole || gap() != was) Q_EMIT wholeChanged();
}

TreeWatch::Gap TreeWatch::followRoot() {
  if (!InotifyHub::instance().usable()) return Gap::systemLimit;
  elsewhere_.reset();
  // Resolved once for the walk: every folder beneath is named from here.
  const QFileInfo given(*root_);
  if (const QString resolved = given.canonicalFilePath(); !resolved.isEmpty() && QFileInfo(resolved).isDir()) {
    top_ = resolved;
    bool there = false;
    const struct stat st = statOf(top_, &there);
    topDevice_ = st.st_dev;
    topInode_ = st.st_ino;
    elsewhere_ = elsewhereKind(fileSystemType(QFile::encodeName(top_).constData()));
    return walk(top_);
  }
  // Not there: where it last was, else where its path points.
  if (top_.isEmpty()) top_ = given.absoluteFilePath();
  const QFileInfo last(top_);
  const int wd = InotifyHub::instance().add(last.absolutePath(), this);
  if (wd < 0) return errno == ENOSPC || errno == ENOMEM ? Gap::systemLimit : Gap::unreadable;
  parentWd_ = wd;
  // It may have come back before its parent was followed.
  if (QFileInfo(*root_).isDir()) rewalkSoon();
  return Gap::none;
}

void TreeWatch::release() {
  for (auto it = folders_.cbegin(); it != folders_.cend(); ++it) InotifyHub::instance().release(it.key(), this);
  folders_.clear();
  folderTimes_.clear();
  if (parentWd_ >= 0) InotifyHub::instance().release(std::exchange(parentWd_, -1), this);
}

void TreeWatch::rewalkSoon() {
  if (rewalkDue_) return;
  rewalkDue_ = true;
  QMetaObject::invokeMethod(this, &TreeWatch::rewalk, Qt::QueuedConnection);
}

void TreeWatch::rewalk() {
  if (!std::exchange(rewalkDue_, false) || !root_) return;
  const Gap was = gap();
  release();
  gap_ = followRoot();
  if (gap() != was) Q_EMIT wholeChanged();
  // Whatever happened while nothing was followed is told.
  Q_EMIT changed();
}

void TreeWatch::lookAgain() {
  if (!root_ || rewalkDue_) return;
  const QString resolved = QFileInfo(*root_).canonicalFilePath();
  bool there = false;
  const struct stat st = resolved.isEmpty() ? (struct stat){} : statOf(resolved, &there);
  there = there && S_ISDIR(st.st_mode);
  const bool walked = parentWd_ < 0;
  if (there != walked ||
      (there && (resolved != top_ || st.st_dev != topDevice_ || st.st_ino != topInode_))) {
    rewalkSoon();
    return;
  }
  if (elsewhere_ && walked) lookAtFolders();
}

void TreeWatch::stampFolder(const QString& folder) {
  bool there = false;
  const struct stat st = statOf(folder, &there);
  if (there) folderTimes_.insert(folder, modifiedNs(st));
}

void TreeWatch::lookAtFolders() {
  QStringList changedFolders;
  QList<int> gone;
  for (auto it = folders_.cbegin(); it != folders_.cend(); ++it) {
    bool there = false;
    const struct stat st = statOf(it.value(), &there);
    if (!there || !S_ISDIR(st.st_mode)) {
      gone.append(it.key());
    } else if (folderTimes_.value(it.value(), -1) != modifiedNs(st)) {
      changedFolders.append(it.value());
    }
  }
  for (int wd : std::as_const(gone)) {
    folderTimes_.remove(folders_.value(wd));
    InotifyHub::instance().release(wd, this);
    folders_.remove(wd);
  }
  // Each changed folder is walked for the folders made in it; those it
  // already follows are followed once.
  for (const QString& folder : std::as_const(changedFolders)) {
    if (const Gap missed = walk(folder); missed != Gap::none) setGap(missed);
  }
  if (!gone.isEmpty() || !changedFolders.isEmpty()) Q_EMIT changed();
}

TreeWatch::Gap TreeWatch::add(const QString& folder) {
  if (folders_.size() >= kMostFolders) return Gap::tooManyFolders;
  const int wd = InotifyHub::instance().add(folder, this);
  if (wd < 0) return errno == ENOSPC || errno == ENOMEM ? Gap::systemLimit : Gap::unreadable;
  folders_.insert(wd, folder);
  if (elsewhere_) stampFolder(folder);
  return Gap::none;
}

TreeWatch::Gap TreeWatch::walk(const QString& top) {
  Gap gap = Gap::none;
  QList<QString> pending{top};
  while (!pending.isEmpty()) {
    const QString folder = pending.takeLast();
    if (const Gap missed = add(folder); missed != Gap::none) {
      // A folder no longer there leaves no gap.
      if (gap == Gap::none && QFileInfo(folder).isDir()) gap = missed;
      continue;
    }
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      continue;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const QString name = QFile::decodeName(entry->d_name);
      if (name == u"." || name == u".." || !isFollowedFolder(name)) continue;
      bool isDir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        isDir = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (isDir) pending.append(folder + u'/' + name);
    }
    ::closedir(dir);
  }
  return gap;
}

void TreeWatch::event(int wd, quint32 mask, const QString& name) {
  if (!root_) return;
  if (wd < 0) {
    // Events were lost: a folder made meanwhile would go unfollowed.
    rewalkSoon();
    Q_EMIT changed();
    return;
  }
  if (wd == parentWd_) {
    if (mask & IN_IGNORED) {
      parentWd_ = -1;
      rewalkSoon();
    } else if ((mask & (IN_CREATE | IN_MOVED_TO)) && name == QFileInfo(top_).fileName()) {
      rewalkSoon();
    }
    return;
  }
  const auto at = folders_.constFind(wd);
  if (at == folders_.cend()) return;
  const QString folder = *at;
  const bool isRoot = folder == top_;
  // What is told here needs no telling when the folders are looked at.
  if (elsewhere_) stampFolder(folder);
  if (mask & IN_IGNORED) {
    // The system dropped the watch: the folder went, or its file system.
    folders_.remove(wd);
    folderTimes_.remove(folder);
    if (isRoot) {
      rewalkSoon();
    } else if (QFileInfo(folder).isDir()) {
      if (const Gap missed = walk(folder); missed != Gap::none) setGap(missed);
      Q_EMIT changed();
    }
    return;
  }
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
    // The root moved away or deleted: what its path holds now is followed
    // instead, and what was beneath it no longer.
    if (isRoot) rewalkSoon();
    Q_EMIT changed();
    return;
  }
  const bool isDir = mask & IN_ISDIR;
  if (isDir) {
    if (!isFollowedFolder(name)) return;
    const QString path = folder + u'/' + name;
    if (mask & (IN_CREATE | IN_MOVED_TO)) {
      if (const Gap missed = walk(path); missed != Gap::none) setGap(missed);
    } else if (mask & IN_MOVED_FROM) {
      // Gone from the vault, perhaps out of it: what it holds is no longer followed.
      for (auto it = folders_.begin(); it != folders_.end();) {
        if (it.value() == path || it.value().startsWith(path + u'/')) {
          folderTimes_.remove(it.value());
          InotifyHub::instance().release(it.key(), this);
          it = folders_.erase(it);
        } else {
          ++it;
        }
      }
    }
    Q_EMIT changed();
    return;
  }
  if (counts(name, isRoot)) Q_EMIT changed();
}

void TreeWatch::setGap(Gap gap) {
  const Gap was = this->gap();
  gap_ = gap;
  if (this->gap() != was) Q_EMIT wholeChanged();
}

}  // namespace tavro::app
