// "About Tavro": a small dialog with the app's name, its version and the
// credits (which tavro it drives), the credits centred in the system font at
// 10 px.
#pragma once

#include <optional>

#include <QDialog>

class QLabel;

namespace tavro::app {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(const std::optional<QString>& cliVersion, QWidget* parent = nullptr);

  QLabel* nameView() const { return name_; }
  QLabel* versionView() const { return version_; }
  QLabel* creditsView() const { return credits_; }

 private:
  QLabel* name_;
  QLabel* version_;
  QLabel* credits_;
};

// Shows a new About dialog for the version the model holds now; it deletes
// itself when closed. Returns it.
AboutDialog* showAboutPanel(const std::optional<QString>& cliVersion, QWidget* parent = nullptr);

}  // namespace tavro::app
