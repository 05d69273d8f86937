#include "core/vaults/vault_watch.hpp"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>

#include "core/cli/question_cache.hpp"
#include "core/vaults/tree_watch.hpp"

namespace tavro::app {

namespace {

// A filing writes its moves, the index and a manifest in a burst, and an
// editor may write a file in several steps: one signal, shortly after the last.
std::chrono::milliseconds settle{300};
// Two stats and a resolved path or so each time: a few seconds is soon
// enough for a restore or a re-pointed link, and costs nothing.
std::chrono::milliseconds lookEvery{2000};

QSet<QString> setOf(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

}  // namespace

VaultWatch::VaultWatch(QObject* parent)
    : QObject(parent),
      watcher_(new QFileSystemWatcher(this)),
      tree_(new TreeWatch(this)),
      configBurst_(new QTimer(this)),
      look_(new QTimer(this)),
      documentsBurst_(new QTimer(this)) {
  for (QTimer* burst : {configBurst_, documentsBurst_}) burst->setSingleShot(true);
  connect(look_, &QTimer::timeout, this, [this] {
    tree_->lookAgain();
    lookAgain();
  });
  connect(configBurst_, &QTimer::timeout, this, [this] {
    if (questions_ && configFile_) questions_->configChanged(*configFile_);
    Q_EMIT configChanged();
  });
  connect(documentsBurst_, &QTimer::timeout, this, [this] {
    if (questions_ && configFile_) questions_->documentsChanged(*configFile_);
    Q_EMIT documentsChanged();
  });
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, &VaultWatch::somethingChanged);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &VaultWatch::somethingChanged);
  connect(tree_, &TreeWatch::changed, this, &VaultWatch::documentsMoved);
  // The root walked anew may be a new folder, holding a new vault.yaml.
  connect(tree_, &TreeWatch::changed, this, &VaultWatch::lookAgain);
  connect(tree_, &TreeWatch::wholeChanged, this, &VaultWatch::reportFollowing);
}

VaultWatch::~VaultWatch() {
  if (questions_ && reported_) questions_->follow(*reported_, false);
}

bool VaultWatch::followsDocuments() const { return configFile_ && tree_->isWhole(); }

TreeWatch::Gap VaultWatch::gap() const { return configFile_ ? tree_->gap() : TreeWatch::Gap::none; }

void VaultWatch::setQuestions(QuestionCache* questions) {
  if (questions_ && reported_) questions_->follow(*reported_, false);
  reported_.reset();
  questions_ = questions;
  reportFollowing();
}

void VaultWatch::reportFollowing() {
  if (gap() != reportedGap_) {
    reportedGap_ = gap();
    Q_EMIT gapChanged();
  }
  const std::optional<QString> now = followsDocuments() ? configFile_ : std::nullopt;
  if (now == reported_) return;
  if (questions_ && reported_) questions_->follow(*reported_, false);
  reported_ = now;
  if (questions_ && reported_) questions_->follow(*reported_, true);
}

void VaultWatch::documentsMoved() {
  // Told a moment after the last change, and every few seconds while they
  // go on.
  if (!documentsBurst_->isActive()) {
    burstBegan_.start();
  } else if (burstBegan_.hasExpired(kLongestBurst.count())) {
    return;
  }
  documentsBurst_->start(settle);
}

std::chrono::milliseconds VaultWatch::settleDelay() { return settle; }

std::chrono::milliseconds VaultWatch::lookInterval() { return lookEvery; }

void VaultWatch::setLookInterval(std::chrono::milliseconds interval) { lookEvery = interval; }

void VaultWatch::setSettleDelay(std::chrono::milliseconds delay) { settle = delay; }

void VaultWatch::follow(const std::optional<QString>& configFile, const std::optional<QString>& root) {
  const auto nonEmpty = [](const std::optional<QString>& path) {
    return path && !path->isEmpty() ? path : std::nullopt;
  };
  if (nonEmpty(configFile) == configFile_ && nonEmpty(root) == root_) return;
  configFile_ = nonEmpty(configFile);
  root_ = nonEmpty(root);
  configBurst_->stop();
  documentsBurst_->stop();
  configStamp_ = stampOf(configFile_);
  manifestsSeen_ = root_ && QFileInfo(manifests()).isDir();
  rewatch();
  tree_->follow(root_);
  if (configFile_ || root_) {
    look_->start(lookEvery);
  } else {
    look_->stop();
  }
  reportFollowing();
}

std::optional<VaultWatch::Identity> VaultWatch::identityOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

void VaultWatch::lookAgain() {
  if (!configFile_ && !root_) return;
  rewatch();
  if (const Stamp now = stampOf(configFile_); now != configStamp_) {
    configStamp_ = now;
    configBurst_->start(settle);
  }
}

VaultWatch::Stamp VaultWatch::stampOf(const std::optional<QString>& file) {
  struct stat st {};
  if (!file || ::stat(QFile::encodeName(*file).constData(), &st) != 0) return {};
  return {true,         st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec),
          qint64(st.st_mtim.tv_nsec)};
}

QString VaultWatch::manifests() const { return root_ ? *root_ + QStringLiteral("/manifests") : QString(); }

void VaultWatch::rewatch() {
  QSet<QString> files;
  QSet<QString> folders;
  if (configFile_) {
    const QFileInfo file(*configFile_);
    if (file.isFile()) files.insert(*configFile_);
    if (const QString folder = file.absolutePath(); QFileInfo(folder).isDir()) folders.insert(folder);
  }
  if (root_) {
    if (QFileInfo(manifests()).isDir()) {
      folders.insert(manifests());
    } else if (QFileInfo(*root_).isDir()) {
      folders.insert(*root_);
    }
  }
  const QSet<QString> watched = setOf(watcher_->files()) + setOf(watcher_->directories());
  const QSet<QString> wanted = files + folders;
  // A watch follows what its path named when it was set: a folder put in
  // place of that one is watched anew.
  QSet<QString> renamed;
  for (const QString& path : watched & wanted) {
    if (identityOf(path) != std::optional(watched_.value(path))) renamed.insert(path);
  }
  if (const QSet<QString> gone = (watched - wanted) + renamed; !gone.isEmpty()) watcher_->removePaths(gone.values());
  if (const QSet<QString> added = (wanted - watched) + renamed; !added.isEmpty()) watcher_->addPaths(added.values());
  watched_.clear();
  for (const QString& path : wanted) {
    if (const std::optional<Identity> id = identityOf(path)) watched_.insert(path, *id);
  }
}

void VaultWatch::somethingChanged(const QString& path) {
  // A file renamed over vault.yaml, or a manifests folder just made, is
  // watched from now on.
  rewatch();
  if (const Stamp now = stampOf(configFile_); now != configStamp_) {
    configStamp_ = now;
    configBurst_->start(settle);
  }
  const bool manifestsNow = root_ && QFileInfo(manifests()).isDir();
  if ((root_ && path == manifests()) || (manifestsNow && !manifestsSeen_)) documentsMoved();
  manifestsSeen_ = manifestsNow;
}

}  // namespace tavro::app
