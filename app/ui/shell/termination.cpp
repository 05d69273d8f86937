/*
 * Turns SIGTERM and SIGINT into an ordinary quit on the event loop. The handler writes one byte
 * into a socket pair, a notifier on the other end wakes the loop, and the slot there quits through
 * the delegate, or leaves the loop with code 0 when there is none.
 */
#include "ui/shell/termination.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "ui/shell/app_delegate.hpp"

namespace tavro::app {

namespace {

// Written by the handler, read by the event loop: a handler may do no more
// than write(2).
int wakeFds[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFds[0], &byte, 1);
}

}  // namespace

void quitOnTerminationSignals() {
  if (wakeFds[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0) return;
  auto* notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char buffer[16];
    // Reads until the non-blocking socket is empty, so several signals in a row wake the loop once
    // and not once per byte.
    while (::read(wakeFds[1], buffer, sizeof buffer) > 0) {
    }
    if (AppDelegate* delegate = AppDelegate::current()) {
      delegate->quitWithoutAsking();
    } else {
      QCoreApplication::exit(0);
    }
  });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

void requestQuit() {
  if (AppDelegate* delegate = AppDelegate::current()) {
    delegate->requestQuit();
  } else {
    QCoreApplication::quit();
  }
}

}  // namespace tavro::app
