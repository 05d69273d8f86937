// The private folder in which tavro doctor judges a copy of a draft.
#pragma once

#include <expected>
#include <memory>

#include <QByteArray>
#include <QString>

namespace tavro::app {

// A folder "tavro-config-check-<UUID>" in the temporary directory, mode 0700,
// removed with its content when the last holder lets it go.
class CheckFolder {
 public:
  // Made as one new leaf (its parent must exist); fails with a description.
  static std::expected<std::shared_ptr<CheckFolder>, QString> make();
  ~CheckFolder();
  CheckFolder(const CheckFolder&) = delete;
  CheckFolder& operator=(const CheckFolder&) = delete;

  // Absolute and clean, as tavro prints it back in a detail.
  const QString& path() const { return path_; }
  // Where the copy goes: always "vault.yaml", the only name tavro takes for a
  // vault's file.
  QString copyPath() const;
  // Writes the copy in one step; fails with a description.
  std::expected<void, QString> writeCopy(const QByteArray& bytes) const;

 private:
  explicit CheckFolder(QString path) : path_(std::move(path)) {}

  QString path_;
};

}  // namespace tavro::app
