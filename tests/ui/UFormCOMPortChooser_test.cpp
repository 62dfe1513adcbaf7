/*
 * Tests the COM port chooser against pseudo-terminals pinned to port numbers, so the ports it
 * lists and returns depend on no real hardware. Each test pins a map of numbers to paths and then
 * runs ChooseComPort. Its modal loop fires a queued callback that records the list and the
 * selection and closes the window by the given action.
 */
#include "ui/UFormCOMPortChooser.h"

#include <pty.h>
#include <unistd.h>

#include <QTimer>

#include "RefusedAccess.h"
#include "WindowTestMain.h"
#include "hart/Exceptions.h"
#include "hart/USerialPort.h"

namespace {

// A pseudo-terminal whose device side stands in for a modem's port.
struct TPty {
  int Master = -1, Slave = -1;
  std::string Path;
  TPty() {
    char Name[128];
    // Name receives the device side's path, which is kept in Path for the pinned map.
    openpty(&Master, &Slave, Name, nullptr, nullptr);
    Path = Name;
  }
  ~TPty() {
    close(Slave);
    close(Master);
  }
};

class ComPortChooser : public testing::Test {
 protected:
  TPty Pty1, Pty3, Pty7;
  TFormCOMPortChooser Form;
  const std::string EmptyDir = testing::TempDir();

  void Pin(TPinnedPorts Pinned) {
    // From now on, each call of PortMap builds the map from the pinned ports, passing the
    // temporary directory as both of its other arguments.
    Form.PortMap = [this, Pinned] { return TComPortMap(Pinned, EmptyDir, EmptyDir); };
  }
  void SetUp() override {
    // Port 5 points nowhere, so only ports 1, 3 and 7 exist.
    Pin({{1, Pty1.Path}, {3, Pty3.Path}, {5, "/nonexistent/tty5"}, {7, Pty7.Path}});
  }
  // Runs ChooseComPort and, while its window is shown, records the list and closes it by Act.
  int Choose(uint16_t Preselect, std::function<void(TFormCOMPortChooser&)> Act,
             QStringList* Entries = nullptr, QString* Selected = nullptr) {
    // Fires once ChooseComPort runs its window's loop; the reference captures hold because Choose
    // waits for that call to return.
    QTimer::singleShot(0, [&] {
      if (Entries)
        for (int I = 0; I < Form.ComboBoxComPort->count(); ++I)
          Entries->append(Form.ComboBoxComPort->itemText(I));
      if (Selected) *Selected = Form.ComboBoxComPort->currentText();
      Act(Form);
    });
    return Form.ChooseComPort(20, Preselect);
  }
};

TEST_F(ComPortChooser, ListsTheExistingPortsAndReturnsTheChosenOne) {
  QStringList Entries;
  QString Selected;
  EXPECT_EQ(Choose(
                3, [](auto& F) { F.ButtonOK->click(); }, &Entries, &Selected),
            3);
  EXPECT_EQ(Entries, QStringList({"COM1", "COM3", "COM7"}));
  EXPECT_EQ(Selected, "COM3");
  EXPECT_EQ(Form.LabelPortPath->text().toStdString(), Pty3.Path);

  // A preselected port that does not exist falls back to the first listed one.
  EXPECT_EQ(Choose(
                5, [](auto& F) { F.ButtonOK->click(); }, nullptr, &Selected),
            1);
  EXPECT_EQ(Selected, "COM1");
  // Index 2 is COM7, and the label then shows its pseudo-terminal's path.
  Choose(0, [](auto& F) {
    F.ComboBoxComPort->setCurrentIndex(2);
    F.ButtonOK->click();
  });
  EXPECT_EQ(Form.LabelPortPath->text().toStdString(), Pty7.Path);
}

TEST_F(ComPortChooser, CancelAndTheCloseBoxGiveMinusOne) {
  EXPECT_EQ(Choose(0, [](auto& F) { F.ButtonCancel->click(); }), -1);
  // Closing the window by its close box counts as cancel.
  EXPECT_EQ(Choose(0, [](auto& F) { F.close(); }), -1);
}

// The test asks whether a port exists: one in use, or one the user may not open, is listed.
TEST_F(ComPortChooser, PortTestCountsEveryPortThatExists) {
  TPty Refused;
  Pin({{1, Pty1.Path},
       {3, Pty3.Path},
       {4, Refused.Path},
       {5, "/nonexistent/tty5"},
       {6, "/dev/null"},
       {7, Pty7.Path}});
  // Held keeps port 3 open and NoAccess makes port 4 refuse the user; the assertion confirms the
  // refusal before the cases run.
  TSerialPort Held(Pty3.Path);
  TRefusedAccess NoAccess(Refused.Path);
  ASSERT_THROW(TSerialPort{Refused.Path}, EAccessDenied);
  struct Case {
    int Port;
    bool Exists;
    const char* What;
  };
  // /dev/null exists but is not a serial device, and port 2 has no pinned path.
  for (const Case C : {Case{1, true, "free"}, Case{3, true, "in use"},
                       Case{4, true, "permission denied"}, Case{5, false, "missing"},
                       Case{6, false, "not a serial device"}, Case{2, false, "no path"}})
    EXPECT_EQ(Form.IsPortAvailable(C.Port), C.Exists) << C.What;
  QStringList Entries;
  Choose(
      0, [](auto& F) { F.ButtonCancel->click(); }, &Entries);
  // Only the ports that passed the test are listed.
  EXPECT_EQ(Entries, QStringList({"COM1", "COM3", "COM4", "COM7"}));
}

TEST_F(ComPortChooser, NoPortRaisesWithoutShowingTheWindow) {
  Pin({{4, "/nonexistent/tty4"}});
  try {
    // With no existing port the call throws before the window is shown.
    Form.ChooseComPort(20, 0);
    FAIL() << "no error";
  } catch (const Exception& Error) {
    EXPECT_STREQ(Error.what(), "No COM port was found.");
  }
  EXPECT_FALSE(Form.isVisible());
}

TEST_F(ComPortChooser, CaptionIsTheApplicationTitle) {
  EXPECT_EQ(Form.windowTitle(), "Qem Veltrano");
  // The label breaks lines with "\n" where the text has "\r\n".
  EXPECT_EQ(Form.LMDLabelHint->text().replace("\n", "\r\n"),
            "Select the serial communication port (COM port):\r\n\r\nNOTE\r\nConnect the "
            "(USB-)HART modem to the selected COM port.");
}

}  // namespace
