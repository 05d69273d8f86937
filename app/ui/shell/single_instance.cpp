/*
 * Passes the arguments of a later launch to the instance already running, over a local socket. A
 * launch has to try forward first and call listen only when that fails, since listen removes a
 * socket whose name is in use. On the listening side accept gathers the bytes of each connection
 * until the sender disconnects, then decodes them and emits launched. The disconnect is thus what
 * ends a message.
 */
#include "ui/shell/single_instance.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

#include "core/shell/app_events.hpp"

namespace tavro::app {

namespace {

// A connection that sends nothing to its end is dropped after this.
constexpr int kReadLimitMs = 10000;

}  // namespace

bool peerIsThisUser(qintptr fd) {
  struct ucred peer = {};
  socklen_t size = sizeof peer;
  // The user id comes from the kernel, not from the peer's own word; a failed query counts as
  // another user.
  if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::getuid();
}

QString SingleInstance::defaultName() {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QDir::isAbsolutePath(dir) || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
  // With user id 1000 and XDG_RUNTIME_DIR=/run/user/1000 this gives /run/user/1000/tavro-app-1000;
  // an unset, relative or missing folder is replaced by the temp folder.
  return dir + QStringLiteral("/tavro-app-") + QString::number(::getuid());
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

bool SingleInstance::forward(const QStringList& items, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  if (!peerIsThisUser(socket.socketDescriptor())) return false;
  socket.write(encodeLaunchItems(items));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  // The disconnect may have completed at once, leaving nothing to wait for.
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

bool SingleInstance::listen() {
  // A second call only reports how the first ended; it does not try again.
  if (server_) return server_->isListening();
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
  if (server_->listen(name_)) return true;
  if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
  // No one answered on it (the caller tried forward first): a dead app's.
  QLocalServer::removeServer(name_);
  return server_->listen(name_);
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!peerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    timer->start(kReadLimitMs);
    auto message = std::make_shared<QByteArray>();
    auto overLimit = std::make_shared<bool>(false);
    auto take = [socket, message, overLimit] {
      message->append(socket->readAll());
      if (message->size() > kMaxMessage) {
        *overLimit = true;
        message->clear();
        // abort can emit disconnected at once, so the flag is set before it: that handler then
        // skips both take and the decoding.
        socket->abort();
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, take);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, message, overLimit, take, timer] {
      timer->stop();
      if (!*overLimit) take();
      socket->deleteLater();
      if (*overLimit) return;
      if (const std::optional<QStringList> items = decodeLaunchItems(*message)) Q_EMIT launched(*items);
    });
    // Bytes that came before readyRead was connected may raise no further signal, so they are
    // taken here.
    if (socket->bytesAvailable() > 0) take();
  }
}

}  // namespace tavro::app
