#include "ui/UFormDeviceStatus.h"

#include <QEvent>

TFormDeviceStatus* FormDeviceStatus = nullptr;

namespace {

bool Bit(uint8_t Byte, int N) { return (Byte >> N) & 1; }

}  // namespace

uint32_t DeviceStatusColor(uint8_t FieldDeviceStatus, uint32_t ZeroColor) {
  if (FieldDeviceStatus == 0) return ZeroColor;
  uint32_t Color = kColorWhite;
  if (Bit(FieldDeviceStatus, 5) || Bit(FieldDeviceStatus, 6)) Color = kColorYellow;
  if (FieldDeviceStatus & 0x0F) Color = kColorOrange;
  if (Bit(FieldDeviceStatus, 4) || Bit(FieldDeviceStatus, 7)) Color = kColorRed;
  return Color;
}

QColor ToQColor(uint32_t Color) {
  return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

TFormDeviceStatus::TFormDeviceStatus(QWidget* Parent) : QDialog(Parent) {
  setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The boxes only show the device's state: the user must not tick them.
  for (QCheckBox* Box : findChildren<QCheckBox*>()) Box->installEventFilter(this);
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

bool TFormDeviceStatus::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return true;
    default:
      return QDialog::eventFilter(Watched, Event);
  }
}

void TFormDeviceStatus::ButtonCloseClick() { close(); }
