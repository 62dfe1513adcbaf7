/*
 * Tests the direct command window. It builds a frame of preambles, body and check byte from its
 * fields, and reads data as blank-separated hex bytes. It shows E for a check byte it cannot
 * compute and refuses bad fields. It colours status fields, reads selected answer bytes as a float
 * and an unsigned number, appends entered numbers to the data, handles Enter, and restores and
 * stores its position. SetUp feeds fixed identification texts and calls ComponentSomebodyChange,
 * so a check byte shows before any test changes a field.
 */
#include "ui/UFormDirectCommand.h"

#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "KeyboardTestSupport.h"
#include "WindowTestMain.h"
#include "hart/Exceptions.h"
#include "ui/UControls.h"
#include "ui/UMessageDialog.h"
#include "ui/URegistryTool.h"

namespace {

// Builds a byte string from a list of byte values.
std::string Bytes(std::initializer_list<int> List) {
  std::string Result;
  for (int B : List) Result += static_cast<char>(B);
  return Result;
}

class DirectCommand : public testing::Test {
 protected:
  TFormDirectCommand Form;
  void SetUp() override {
    Form.IdentificationTexts = [] {
      return TIdentificationTexts{"42 (0x2A)", "128 (0x80)", "1193046"};  // id 0x123456
    };
    // Recomputes the shown check byte from the new identification texts.
    Form.ComponentSomebodyChange();
  }
  std::string Frame() {
    std::string Result;
    Form.BuildFrame(Result);
    return Result;
  }
  std::string CheckSum() { return Form.EditSendCheckSum->text().toStdString(); }
  // Returns the message of whatever F throws, or "no error" when F returns normally.
  std::string FailureOf(std::function<void()> F) {
    try {
      F();
    } catch (const std::exception& E) {
      return E.what();
    }
    return "no error";
  }
};

TEST_F(DirectCommand, DefaultsBuildALongFrameWithTheShownCheckByte) {
  // This is the default body after five 0xFF preambles; the check byte is the XOR of all body
  // bytes.
  const std::string Body = Bytes({0x82, 0xAA, 0x80, 0x12, 0x34, 0x56, 0x01, 0x00});
  int Check = 0;
  for (unsigned char B : Body) Check ^= B;
  EXPECT_EQ(CheckSum(), QString::asprintf("%02X", Check).toStdString());
  EXPECT_EQ(Frame(), std::string(5, '\xFF') + Body + static_cast<char>(Check));

  // Ticking the master box turns the byte at index 6 from 0xAA into 0x2A, so the check byte
  // changes by the same 0x80.
  Form.CheckBoxSendMaster->setChecked(true);
  EXPECT_EQ(CheckSum(), QString::asprintf("%02X", Check ^ 0x80).toStdString());
  EXPECT_EQ(Frame()[6], '\x2A');

  // With no preambles the frame starts with the body's first byte.
  Form.EditSendPreamble->setText("0");
  EXPECT_EQ(Frame()[0], '\x82');
}

TEST_F(DirectCommand, DataIsReadAsBlankSeparatedHexBytes) {
  // Leading, doubled and trailing blanks are skipped, and one-digit tokens are read as bytes.
  Form.MemoSendData->setPlainText(" 1 02  a");
  std::string Data;
  Form.ParseData(Data);
  EXPECT_EQ(Data, Bytes({0x01, 0x02, 0x0A}));
  const std::string Built = Frame();
  // With five preambles, index 11 holds the command byte, then 3, the count of data bytes (0 in
  // the default frame), then the data.
  EXPECT_EQ(Built.substr(11, 5), Bytes({0x01, 0x03, 0x01, 0x02, 0x0A}));
  int Check = 0;
  // The check byte covers everything after the five preambles.
  for (size_t I = 5; I + 1 < Built.size(); ++I) Check ^= static_cast<unsigned char>(Built[I]);
  EXPECT_EQ(static_cast<unsigned char>(Built.back()), Check);
}

TEST_F(DirectCommand, BadFieldsShowEAndRefuseTheFrame) {
  struct Case {
    const char *Preambles, *Command, *Data;
    const char* Check;  // "E" when the check byte cannot be computed
    const char* Error;
  } Cases[] = {
      {"5", "1", "123", "E", "Data: Trible chars not allowed."},
      {"5", "1", "0g", "E", "'$0g' is not a valid integer value"},
      {"5", "1", "01\n02", "E", "Data: Trible chars not allowed."},
      {"5", "256", "", nullptr, "Command number greater than 255"},
      {"5", "-1", "", nullptr, "Command number less than 0"},
      {"5", "x", "", "E", "'x' is not a valid integer value"},
      {"-1", "1", "", nullptr, "Preambles Count less than 0"},
      {"", "1", "", nullptr, "'' is not a valid integer value"},
  };
  // A null Check means a value still shows although building the frame fails: an out-of-range
  // command or preamble count is refused only by BuildFrame, while unreadable fields show E at
  // once. Three-digit tokens, and a line break inside the data, give the Trible error.
  for (const Case& C : Cases) {
    Form.EditSendPreamble->setText(C.Preambles);
    Form.EditSendCommandDec->setText(C.Command);
    Form.MemoSendData->setPlainText(C.Data);
    EXPECT_EQ(CheckSum() == "E", C.Check != nullptr) << C.Command << " " << C.Data;
    EXPECT_EQ(FailureOf([this] { Frame(); }), C.Error) << C.Preambles << " " << C.Data;
  }
}

TEST_F(DirectCommand, Command256IsCheckedAsCommandZero) {
  Form.EditSendCommandDec->setText("0");
  const std::string Zero = CheckSum();
  // The check byte uses the command's low byte, so 256 checks like 0, while building the frame
  // still refuses it.
  Form.EditSendCommandDec->setText("256");
  EXPECT_EQ(CheckSum(), Zero);
}

TEST_F(DirectCommand, NoIdentifiedDeviceShowsE) {
  // Empty identification texts show E and make BuildFrame throw EConvertError.
  Form.IdentificationTexts = [] { return TIdentificationTexts{}; };
  Form.ComponentSomebodyChange();
  EXPECT_EQ(CheckSum(), "E");
  EXPECT_THROW(Frame(), EConvertError);
}

TEST_F(DirectCommand, StatusFieldsAreColouredByClass) {
  struct Case {
    const char* Text;
    uint32_t Color;
  } Codes[] = {{"00", clLime},   {"10", clRed},    {"60", clYellow}, {"0A", clRed},
               {"08", clYellow}, {"0E", clYellow}, {"1C", clRed},    {"1E", clYellow},
               {"80", clWhite},  {"xy", clWhite},  {"7F", clYellow}, {"20", clRed}};
  // Each response code or status text maps to a colour; text that is not hex leaves the field
  // white.
  for (const Case& C : Codes) {
    Form.EditResponseCode->setText(C.Text);
    EXPECT_EQ(ControlColor(Form.EditResponseCode), C.Color) << C.Text;
  }
  const Case Status[] = {
      {"00", clLime}, {"40", clYellow}, {"41", clOrange}, {"C0", clRed}, {"zz", clWhite}};
  for (const Case& C : Status) {
    Form.EditDeviceStatus->setText(C.Text);
    EXPECT_EQ(ControlColor(Form.EditDeviceStatus), C.Color) << C.Text;
  }
}

TEST_F(DirectCommand, SelectedAnswerBytesAreReadAsFloatAndUnsigned) {
  Form.show();
  // Bytes start every three characters, so a selection from 0 of length 11 covers the first four
  // bytes, 12 starts the fifth byte and 24 the ninth.
  Form.MemoReceiveData->setPlainText("3F 80 00 00 FF FF FF FF 44 9A 60 00 ");
  struct Case {
    int From, Length;
    QString Float, Integer;
  } Cases[] = {
      {0, 11, QLocale::system().toString(1.0, 'f', 3), "1065353216"},
      {0, 12, "Error", "Error"},
      {12, 11, QLocale::system().toString(double(std::numeric_limits<float>::quiet_NaN()), 'f', 3),
       "4294967295"},
      {12, 2, "Error", "255"},
      {0, 0, "Error", "Error"},
      {0, 14, "Error", "Error"},
      // Plain fixed point: no digit grouping, whatever the locale's habit.
      {24, 11, QStringLiteral("1235") + QLocale::system().decimalPoint() + "000", "1150967808"}};
  // Only one byte or four bytes can be read: four give both values and one gives only the unsigned
  // value. The trailing blank at length 12, an empty selection or five bytes give Error.
  for (const Case& C : Cases) {
    QTextCursor Cursor = Form.MemoReceiveData->textCursor();
    Cursor.setPosition(C.From);
    Cursor.setPosition(C.From + C.Length, QTextCursor::KeepAnchor);
    Form.MemoReceiveData->setTextCursor(Cursor);
    // The release makes the form read the selection; the wait and the event processing let queued
    // work finish before the fields are checked.
    QTest::mouseRelease(Form.MemoReceiveData->viewport(), Qt::LeftButton);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form.EditFloat->text(), C.Float) << C.From << "+" << C.Length;
    EXPECT_EQ(Form.EditInteger->text(), C.Integer) << C.From << "+" << C.Length;
  }
}

