#pragma once
// Control kinds of the windows and the colour values they carry.
//
// The window code and the worker's accessors tell edit kinds apart (a plain edit is written
// differently from an LMD edit, a numeric edit counts as a plain edit), so each kind is its own
// QLineEdit subclass. A plain QLineEdit is the plain edit kind.
//
// Colours are 32-bit values 0x00BBGGRR, or the button-face system colour. A control's colour is
// kept as the property "Color" holding that value (the value is the change mark, so it must
// survive exactly), and is painted into the control's palette.

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <cstdint>

constexpr uint32_t clWhite = 0xFFFFFF;
constexpr uint32_t clBtnFace = 0x8000000F;
constexpr uint32_t clGreen = 0x008000;
constexpr uint32_t clLime = 0x00FF00;
constexpr uint32_t clYellow = 0x00FFFF;
constexpr uint32_t clOrange = 0x0080FF;
constexpr uint32_t clRed = 0x0000FF;
// A field the user changed.
constexpr uint32_t clModified = 0xFF80FF;

// Edit kinds. Each is a QLineEdit; only the class tells them apart.
class TLMDEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;
};

// A masked edit (the passcode fields show "*").
class TMaskEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;
};

// A numeric edit; counts as a plain edit for the accessors.
class TPBEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;
};

class TAdvEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;
};

// A check box that the user cannot change while ReadOnly is set.
class TLMDCheckBox : public QCheckBox {
  Q_OBJECT
  Q_PROPERTY(bool ReadOnly MEMBER FReadOnly)
 public:
  using QCheckBox::QCheckBox;
  bool FReadOnly = false;

 protected:
  bool hitButton(const QPoint& Pos) const override {
    return !FReadOnly && QCheckBox::hitButton(Pos);
  }
  void keyPressEvent(QKeyEvent* Event) override {
    if (!FReadOnly) QCheckBox::keyPressEvent(Event);
  }
};

// A text panel of a status bar.
class TLMDStatusPanel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
};

// A plain edit (TEdit): a QLineEdit of none of the special kinds; a numeric edit counts as one.
inline bool IsPlainEdit(const QObject* Control) {
  return qobject_cast<const QLineEdit*>(Control) && !qobject_cast<const TLMDEdit*>(Control) &&
         !qobject_cast<const TMaskEdit*>(Control) && !qobject_cast<const TAdvEdit*>(Control);
}

// The colour painted for a colour value; the button face is the style's own.
QColor ToQColor(uint32_t Color);
// The control's colour value: its stored one, else white for edits and combo boxes and the
// button face for everything else.
uint32_t ControlColor(const QWidget* Control);
// Stores the colour value and paints it.
void SetControlColor(QWidget* Control, uint32_t Color);

// The colour of a field device status byte: ZeroColor for 0; otherwise yellow for bit 5 or 6,
// overridden by orange for any of bits 0 to 3, overridden by red for bit 4 or 7.
uint32_t FieldDeviceStatusColor(uint8_t Status, uint32_t ZeroColor);
