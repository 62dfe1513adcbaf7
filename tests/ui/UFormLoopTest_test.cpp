#include "ui/UFormLoopTest.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <future>

#include "KeyboardTestSupport.h"
#include "MainWindowTestSupport.h"
#include "WindowTestMain.h"
#include "sim/HartSim.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormMain.h"
#include "ui/UMessageDialog.h"
#include "ui/URegistryTool.h"
#include "worker/UThreadVeltrano.h"
#include "worker/WorkerTestSupport.h"

namespace {

class LoopTest : public testing::Test {
 protected:
  TRegistryTool Tool{"\\Software\\Talvor\\Veltrano"};
  TMessageDialog Dialog;
  TFormLoopTest Form;
  void SetUp() override {
    ClearSettings();
    RegistryTool = &Tool;
    MessageDialog = &Dialog;
  }
  void TearDown() override {
    RegistryTool = nullptr;
    MessageDialog = nullptr;
  }
  // Runs Execute; Act runs once the window is shown and active, and must close it.
  int Execute(std::function<void()> Act) {
    QTimer::singleShot(0, [this, Act] {
      EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &Form; }));
      Act();
    });
    return Form.Execute();
  }
};

QStringList Items(const QComboBox& Combo) {
  QStringList Texts;
  for (int I = 0; I < Combo.count(); ++I) Texts << Combo.itemText(I);
  return Texts;
}

// The window opens with the keyboard in the combo box; a typed value stays for the next opening
// and never joins the list.
TEST_F(LoopTest, FirstOpeningShowsFourAndAnEmptyFixedAtAndKeepsTheLastValue) {
  Form.EditFixedAt->setText("20.000");
  Execute([this] {
    EXPECT_EQ(Form.ComboBoxLoopTest->currentText(), "4");
    EXPECT_EQ(Form.EditFixedAt->text(), "");
    EXPECT_FALSE(Form.EditFixedAt->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), Form.ComboBoxLoopTest);
    PressKey(Qt::Key_Backspace);
    TypeKeys("12.5");
    Form.ButtonClose->click();
  });
  Execute([this] {
    EXPECT_EQ(Form.ComboBoxLoopTest->currentText(), "12.5");
    EXPECT_EQ(Items(*Form.ComboBoxLoopTest), QStringList({"4", "20"}));
    Form.close();
  });
}

// Enter in the combo box is Start and leaves the list as it is; Escape is Close. Without a worker
// Start does nothing and Close closes.
TEST_F(LoopTest, EnterStartsAndEscapeClosesWithoutAWorker) {
  QSignalSpy Started(Form.ButtonStartLoopTest, &QPushButton::clicked);
  const int Result = Execute([&] {
    Retype(Form.ComboBoxLoopTest->lineEdit(), "12.5");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(Started.count(), 1);
    PressKey(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Started.count(), 2);
    EXPECT_EQ(Form.ComboBoxLoopTest->currentText(), "12.5");
    // What is typed is what Start takes: "2" is not completed to the item "20".
    Retype(Form.ComboBoxLoopTest->lineEdit(), "2");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(Started.count(), 3);
    EXPECT_EQ(Form.ComboBoxLoopTest->currentText(), "2");
    EXPECT_EQ(Items(*Form.ComboBoxLoopTest), QStringList({"4", "20"}));
    EXPECT_TRUE(Form.isVisible());
    PressKey(Qt::Key_Escape);
  });
  EXPECT_EQ(Result, QDialog::Rejected);
  EXPECT_FALSE(Form.isVisible());
}

TEST_F(LoopTest, PositionIsGuardedAndStored) {
  StoreSetting("Forms/FormLoopTest.Left", "3000");
  StoreSetting("Forms/FormLoopTest.Top", "20");
  Execute([this] {
    EXPECT_EQ(Form.pos(), QPoint(150, 20));
    Form.move(70, 80);
    Form.ButtonClose->click();
  });
  EXPECT_EQ(StoredSetting("Forms/FormLoopTest.Top"), "80");
  EXPECT_EQ(StoredSetting("Forms/FormLoopTest.Left"), "70");
}

TEST_F(LoopTest, OpensBesideTheDeviceStatusWindowNotOverIt) {
  TFormDeviceStatus Status;
  FormDeviceStatus = &Status;
  Status.move(160, 110);  // its default place, which the loop test's default overlaps
  Status.show();
  Execute([&] {
    EXPECT_FALSE(Form.frameGeometry().intersects(Status.frameGeometry()));
    EXPECT_TRUE(Status.screen()->availableGeometry().contains(Form.frameGeometry()));
    Form.close();
  });
  FormDeviceStatus = nullptr;
}

// While a job runs the window refuses to close, by Escape as by Close, and says why; once the job
// has ended it closes.
TEST_F(LoopTest, ABusyWorkerKeepsTheWindowOpen) {
  sim::SimLine Line;
  StoreSetting("Ports/COM5", QString::fromStdString(Line.SlavePath()));
  TFormMain Main(nullptr, std::chrono::milliseconds(0), "/nonexistent/TalvorVeltrano.ini");
  FormMain = &Main;
  ThreadVeltrano = new TThreadVeltrano(false, nullptr, nullptr, 5, std::chrono::milliseconds(0));
  std::promise<void> Release;
  ThreadVeltrano->FJob = [Released = Release.get_future().share()] { Released.wait(); };
  ThreadVeltrano->Resume();
  TBoxAnswerer Boxes;
  Execute([&] {
    PressKey(Qt::Key_Escape);  // the box is answered while the key is handled
    EXPECT_TRUE(Form.isVisible());
    Release.set_value();
    ProcessEventsUntil([] { return ThreadVeltrano->Suspended(); });
    Form.ButtonClose->click();
  });
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(Boxes.Texts,
            QStringList({"The last command is still in progress. Please try again later."}));
  ThreadVeltrano->ClosePortAndFree();
  ThreadVeltrano = nullptr;
  FormMain = nullptr;
}

}  // namespace
