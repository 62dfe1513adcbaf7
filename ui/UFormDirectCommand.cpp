/*
 * Builds a raw command frame from the user's fields, keeps its checksum field current while they
 * are edited, and hands the frame to the worker thread. Field edits run ComponentSomebodyChange;
 * Send refreshes the checksum, assembles the frame with BuildFrame, stores it in the worker and
 * posts the direct-command job, only while the worker is suspended. Bytes selected in the answer
 * memo are shown as a float and as an unsigned number, and numbers typed in a dialog are appended
 * to the data as bytes. The response code and device status fields are coloured from their hex
 * values, and the window's position is restored on show and stored on close.
 */
#include "ui/UFormDirectCommand.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QTimer>
#include <cstring>

#include "hart/Exceptions.h"
#include "hart/UUtilZahlensystem.h"
#include "ui/UApplication.h"
#include "ui/UControls.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UMessageDialog.h"
#include "ui/URegistryTool.h"
#include "ui/UStringTokenizer.h"
#include "worker/UFloatText.h"
#include "worker/UThreadVeltrano.h"

TFormDirectCommand* FormDirectCommand = nullptr;

namespace {

std::string Latin1(const QString& Text) { return Text.toLatin1().toStdString(); }

// An integer as the user may type it: decimal with an optional minus, or hexadecimal after "$"
// or "0x" (up to 32 bits). Anything else is a conversion error.
int64_t ParseInteger(const std::string& Text) {
  const auto Fail = [&Text] {
    return EConvertError("'" + Text + "' is not a valid integer value");
  };
  size_t Start = 0;
  int Base = 10;
  bool Negative = false;
  if (Text.rfind("$", 0) == 0) {
    Start = 1, Base = 16;
  } else if (Text.rfind("0x", 0) == 0 || Text.rfind("0X", 0) == 0) {
    Start = 2, Base = 16;
  } else if (Text.rfind("-", 0) == 0) {
    Start = 1, Negative = true;
  }
  // Hex allows up to eight digits and decimal up to ten after any prefix; a prefix alone, such as
  // "$" or "-", or an empty text fails.
  if (Start == Text.size() || Text.size() - Start > (Base == 16 ? 8u : 10u)) throw Fail();
  int64_t Value = 0;
  for (size_t I = Start; I < Text.size(); ++I) {
    const char C = Text[I];
    int Digit = -1;
    if (C >= '0' && C <= '9') Digit = C - '0';
    if (Base == 16 && C >= 'a' && C <= 'f') Digit = C - 'a' + 10;
    if (Base == 16 && C >= 'A' && C <= 'F') Digit = C - 'A' + 10;
    if (Digit < 0) throw Fail();
    Value = Value * Base + Digit;
  }
  if (Negative) Value = -Value;
  // Only decimal values are range-checked against 32 bits: "-5" gives -5, while "$FFFFFFFF" is
  // accepted as 4294967295.
  if (Base == 10 && (Value > INT32_MAX || Value < INT32_MIN)) throw Fail();
  return Value;
}

// "128 (0x80)" gives 128: the decimal number before the first "(".
int64_t LeadingNumber(const QString& Text) {
  return ParseInteger(Latin1(Text.section(QLatin1Char('('), 0, 0).trimmed()));
}

uint32_t ResponseCodeColor(const QString& Text) {
  int64_t Code = -1;
  try {
    // The code is read as hex, so "20" is 32 and colours red, and "1F" is 31 and colours yellow;
    // text that does not parse leaves the field white.
    Code = ParseInteger("$" + Latin1(Text));
  } catch (const EConvertError&) {
    return clWhite;
  }
  if (Code == 0) return clLime;
  if ((Code >= 1 && Code <= 7) || (Code >= 9 && Code <= 13) || (Code >= 15 && Code <= 23) ||
      Code == 28 || Code == 29 || (Code >= 32 && Code <= 95))
    return clRed;
  if (Code == 8 || Code == 14 || (Code >= 24 && Code <= 27) || Code == 30 || Code == 31 ||
      (Code >= 96 && Code <= 127))
    return clYellow;
  return clWhite;
}

bool IsEnter(QEvent* Event) {
  if (Event->type() != QEvent::KeyPress) return false;
  const int Key = static_cast<QKeyEvent*>(Event)->key();
  return Key == Qt::Key_Return || Key == Qt::Key_Enter;
}

// The selected answer bytes, split at blanks.
TStringTokenizer SelectedTokens(const QPlainTextEdit& Memo) {
  return TStringTokenizer(Latin1(Memo.textCursor().selectedText()), " ");
}

bool IsHexByteText(const std::string& Token) {
  // One or two hex digits; an empty token from doubled blanks fails.
  return !Token.empty() && Token.size() <= 2 &&
         Token.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

}  // namespace

TFormDirectCommand::TFormDirectCommand(QWidget* Parent) : QDialog(Parent) {
  setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(sizeHint().expandedTo(minimumSize()));
  // Enter belongs to the command field (Send) and the data memo (discarded), not to a default
  // button.
  for (QPushButton* Button : findChildren<QPushButton*>()) Button->setAutoDefault(false);
  // The memo's mouse events arrive at its viewport, so the viewport is watched rather than the
  // memo.
  for (QObject* Watched :
       {static_cast<QObject*>(EditSendCommandDec), static_cast<QObject*>(MemoSendData),
        static_cast<QObject*>(EditDeviceStatus),
        static_cast<QObject*>(MemoReceiveData->viewport())})
    Watched->installEventFilter(this);

  // Changes to these fields recompute the checksum field.
  const auto Changed = [this] { ComponentSomebodyChange(); };
  connect(EditSendPreamble, &QLineEdit::textChanged, this, Changed);
  connect(EditSendCommandDec, &QLineEdit::textChanged, this, Changed);
  connect(MemoSendData, &QPlainTextEdit::textChanged, this, Changed);
  connect(CheckBoxSendMaster, &QCheckBox::toggled, this, Changed);
  connect(EditResponseCode, &QLineEdit::textChanged, this, [this] { EditResponseCodeChange(); });
  connect(EditDeviceStatus, &QLineEdit::textChanged, this, [this] { EditDeviceStatusChange(); });
  // Handlers that may throw run under RunHandler, so a failure shows in the error box instead of
  // leaving the slot.
  connect(ButtonGetIEEE754, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonGetIEEE754Click(); }); });
  connect(ButtonUnsignedInt, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonUnsignedIntClick(); }); });
  connect(ButtonSend, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonSendClick(); }); });
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
}

