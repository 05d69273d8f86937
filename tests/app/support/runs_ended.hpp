// Waits, at the end of a test program, for the runs whose starters were
// dropped while their children still ran (a card's check of a vault, say):
// each is deleted once its child has been reaped, so none is taken for a leak.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

#include "core/cli/run.hpp"

namespace tavro::app::test {

inline void waitForRunsToEnd() {
  // A stopped child gets SIGTERM, and SIGKILL 5 s later.
  const QDeadlineTimer deadline(7000);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  } while (Run::live() > 0 && !deadline.hasExpired());
}

}  // namespace tavro::app::test
