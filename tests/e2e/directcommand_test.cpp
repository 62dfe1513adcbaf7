// The Direct Command window against the simulated device: a frame sent as built and its answer
// shown byte by byte, a command the device refuses, a second Send while the first runs, and an
// answer without its status bytes.

#include <QRegularExpression>

#include "e2e/ProgramFixture.h"

namespace e2e {
namespace {

class DirectCommandTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    WriteIni("[Talvor]\r\ndomain=dev\r\n");
  }

  // Opens the window with the main window's button; Body runs inside its event loop.
  static void WithWindow(std::function<void()> Body) {
    bool Done = false;
    auto* Look = new QTimer;
    QObject::connect(Look, &QTimer::timeout, [Look, Body, &Done] {
      if (QApplication::activeModalWidget() != FormDirectCommand) return;
      Look->stop();
      Look->deleteLater();
      Body();
      WaitIdle();
      FormDirectCommand->ButtonClose->click();
      Done = true;
    });
    Look->start(5);
    QTest::mouseClick(FormMain->ButtonDirectCMD, Qt::LeftButton);
    ASSERT_TRUE(Done);
  }

  static void Send() {
    QTest::mouseClick(FormDirectCommand->ButtonSend, Qt::LeftButton);
    WaitIdle();
  }

  // Selects the answer memo's characters From..From+Length as a mouse drag would.
  static void SelectAnswer(int From, int Length) {
    QPlainTextEdit& Memo = *FormDirectCommand->MemoReceiveData;
    QTextCursor Cursor = Memo.textCursor();
    Cursor.setPosition(From);
    Cursor.setPosition(From + Length, QTextCursor::KeepAnchor);
    Memo.setTextCursor(Cursor);
    QTest::mouseRelease(Memo.viewport(), Qt::LeftButton);
    QTest::qWait(0);
  }
};

TEST_F(DirectCommandTest, SendsTheFrameAsBuiltAndShowsTheAnswerWithItsColours) {
  AddDevice();
  Start();
  WithWindow([&] {
    TFormDirectCommand& W = *FormDirectCommand;
    Line().ClearRequests();
    Send();
    std::string Expected(5, '\xFF');
    for (int Byte : {0x82, 0xAA, 0x80, 0x12, 0x34, 0x56, 0x01, 0x00})
      Expected += static_cast<char>(Byte);
    Expected += static_cast<char>(W.EditSendCheckSum->text().toUInt(nullptr, 16));
    ASSERT_EQ(Line().Requests(), std::vector<std::string>{Expected});
    EXPECT_EQ(W.EditReceiveCommandDec->text(), "1");
    EXPECT_TRUE(W.EditReceiveAddress->text().endsWith("80 12 34 56 "))
        << W.EditReceiveAddress->text().toStdString();
    EXPECT_EQ(W.EditResponseCode->text(), "00");
    EXPECT_EQ(ControlColor(W.EditResponseCode), clLime);
    EXPECT_EQ(W.EditDeviceStatus->text(), "00");
    EXPECT_EQ(ControlColor(W.EditDeviceStatus), clLime);
    EXPECT_EQ(W.EditReceiveCheckSum->text().size(), 2);
    // Unit (millimeters), then the primary value; its four bytes read as a float and a number.
    const QString Data = W.MemoReceiveData->toPlainText();
    ASSERT_TRUE(Data.startsWith("31 44 9A ")) << Data.toStdString();
    SelectAnswer(3, 11);
    const QRegularExpression Plain(
        QStringLiteral("^123\\d\\%1\\d{3}$").arg(QLocale::system().decimalPoint()));
    EXPECT_TRUE(Plain.match(W.EditFloat->text()).hasMatch()) << W.EditFloat->text().toStdString();
    EXPECT_EQ(W.EditInteger->text(),
              QString::number(Data.mid(3, 11).remove(' ').toUInt(nullptr, 16)));

    // A command the device refuses (too few data bytes): its code in red, also in the log.
    Retype(W.EditSendCommandDec, "200");
    Send();
    EXPECT_EQ(W.EditReceiveCommandDec->text(), "200");
    EXPECT_EQ(W.EditResponseCode->text(), "05");
    EXPECT_EQ(ControlColor(W.EditResponseCode), clRed);
    EXPECT_EQ(W.MemoReceiveData->toPlainText(), "");
    EXPECT_FALSE(FormProtokoll->IsEmpty());
  });
}

TEST_F(DirectCommandTest, ASecondSendWhileTheFirstRunsAndAnAnswerWithoutStatusBytes) {
  AddDevice();
  Start();
  WithWindow([&] {
    TFormDirectCommand& W = *FormDirectCommand;
    const unsigned Before = Line().RequestCount();
    Dialogs().Expect("Thread not ready.", "OK");
    QTest::mouseClick(W.ButtonSend, Qt::LeftButton);
    QTest::mouseClick(W.ButtonSend, Qt::LeftButton);
    WaitIdle();
    EXPECT_EQ(Line().RequestCount() - Before, 1u);
    const QString Answer = W.MemoReceiveData->toPlainText();
    EXPECT_FALSE(Answer.isEmpty());

    // The link refuses the answer with a clear message; the fields keep the last answer.
    Line().AddFault({.Kind = sim::FaultKind::MissingStatus, .Count = 1, .Value = 1});
    Dialogs().Expect("byte count less than 2", "OK");
    Send();
    EXPECT_EQ(W.MemoReceiveData->toPlainText(), Answer);
    EXPECT_EQ(W.EditResponseCode->text(), "00");
  });
}

}  // namespace
}  // namespace e2e
