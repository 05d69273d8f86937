// One running app per user. The first launch listens on a local socket named
// from the user id, in $XDG_RUNTIME_DIR (private to the user) or else the
// temp folder; a later launch hands it its file arguments and exits. Both
// ends check that the other runs as the same user, so no one else can feed
// the app paths or read them.
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace tavro::app {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // A launch's message is short; a longer one is dropped.
  static constexpr qint64 kMaxMessage = 1 << 20;

  // "<runtime dir>/tavro-app-<uid>".
  static QString defaultName();

  explicit SingleInstance(QString name, QObject* parent = nullptr);
  ~SingleInstance() override;

  const QString& name() const { return name_; }
  // Hands `items` to the running instance; false when none answered. Blocks
  // for at most `timeoutMs` (the launch has nothing else to do meanwhile).
  bool forward(const QStringList& items, int timeoutMs = 3000);
  // Becomes the running instance; a socket left by one that died is
  // replaced. False when the socket cannot be made.
  bool listen();

 Q_SIGNALS:
  // A later launch's items (see launchItems), possibly none.
  void launched(const QStringList& items);

 private:
  void accept();

  QString name_;
  QLocalServer* server_ = nullptr;
};

// True when the peer of the connected local socket `fd` runs as this user.
bool peerIsThisUser(qintptr fd);

}  // namespace tavro::app