void TFormDirectCommand::ParseData(std::string& Data) const {
  Data.clear();
  TStringTokenizer Tokens(Latin1(MemoSendData->toPlainText()), " ");
  for (int I = 0; I < Tokens.Count(); ++I) {
    const std::string& Token = Tokens[I];
    // Empty tokens from runs of blanks are skipped; each other token is one or two hex digits, so
    // "0a FF" gives the bytes 0x0A and 0xFF.
    if (Token.empty()) continue;
    if (Token.size() > 2) throw Exception("Data: Trible chars not allowed.");
    Data += static_cast<char>(ParseInteger("$" + Token) & 0xFF);
  }
  // The byte count travels in one byte.
  if (Data.size() > 255) throw Exception("Data: More than 255 bytes not allowed.");
}

void TFormDirectCommand::AppendAddress(std::string& Frame) const {
  const TIdentificationTexts Ids =
      IdentificationTexts ? IdentificationTexts() : TIdentificationTexts();
  const int64_t Manufacturer = LeadingNumber(Ids.ManufacturerID);
  const int64_t DeviceType = LeadingNumber(Ids.DeviceCode);
  const int64_t DeviceId = ParseInteger(Latin1(Ids.DeviceID));
  // Bit 7 of the first address byte tells the primary master from the secondary one.
  const unsigned First =
      CheckBoxSendMaster->isChecked() ? (Manufacturer & 0x7F) : ((Manufacturer & 0xFF) | 0x80);
  Frame += static_cast<char>(First);
  Frame += static_cast<char>(DeviceType & 0xFF);
  // The lowest three bytes of the device ID follow, most significant first: 0x123456 gives 12 34
  // 56.
  Frame += static_cast<char>((DeviceId >> 16) & 0xFF);
  Frame += static_cast<char>((DeviceId >> 8) & 0xFF);
  Frame += static_cast<char>(DeviceId & 0xFF);
}

void TFormDirectCommand::BuildFrame(std::string& Frame) const {
  // Preambles are written as that many 0xFF bytes; the count may be decimal or hex.
  const int64_t Preambles = ParseInteger(Latin1(EditSendPreamble->text()));
  if (Preambles < 0) throw Exception("Preambles Count less than 0");
  Frame.assign(static_cast<size_t>(Preambles), '\xFF');
  std::string Bytes;
  HexToBytes(Latin1(EditSendDelimiter->text()), Bytes);
  Frame += Bytes;
  AppendAddress(Frame);
  const int64_t Command = ParseInteger(Latin1(EditSendCommandDec->text()));
  if (Command > 255) throw Exception("Command number greater than 255");
  if (Command < 0) throw Exception("Command number less than 0");
  Frame += static_cast<char>(Command);
  std::string Data;
  ParseData(Data);
  Frame += static_cast<char>(Data.size());
  Frame += Data;
  // The checksum is taken from its field as shown, which ButtonSendClick refreshes first.
  HexToBytes(Latin1(EditSendCheckSum->text()), Bytes);
  Frame += Bytes;
}

