// The dialogs the shell asks a person through, behind an interface so that
// tests answer them without blocking.
#pragma once

#include <optional>

#include <QString>

class QWidget;

namespace tavro::app {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // One vault.yaml (or any file) or one folder, its path as chosen; none
  // when the person cancelled.
  virtual std::optional<QString> chooseVault(QWidget* parent) = 0;
};

// The real ones: Qt's own (non-native) file dialog.
class FileDialogs : public Dialogs {
 public:
  std::optional<QString> chooseVault(QWidget* parent) override;
};

}  // namespace tavro::app
