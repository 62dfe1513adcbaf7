/*
 * Tests that the device status window ticks exactly the boxes a status asks for, keeps its
 * captions and start visibility, and lets the user neither tick a box nor give one the focus.
 */
#include "ui/UFormDeviceStatus.h"

#include <QTest>

#include "WindowTestMain.h"

namespace {

class DeviceStatusWindow : public testing::Test {
 protected:
  TFormDeviceStatus Form;
  // Looks the box up by object name; the form's boxes are TLMDCheckBox widgets, read here through
  // QCheckBox.
  QCheckBox* Box(const char* Name) { return Form.findChild<TLMDCheckBox*>(Name); }
};

TEST_F(DeviceStatusWindow, EachBitAndFlagTicksItsOwnBox) {
  // Ordered by bit, lowest first: bit N of FieldDeviceStatus must tick BitBoxes[N] and no other
  // box.
  const char* BitBoxes[8] = {"CheckBoxPriVarOutOfLimit",     "CheckBoxNonPriVarOutOfLimit",
                             "CheckBoxLoopCurrentSaturated", "CheckBoxLoopCurrentFixed",
                             "CheckBoxMoreStatusAvailable",  "CheckBoxColdStart",
                             "CheckBoxConfigurationChanged", "CheckBoxDeviceMalfunction"};
  for (int N = 0; N < 8; ++N) {
    TDeviceStatus Status;
    Status.FieldDeviceStatus = uint8_t(1u << N);
    Form.SetStatus(Status);
    for (int M = 0; M < 8; ++M) EXPECT_EQ(Box(BitBoxes[M])->isChecked(), M == N) << N << M;
    EXPECT_FALSE(Box("CheckBoxSuccess")->isChecked());
  }
  // An all-zero status ticks the success box and no bit box.
  Form.SetStatus(TDeviceStatus{});
  EXPECT_TRUE(Box("CheckBoxSuccess")->isChecked());
  for (const char* Name : BitBoxes) EXPECT_FALSE(Box(Name)->isChecked()) << Name;

  struct Flag {
    // A member pointer lets one loop set each flag on its own.
    bool TDeviceStatus::*Field;
    const char* Name;
  } Flags[] = {{&TDeviceStatus::HARTParameterError, "CheckBoxHARTParaError"},
               {&TDeviceStatus::TransmitterParameterError, "CheckBoxTransParaError"},
               {&TDeviceStatus::MeasurementError, "CheckBoxMeasureError"},
               {&TDeviceStatus::ErrorCounterError, "CheckBoxErrorCountError"},
               {&TDeviceStatus::LowVoltageError, "CheckBoxLowVoltageError"},
               {&TDeviceStatus::DryWarning, "CheckBoxDryWarning"}};
  for (const Flag& F : Flags) {
    TDeviceStatus Status;
    Status.*F.Field = true;
    Form.SetStatus(Status);
    // Both names come from the same array, so the pointer comparison is true only for F itself.
    for (const Flag& G : Flags) EXPECT_EQ(Box(G.Name)->isChecked(), F.Name == G.Name) << F.Name;
  }
}

TEST_F(DeviceStatusWindow, CaptionsAndStartVisibility) {
  EXPECT_EQ(Form.windowTitle(), "Device Status");
  EXPECT_EQ(Form.findChild<QGroupBox*>("GroupBoxDeviceStatus")->title(), " Device Status ");
  EXPECT_EQ(Box("CheckBoxMeasureError")->text(), "Measuremant Error");
  EXPECT_GE(Form.width(), 379);
  EXPECT_GE(Form.height(), 253);
  Form.show();
  // The dry warning box starts hidden while the low voltage box is shown.
  EXPECT_FALSE(Box("CheckBoxDryWarning")->isVisible());
  EXPECT_TRUE(Box("CheckBoxLowVoltageError")->isVisible());
}

TEST_F(DeviceStatusWindow, TheUserCannotTickABoxAndCloseHidesTheWindow) {
  Form.show();
  QCheckBox* Success = Box("CheckBoxSuccess");
  const bool Before = Success->isChecked();
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  // A click must leave the box as it was and must not give it the focus.
  QTest::mouseClick(Success, Qt::LeftButton);
  EXPECT_EQ(Success->isChecked(), Before);
  EXPECT_NE(QApplication::focusWidget(), Success) << "no key can reach a box";
  QTest::mouseClick(Form.findChild<QPushButton*>("ButtonClose"), Qt::LeftButton);
  EXPECT_FALSE(Form.isVisible());
}

}  // namespace