void TFormDirectCommand::ComponentSomebodyChange() {
  try {
    std::string Frame;
    AppendAddress(Frame);
    // The checksum is the XOR of the delimiter, command, five address bytes, byte count and data,
    // with preambles left out; the delimiter is read as hex, the command as decimal unless
    // prefixed.
    unsigned Check = static_cast<unsigned>(ParseInteger("$" + Latin1(EditSendDelimiter->text())));
    Check ^= static_cast<unsigned>(ParseInteger(Latin1(EditSendCommandDec->text())));
    std::string Data;
    ParseData(Data);
    Frame += static_cast<char>(Data.size());
    Frame += Data;
    for (unsigned char Byte : Frame) Check ^= Byte;
    EditSendCheckSum->setText(QString::fromStdString(ByteToHex(static_cast<uint8_t>(Check))));
  } catch (const std::exception&) {
    // Any field that fails to parse shows "E" instead of a checksum.
    EditSendCheckSum->setText(QStringLiteral("E"));
  }
}

void TFormDirectCommand::ButtonSendClick() {
  TThreadVeltrano* Worker = ThreadVeltrano;
  if (!Worker) {
    MessageDialog->ShowInfo(QStringLiteral("Thread not assigned."));
    return;
  }
  // Jobs are posted only while the worker reports itself suspended.
  if (!Worker->Suspended()) {
    MessageDialog->ShowInfo(QStringLiteral("Thread not ready."));
    return;
  }
  // Refreshed first, so BuildFrame appends the checksum of the fields as they are now.
  ComponentSomebodyChange();
  std::string Frame;
  BuildFrame(Frame);
  // The frame is handed over through the worker's field, set before the job is posted.
  Worker->FDirectFrame = Frame;
  Worker->PostJob(&TThreadVeltrano::JobDirectCommand);
}

void TFormDirectCommand::SelectionToFloat() {
  QString Shown = QStringLiteral("Error");
  TStringTokenizer Tokens = SelectedTokens(*MemoReceiveData);
  if (Tokens.Count() == 4) {
    uint32_t Bits = 0;
    bool Valid = true;
    for (int I = 0; I < 4; ++I) {
      Valid = Valid && IsHexByteText(Tokens[I]);
      // Bytes are combined with the first selected one most significant: "41 20 00 00" gives
      // 0x41200000, whose float value is 10.
      if (Valid) Bits = (Bits << 8) | static_cast<uint32_t>(ParseInteger("$" + Tokens[I]));
    }
    float Value;
    // The 32 bits are reinterpreted as an IEEE single; the value is shown only when every token
    // was a hex byte.
    std::memcpy(&Value, &Bits, sizeof Value);
    if (Valid) Shown = QString::fromStdString(FixedText(Value, 3));
  }
  EditFloat->setText(Shown);
}

void TFormDirectCommand::SelectionToUnsigned() {
  QString Shown = QStringLiteral("Error");
  TStringTokenizer Tokens = SelectedTokens(*MemoReceiveData);
  if (Tokens.Count() <= 4) {
    std::string Joined;
    // The tokens are joined and read as one hex number: "01 00" gives 256; more than eight digits
    // in all, or a non-hex one, shows "Error".
    for (int I = 0; I < Tokens.Count(); ++I) Joined += Tokens[I];
    try {
      Shown = QString::number(static_cast<uint32_t>(ParseInteger("$" + Joined)));
    } catch (const EConvertError&) {
    }
  }
  EditInteger->setText(Shown);
}

void TFormDirectCommand::AppendToFirstDataLine(const std::string& Bytes) {
  // split always returns at least one line, so an empty memo still has a first line to append to.
  QStringList Lines = MemoSendData->toPlainText().split(QLatin1Char('\n'));
  // A typed last byte without its blank would otherwise merge with the first appended one.
  if (!Lines[0].isEmpty() && !Lines[0].endsWith(QLatin1Char(' '))) Lines[0] += QLatin1Char(' ');
  Lines[0] += QString::fromLatin1(BytesToSpacedHex(Bytes));
  // Setting the text raises textChanged, which recomputes the checksum.
  MemoSendData->setPlainText(Lines.join(QLatin1Char('\n')));
}

