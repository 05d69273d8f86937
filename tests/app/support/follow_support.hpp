// For tests of what the app follows on disk: a short settle delay while the
// test runs, and the two ways an editor saves a file.
#pragma once

#include <cstdio>

#include <QFile>
#include <QString>

#include "core/vaults/vault_watch.hpp"

namespace tavro::app::test {

// Every VaultWatch (and the model's follow of Triage's files) settles after
// `delay` until the scope ends.
class ScopedSettleDelay {
 public:
  explicit ScopedSettleDelay(std::chrono::milliseconds delay = std::chrono::milliseconds(20))
      : before_(VaultWatch::settleDelay()) {
    VaultWatch::setSettleDelay(delay);
  }
  ~ScopedSettleDelay() { VaultWatch::setSettleDelay(before_); }

 private:
  std::chrono::milliseconds before_;
};

// How a file is saved: over its own bytes, or written beside it and renamed
// over it.
enum class Save { inPlace, renamedOver };

inline bool save(Save how, const QString& path, const QByteArray& bytes) {
  const QString target = how == Save::inPlace ? path : path + QStringLiteral(".saving");
  QFile file(target);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
  file.close();
  return how == Save::inPlace ||
         std::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

inline const char* nameOf(Save how) { return how == Save::inPlace ? "in place" : "renamed over"; }

}  // namespace tavro::app::test