// Answers the next input box with Text (or cancels) and the next message box with OK.
void AnswerInput(const QString& Text, bool Ok, QString* ErrorShown = nullptr) {
  // Queued so it fires inside the input box's modal loop; the inner callback is queued after the
  // answer and finds a message box only if the form opens one.
  QTimer::singleShot(0, [=] {
    auto* Input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Input, nullptr);
    EXPECT_EQ(Input->windowTitle(), "Veltrano");
    Input->setTextValue(Text);
    Ok ? Input->accept() : Input->reject();
    QTimer::singleShot(0, [=] {
      if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (ErrorShown) *ErrorShown = Box->text();
        Box->accept();
      }
    });
  });
}

TEST_F(DirectCommand, NumberEntriesAppendTheirBytesToTheFirstDataLine) {
  TMessageDialog Dialog;
  // The form's global MessageDialog points at this local dialog until the end of the test.
  MessageDialog = &Dialog;
  Form.MemoSendData->setPlainText("01 \n02");
  // 1.0 is written in the system locale's own form, so the input reads it whatever the decimal
  // point. Its four bytes join the first line, before the second line.
  AnswerInput(QLocale::system().toString(1.0), true);
  Form.ButtonGetIEEE754->click();
  EXPECT_EQ(Form.MemoSendData->toPlainText(), "01 3F 80 00 00 \n02");
  Form.MemoSendData->clear();
  AnswerInput("258", true);
  Form.ButtonUnsignedInt->click();
  // 258 becomes four big-endian bytes, and a cancelled entry changes nothing.
  EXPECT_EQ(Form.MemoSendData->toPlainText(), "00 00 01 02 ");
  AnswerInput("7", false);
  Form.ButtonUnsignedInt->click();
  EXPECT_EQ(Form.MemoSendData->toPlainText(), "00 00 01 02 ");

  const struct {
    const char* Text;
    const char* Error;
  } Bad[] = {{"-1", "Input less than 0."},
             {"2147483648", "'2147483648' is not a valid integer value"},
             {"abc", "'abc' is not a valid integer value"}};
  // Each refused entry shows its error and leaves the data as it was; one past the largest 32-bit
  // signed integer is refused too.
  for (const auto& B : Bad) {
    QString Error;
    AnswerInput(B.Text, true, &Error);
    Form.ButtonUnsignedInt->click();
    EXPECT_EQ(Error, B.Error);
    EXPECT_EQ(Form.MemoSendData->toPlainText(), "00 00 01 02 ");
  }
  QString Error;
  AnswerInput("one", true, &Error);
  Form.ButtonGetIEEE754->click();
  EXPECT_EQ(Error, "'one' is not a valid floating point value.");
  EXPECT_EQ(Form.MemoSendData->toPlainText(), "00 00 01 02 ");
  MessageDialog = nullptr;
}