void TFormDirectCommand::ButtonGetIEEE754Click() {
  bool Ok = false;
  const QString Text = QInputDialog::getText(this, QStringLiteral("Veltrano"),
                                             QStringLiteral("Enter floating-point number"),
                                             QLineEdit::Normal, QString(), &Ok);
  if (!Ok) return;
  bool Converted = false;
  // Read with the system locale, so the decimal separator is the one the user's settings use.
  const double Value = QLocale::system().toDouble(Text.trimmed(), &Converted);
  if (!Converted) throw EConvertError("'" + Latin1(Text) + "' is not a valid floating point value");
  std::string Bytes;
  SingleToBytesBE(static_cast<float>(Value), Bytes);
  AppendToFirstDataLine(Bytes);
}

void TFormDirectCommand::ButtonUnsignedIntClick() {
  bool Ok = false;
  const QString Text = QInputDialog::getText(this, QStringLiteral("Veltrano"),
                                             QStringLiteral("Enter unsigned integer number"),
                                             QLineEdit::Normal, QStringLiteral("0"), &Ok);
  if (!Ok) return;
  try {
    const int64_t Value = ParseInteger(Latin1(Text));
    if (Value < 0) throw Exception("Input less than 0.");
    // Only 0 to 2147483647 is accepted, in hex as well: "$80000000" is refused.
    if (Value > INT32_MAX)
      throw EConvertError("'" + Latin1(Text) + "' is not a valid integer value");
    std::string Bytes;
    IntToBytesBE(static_cast<int32_t>(Value), 4, Bytes);
    AppendToFirstDataLine(Bytes);
  } catch (const std::exception& Error) {
    if (MessageDialog) MessageDialog->ShowError(std::string(Error.what()));
  }
}

void TFormDirectCommand::EditResponseCodeChange() {
  SetControlColor(EditResponseCode, ResponseCodeColor(EditResponseCode->text()));
}

void TFormDirectCommand::EditDeviceStatusChange() {
  uint32_t Color = clWhite;
  try {
    const int64_t Byte = ParseInteger("$" + Latin1(EditDeviceStatus->text()));
    // Values above 0xFF stay white. "50" is 0x50: bit 6 would give yellow, but bit 4 overrides it
    // with red.
    if (Byte <= 0xFF) Color = FieldDeviceStatusColor(static_cast<uint8_t>(Byte), clLime);
  } catch (const EConvertError&) {
  }
  SetControlColor(EditDeviceStatus, Color);
}

bool TFormDirectCommand::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == EditSendCommandDec && IsEnter(Event)) {
    // Enter in the command field sends, and is consumed.
    ButtonSend->click();
    return true;
  }
  // Enter in the data memo is dropped, so typing adds no line break to the data.
  if (Watched == MemoSendData && IsEnter(Event)) return true;
  if (Watched == EditDeviceStatus && Event->type() == QEvent::MouseButtonDblClick) {
    if (FormDeviceStatus) {
      FormDeviceStatus->show();
      FormDeviceStatus->raise();
    }
    return true;
  }
  if (Watched == MemoReceiveData->viewport() && Event->type() == QEvent::MouseButtonRelease)
    // After the memo has taken the release, so the selection is final.
    QTimer::singleShot(0, this, [this] {
      SelectionToFloat();
      SelectionToUnsigned();
    });
  return QDialog::eventFilter(Watched, Event);
}

void TFormDirectCommand::showEvent(QShowEvent* Event) {
  FormShow();
  QDialog::showEvent(Event);
}

void TFormDirectCommand::FormShow() {
  if (FormDeviceStatus && FormDeviceStatus->isVisible()) FormDeviceStatus->close();
  // Without the settings tool the position is neither restored nor stored.
  if (!RegistryTool) return;
  try {
    RestoreFormPosition(*this, "FormDirectCommand", 100, 150);
  } catch (const EConvertError&) {
    // Only this program writes the position; a damaged one leaves the window where it is.
  }
}

void TFormDirectCommand::done(int Result) {
  // done is reached by OK, Cancel and, through QDialog's close handling, the Close button and
  // close box, so the position is stored whichever way the window closes.
  FormClose();
  QDialog::done(Result);
}

void TFormDirectCommand::FormClose() {
  // A failed write is shown; the window closes all the same.
  if (RegistryTool) RunHandler([this] { StoreFormPosition(*this, "FormDirectCommand"); });
}
