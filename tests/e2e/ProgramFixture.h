#pragma once
// The whole program in the test process: its seven windows offscreen, the worker, and simulated
// devices on a pseudo-terminal pinned to COM5. Tests answer the program's dialogs themselves.
// Include it in exactly one file of a test program (it holds main()).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "sim/HartSim.h"
#include "sim/SimDevice.h"
#include "ui/KeyboardTestSupport.h"
#include "ui/UFormCOMPortChooser.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormDirectCommand.h"
#include "ui/UFormLoopTest.h"
#include "ui/UFormMain.h"
#include "ui/UFormMultidropLifeList.h"
#include "ui/UFormProtokoll.h"
#include "ui/UProgramWindows.h"
#include "worker/UThreadVeltrano.h"

inline void PrintTo(const QString& Text, std::ostream* Out) {
  *Out << '"' << Text.toStdString() << '"';
}

namespace e2e {

// Answers modal message boxes in the order given: the box whose text contains Part gets the button
// with the text (accelerator ampersands ignored). A box nobody expected is recorded and closed, so
// no test hangs on it.
class DialogAnswerer {
 public:
  struct Box {
    QString Name, Text;
  };

  DialogAnswerer() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start(5);
  }

  void Expect(const QString& Part, const QString& Button) { FAnswers.push_back({Part, Button}); }
  bool AllAnswered() const { return FAnswers.empty(); }
  const std::vector<Box>& Seen() const { return FSeen; }
  const std::vector<Box>& Unexpected() const { return FUnexpected; }

 private:
  void Poll() {
    auto* Shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Shown || Shown->property("answered").toBool()) return;
    Shown->setProperty("answered", true);
    const Box This{Shown->objectName(), Shown->text() + Shown->informativeText()};
    FSeen.push_back(This);
    if (!FAnswers.empty() && This.Text.contains(FAnswers.front().first)) {
      const QString Wanted = FAnswers.front().second;
      FAnswers.pop_front();
      for (QAbstractButton* Button : Shown->buttons())
        if (QString(Button->text()).remove('&') == Wanted) {
          QTimer::singleShot(0, Button, &QAbstractButton::click);
          return;
        }
    }
    FUnexpected.push_back(This);
    QTimer::singleShot(0, Shown, &QMessageBox::reject);
  }

  QTimer FTimer;
  std::deque<std::pair<QString, QString>> FAnswers;
  std::vector<Box> FSeen;
  std::vector<Box> FUnexpected;
};

// Chooses FileName in the next file dialog; the result is the name the dialog proposed.
inline std::shared_ptr<QString> ChooseFile(const QString& FileName) {
  auto Proposed = std::make_shared<QString>();
  auto* Timer = new QTimer;
  QObject::connect(Timer, &QTimer::timeout, [Timer, FileName, Proposed] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!Dialog) return;
    Timer->stop();
    Timer->deleteLater();
    *Proposed = Dialog->selectedFiles().value(0);
    Dialog->selectFile(FileName);
    QMetaObject::invokeMethod(Dialog, "accept", Qt::QueuedConnection);
  });
  Timer->start(5);
  return Proposed;
}

class ProgramTest : public ::testing::Test {
 protected:
  static constexpr int kCom = 5;
  static constexpr std::chrono::milliseconds kJobTime{20000};

  void SetUp() override {
    FLine = std::make_unique<sim::SimLine>();
    FDialogs = std::make_unique<DialogAnswerer>();
    QSettings Settings(QStringLiteral("Talvor"), QStringLiteral("Veltrano"));
    Settings.clear();
    Settings.setValue(QStringLiteral("Ports/COM%1").arg(kCom),
                      QString::fromStdString(FLine->SlavePath()));
    Settings.setValue(QStringLiteral("Settings/COM"), QString::number(kCom));
    Settings.sync();
    WriteIni("");
  }

  // The program's INI file: one attempt per exchange (a silent polling address costs one
  // time-out, not three), then Extra.
  void WriteIni(const QByteArray& Extra) {
    QFile Ini(FIni.filePath(QStringLiteral("TalvorVeltrano.ini")));
    ASSERT_TRUE(Ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Ini.write("[Settings]\r\nNumberOfAttempts=1\r\n" + Extra);
  }

  void TearDown() override {
    EXPECT_TRUE(FDialogs->AllAnswered()) << "a dialog the test expected did not appear";
    for (const auto& Box : FDialogs->Unexpected())
      ADD_FAILURE() << "unexpected box " << Box.Name.toStdString() << ": "
                    << Box.Text.toStdString();
    if (FormMain) FormMain->close();
    // The window's closing releases the worker; a test run without that must not leave it behind.
    if (ThreadVeltrano) ThreadVeltrano->ClosePortAndFree();
    ThreadVeltrano = nullptr;
    FreeProgramWindows();
    FDialogs.reset();
    FLine.reset();
  }

  sim::SimDevice& AddDevice(const sim::DeviceConfig& Config = {}) {
    return FLine->AddDevice(Config);
  }

  // Creates the windows as the program does and shows the main window, which posts the search;
  // waits for that job.
  void Start() {
    CreateProgramWindows(std::chrono::milliseconds(10),
                         FIni.filePath(QStringLiteral("TalvorVeltrano.ini")));
    FormMain->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return ThreadVeltrano != nullptr; }, 5000));
    WaitIdle();
  }

  // Waits until the worker has ended the pass that was posted.
  static void WaitIdle() {
    ASSERT_TRUE(QTest::qWaitFor([] { return ThreadVeltrano->Suspended(); }, kJobTime.count()));
    QApplication::processEvents();
  }

  // Waits in a running event loop, as the program's own: a call of the worker into the
  // user-interface thread is served at once, not at the next look of a polling wait, so the
  // program's timing is its own. True once Done holds.
  static bool ServeUntil(const std::function<bool()>& Done, int TimeoutMs) {
    QEventLoop Loop;
    QTimer Look;
    QObject::connect(&Look, &QTimer::timeout, &Loop, [&] {
      if (Done()) Loop.quit();
    });
    QTimer::singleShot(TimeoutMs, &Loop, &QEventLoop::quit);
    Look.start(50);
    Loop.exec();
    return Done();
  }

  // Clicks a button; a job it posts is waited for.
  static void Click(QAbstractButton* Button) {
    QTest::mouseClick(Button, Qt::LeftButton);
    WaitIdle();
  }

  // The user clicks the tab Index.
  static void PickTab(int Index) {
    QTabBar* Bar = FormMain->PageControl->tabBar();
    QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(Index).center());
    WaitIdle();
  }

  sim::SimLine& Line() { return *FLine; }
  DialogAnswerer& Dialogs() { return *FDialogs; }
  static bool Marked(const QWidget* Control) { return ControlColor(Control) == clModified; }

  std::unique_ptr<sim::SimLine> FLine;
  std::unique_ptr<DialogAnswerer> FDialogs;
  QTemporaryDir FIni;
};

}  // namespace e2e

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir ConfigHome;
  setenv("XDG_CONFIG_HOME", ConfigHome.path().toLocal8Bit().constData(), 1);
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Qem Veltrano"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
