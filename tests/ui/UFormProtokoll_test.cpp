/*
 * Checks the response log window: lines added as std::string or QString land one per block in a
 * read-only memo, every way of closing empties it, and it sits under a main window at a fixed
 * size. The fixture finds the memo by its object name.
 */
#include "ui/UFormProtokoll.h"

#include <QMainWindow>
#include <QTest>

#include "KeyboardTestSupport.h"
#include "WindowTestMain.h"

namespace {

class ResponseLog : public testing::Test {
 protected:
  TFormProtokoll Form;
  QPlainTextEdit* Memo() { return Form.findChild<QPlainTextEdit*>("MemoProtokoll"); }
  void AddThreeLines() {
    // Uses both AddLine overloads; the byte 0xB0 in the std::string must come out as U+00B0.
    Form.AddLine(
        std::string("Cmd: 18: Write Tag/Descriptor/Date -> Code 7: In Write Protect Mode"));
    Form.AddLine(QString("Cmd: 35: Write Range Values -> Code 9: Lower Range Value too High"));
    Form.AddLine(
        std::string("note \xB0"
                    "C"));
  }
};

TEST_F(ResponseLog, LinesAreAppendedInOrder) {
  EXPECT_TRUE(Form.IsEmpty());
  AddThreeLines();
  EXPECT_FALSE(Form.IsEmpty());
  // Lines are joined with \n, and no line break follows the last one.
  EXPECT_EQ(Memo()->toPlainText(),
            "Cmd: 18: Write Tag/Descriptor/Date -> Code 7: In Write Protect Mode\n"
            "Cmd: 35: Write Range Values -> Code 9: Lower Range Value too High\n"
            "note \u00B0C");
  EXPECT_EQ(Memo()->document()->blockCount(), 3);
  EXPECT_TRUE(Memo()->isReadOnly());
  Form.Clear();
  EXPECT_TRUE(Form.IsEmpty());
}

// Every way of closing empties the log: the close box, Escape, and a close while hidden (the
// main window's buttons close it before their job whether it is shown or not).
TEST_F(ResponseLog, ClosingEmptiesTheLog) {
  // Escape needs the focus inside the window, so the second way clicks into the memo first.
  const std::function<void(TFormProtokoll&)> Closes[] = {
      [](TFormProtokoll& F) { F.close(); },
      [](TFormProtokoll& F) {
        ClickInto(F.findChild<QPlainTextEdit*>("MemoProtokoll"));
        PressKey(Qt::Key_Escape);
      },
  };
  for (const auto& Close : Closes) {
    AddThreeLines();
    Form.show();
    Close(Form);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_TRUE(Form.IsEmpty());
    // Showing the window again does not bring the lines back.
    Form.show();
    EXPECT_TRUE(Form.IsEmpty());
  }
  // A close while hidden clears the log too.
  Form.hide();
  AddThreeLines();
  Form.close();
  EXPECT_TRUE(Form.IsEmpty());
}

TEST_F(ResponseLog, ShowsDockedUnderTheMainWindowAndKeepsItsSize) {
  QMainWindow Main;
  Main.setGeometry(120, 80, 485, 354);
  Main.show();
  Form.show();
  // Docked means the left edge aligned with the main window's frame and the top one pixel below
  // the frame's bottom.
  EXPECT_EQ(Form.pos(), QPoint(Main.frameGeometry().left(), Main.frameGeometry().bottom() + 1));
  Main.move(200, 50);
  Form.DockTo(Main);
  EXPECT_EQ(Form.pos(), QPoint(Main.frameGeometry().left(), Main.frameGeometry().bottom() + 1));
  const QSize Size = Form.size();
  // A resize request is ignored, as the size is fixed.
  Form.resize(800, 400);
  EXPECT_EQ(Form.size(), Size);
  EXPECT_EQ(Form.windowTitle(), "Response");
}

}  // namespace