TEST_F(DirectCommand, AFloatAfterATypedByteStaysATokenOfItsOwn) {
  // No blank follows 31, so the appended bytes must start with one to keep 31 a token of its own.
  Form.MemoSendData->setPlainText("31");
  AnswerInput(QLocale::system().toString(1.0), true);
  Form.ButtonGetIEEE754->click();
  EXPECT_EQ(Form.MemoSendData->toPlainText(), "31 3F 80 00 00 ");
  std::string Data;
  Form.ParseData(Data);
  EXPECT_EQ(Data, Bytes({0x31, 0x3F, 0x80, 0, 0}));
  QTest::qWait(0);  // the answerer's look for an error box, none shown
}

TEST_F(DirectCommand, EnterSendsFromTheCommandFieldAndIsDroppedInTheDataMemo) {
  TMessageDialog Dialog;
  MessageDialog = &Dialog;
  QSignalSpy Sent(Form.ButtonSend, &QPushButton::clicked);
  Form.show();
  // Enter goes where the user's focus is, after a click into the field.
  ClickInto(Form.EditSendCommandDec);
  // Without a worker Send only says so.
  QString Shown;
  // Queued before Enter, so it answers the box that Send shows inside its modal loop.
  QTimer::singleShot(0, [&Shown] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Shown = Box->text();
      Box->accept();
    }
  });
  PressKey(Qt::Key_Return);
  EXPECT_EQ(Sent.count(), 1);
  EXPECT_EQ(Shown, "Thread not assigned.");
  MessageDialog = nullptr;
  Form.MemoSendData->setPlainText("01");
  ClickInto(Form.MemoSendData);
  // Ctrl+End puts the cursor after 01, where Enter would add a line break; the text stays on one
  // line and Send is not clicked again.
  PressKey(Qt::Key_End, Qt::ControlModifier);
  PressKey(Qt::Key_Return);
  TypeKeys(" 02");
  EXPECT_EQ(Form.MemoSendData->toPlainText(), "01 02");
  EXPECT_EQ(Sent.count(), 1);
}

TEST_F(DirectCommand, PositionIsRestoredGuardedAndStored) {
  TRegistryTool Tool("\\Software\\Talvor\\Veltrano");
  RegistryTool = &Tool;
  // A stored top of 5000 is replaced by 100 when the form is shown, while the stored left of 40 is
  // kept.
  Tool.WriteString("Forms", "FormDirectCommand.Top", "5000");
  Tool.WriteString("Forms", "FormDirectCommand.Left", "40");
  Form.show();
  EXPECT_EQ(Form.pos(), QPoint(40, 100));
  Form.move(60, 70);
  // Closing hides the form and stores the position it was moved to.
  Form.ButtonClose->click();
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(Tool.ReadInteger("Forms", "FormDirectCommand.Top", 0), 70);
  EXPECT_EQ(Tool.ReadInteger("Forms", "FormDirectCommand.Left", 0), 60);
  RegistryTool = nullptr;
}

}  // namespace
