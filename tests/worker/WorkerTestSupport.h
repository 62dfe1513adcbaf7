#pragma once
// Helpers of the worker tests: a QApplication for the test program, waiting for the worker through
// the event loop, and answering the modal dialogs the worker opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <functional>

// The main of a worker test program: the windows need a QApplication in the main thread.
#define WORKER_TEST_MAIN                     \
  int main(int argc, char** argv) {          \
    qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication App(argc, argv);            \
    ::testing::InitGoogleTest(&argc, argv);  \
    return RUN_ALL_TESTS();                  \
  }

// Processes events until Done() holds; fails the test after LimitMs (a guard against a hang, not
// a timing check). Done() is looked at after every event and every few milliseconds, since the
// worker's idle state announces itself by no event.
inline bool ProcessEventsUntil(const std::function<bool()>& Done, int LimitMs = 20000) {
  QEventLoop Loop;
  bool TimedOut = false;
  QTimer Look;
  Look.start(5);
  QTimer Limit;
  Limit.setSingleShot(true);
  QObject::connect(&Limit, &QTimer::timeout, [&] {
    TimedOut = true;
    Loop.quit();
  });
  Limit.start(LimitMs);
  while (!Done() && !TimedOut) Loop.processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_FALSE(TimedOut) << "gave up waiting";
  return !TimedOut;
}

// Wakes the user-interface thread's event loop from any thread.
inline void Wake() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

// Answers every modal dialog shown while it lives, once the dialog's own event loop runs.
class TDialogAnswerer : public QObject {
 public:
  explicit TDialogAnswerer(std::function<void(QDialog&)> Answer) : FAnswer(std::move(Answer)) {
    qApp->installEventFilter(this);
  }
  int Shown = 0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    auto* Dialog = qobject_cast<QDialog*>(Watched);
    if (Dialog && Event->type() == QEvent::Show && Dialog->isModal()) {
      ++Shown;
      QMetaObject::invokeMethod(
          this, [this, Dialog] { FAnswer(*Dialog); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void(QDialog&)> FAnswer;
};
