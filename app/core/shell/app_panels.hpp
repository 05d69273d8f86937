// What the quit confirmation and the About panel say.
#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QUrl>

namespace tavro::app {

class AppModel;

struct QuitConfirmation {
  enum class Choice { quitAndStop, keepWorking };
  QString message;      // names the running action
  QString informative;  // what stopping it costs
  Choice defaultChoice = Choice::quitAndStop;
  QString quitLabel;    // the button that quits
};

// Asked while `activityTitle` runs. Stopping an action that changes the vault
// can leave it partly applied: that one says so and defaults to keep working.
QuitConfirmation quitConfirmation(const QString& activityTitle, bool changesVault);
// The same question once `endedTitle` ended while it was shown: quitting
// stops nothing any more.
QuitConfirmation quitConfirmationAfter(const QString& endedTitle);

// The quit confirmation as the model stands now: a box that stays up while
// the action ends (or another begins) reads current() again on changed.
class QuitQuestion : public QObject {
  Q_OBJECT

 public:
  // Asked while `model` runs an action.
  explicit QuitQuestion(AppModel& model, QObject* parent = nullptr);

  QuitConfirmation current() const;

 Q_SIGNALS:
  void changed();

 private:
  AppModel& model_;
  QString asked_;  // the title of the action last seen running
};

// Where "Tavro Help" leads: the help address the build was given when it is
// a valid URL, else the README an install puts beside the app
// (`appDir`/../share/doc/tavro/README.md) when it is there; none otherwise,
// and the item is left out.
std::optional<QUrl> helpLocation(const QString& configured, const QString& appDir);

// The About panel's credits: which tavro the app drives (none before it
// answered), then that every fact comes from it; two lines.
QString aboutCredits(const std::optional<QString>& cliVersion);

}  // namespace tavro::app
