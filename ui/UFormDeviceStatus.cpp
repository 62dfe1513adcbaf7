#include "ui/UFormDeviceStatus.h"

TFormDeviceStatus* FormDeviceStatus = nullptr;

namespace {

bool Bit(uint8_t Byte, int N) { return (Byte >> N) & 1; }

}  // namespace

TFormDeviceStatus::TFormDeviceStatus(QWidget* Parent) : QDialog(Parent) {
  setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The boxes only show the device's state: the user must not tick them.
  for (TLMDCheckBox* Box : findChildren<TLMDCheckBox*>()) Box->FReadOnly = true;
  // The client size is the design size, or larger where the system font needs more room.
  setFixedSize(sizeHint().expandedTo(minimumSize()));
  layout()->activate();
  // Bit 4 heads the group of the additional flags that it announces: it sits on the group's
  // top edge.
  CheckBoxMoreStatusAvailable->resize(CheckBoxMoreStatusAvailable->sizeHint());
  CheckBoxMoreStatusAvailable->move(
      GroupBoxMoreStatus->x() + 8,
      GroupBoxMoreStatus->y() - CheckBoxMoreStatusAvailable->height() / 2);
  CheckBoxMoreStatusAvailable->raise();
  connect(ButtonClose, &QPushButton::clicked, this, &TFormDeviceStatus::ButtonCloseClick);
}

void TFormDeviceStatus::SetStatus(const TDeviceStatus& Status) {
  const uint8_t Byte = Status.FieldDeviceStatus;
  CheckBoxSuccess->setChecked(Byte == 0);
  CheckBoxPriVarOutOfLimit->setChecked(Bit(Byte, 0));
  CheckBoxNonPriVarOutOfLimit->setChecked(Bit(Byte, 1));
  CheckBoxLoopCurrentSaturated->setChecked(Bit(Byte, 2));
  CheckBoxLoopCurrentFixed->setChecked(Bit(Byte, 3));
  CheckBoxMoreStatusAvailable->setChecked(Bit(Byte, 4));
  CheckBoxColdStart->setChecked(Bit(Byte, 5));
  CheckBoxConfigurationChanged->setChecked(Bit(Byte, 6));
  CheckBoxDeviceMalfunction->setChecked(Bit(Byte, 7));
  CheckBoxHARTParaError->setChecked(Status.HARTParameterError);
  CheckBoxTransParaError->setChecked(Status.TransmitterParameterError);
  CheckBoxMeasureError->setChecked(Status.MeasurementError);
  CheckBoxErrorCountError->setChecked(Status.ErrorCounterError);
  CheckBoxLowVoltageError->setChecked(Status.LowVoltageError);
  CheckBoxDryWarning->setChecked(Status.DryWarning);
}

void TFormDeviceStatus::ButtonCloseClick() { close(); }
