// The identification jobs and the read and write of the Identification tab.

#include <charconv>
#include <cstdio>
#include <string>

#include "hart/UComportHART.h"
#include "ui/UControls.h"
#include "ui/UFormMain.h"
#include "worker/UThreadVeltrano.h"

namespace {

// After the writes, JobWriteIdentificationTab searches the protocol for this text to tell that the
// device refused them.
const char kWriteProtectMode[] = "In Write Protect Mode";

// The calendar's day zero: what the date field shows when the device sent no date.
constexpr TDate kDayZero{1899, 12, 30};

std::string Decimal(unsigned long Value) { return std::to_string(Value); }

// Decimal, then the same number in upper-case hexadecimal with at least Digits digits.
std::string DecimalAndHex(unsigned Value, int Digits) {
  // Example: Value 26 with Digits 2 gives "26 (0x1A)"; Value 5 with Digits 2 gives "5 (0x05)".
  char Hex[16];
  std::snprintf(Hex, sizeof Hex, "%0*X", Digits, Value);
  return Decimal(Value) + " (0x" + Hex + ")";
}

std::string FormatDate(const TDate& Date) {
  char Text[16];
  // Day and month are two digits and the year four, separated by points. kDayZero shows as
  // "30.12.1899".
  std::snprintf(Text, sizeof Text, "%02u.%02u.%04d", Date.Day, Date.Month, Date.Year);
  return Text;
}

// The whole text must be one decimal number. "12a" fails because Ptr stops before End, and a
// leading '+' or blank fails in from_chars itself.
bool ParseNumber(const std::string& Text, int& Value) {
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
  return Error == std::errc() && Ptr == End && !Text.empty();
}

// Day, month and year separated by points; a two-digit year lies in 2000..2099.
TDate ParseDate(const std::string& Text) {
  // Fail never returns. Its TDate return type only lets the callers write "return Fail();".
  const auto Fail = [&]() -> TDate { throw EConvertError("'" + Text + "' is not a valid date"); };
  const size_t First = Text.find('.');
  // The second point is searched for only after a first one was found. Otherwise npos carries
  // through to the failure below.
  const size_t Second = First == std::string::npos ? First : Text.find('.', First + 1);
  if (Second == std::string::npos) return Fail();
  int Day = 0, Month = 0, Year = 0;
  const std::string YearText = Text.substr(Second + 1);
  // Example: "5.3.24" passes with Year 24, which becomes 2024. "5.3.124" fails on its three-digit
  // year.
  if (!ParseNumber(Text.substr(0, First), Day) ||
      !ParseNumber(Text.substr(First + 1, Second - First - 1), Month) ||
      !ParseNumber(YearText, Year) || Day < 0 || Month < 0 || Year < 0 ||
      (YearText.size() != 2 && YearText.size() != 4))
    return Fail();
  if (YearText.size() == 2) Year += 2000;
  const TDate Date{Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)};
  // IsValid rejects combinations such as 31.02.
  if (!Date.IsValid()) return Fail();
  return Date;
}

int32_t ParseFinalAssemblyNumber(const std::string& Text) {
  int Value = 0;
  // One leading '+' is stripped, so "+12" gives 12. "-5" still parses here and is refused by the
  // range check below.
  if (!ParseNumber(!Text.empty() && Text[0] == '+' ? Text.substr(1) : Text, Value))
    throw EConvertError("'" + Text + "' is not a valid integer value");
  if (Value < 0) throw Exception("Final Assembly No. is less than 0");
  // The number is limited to 0..0xFFFFFF.
  if (Value > 0xFFFFFF) throw Exception("Final Assembly No. is greater than 16777215 (0xFFFFFF)");
  return Value;
}

// A long tag is padded with zero bytes; the field shows it up to the first one.
std::string UpToZero(const std::string& Text) { return Text.substr(0, Text.find('\0')); }

}  // namespace

// Edits of the LMD kind are written with their own accessor, plain edits with the base one.
void TThreadVeltrano::PutFieldText(QObject* Control, const std::string& Text) {
  // qobject_cast yields null for any control that is not a TLMDEdit, which selects the base
  // accessor.
  if (qobject_cast<TLMDEdit*>(Control))
    SetEditText(Control, Text);
  else
    SetText(Control, Text);
}

// --- Device identification ---------------------------------------------------------------------

void TThreadVeltrano::IdentifyDevice(bool Reidentify) {
  CheckTerminated();
  ShowProgress("Identify HART device");
  bool Found = true;
  // Reidentify re-reads the identity of the device already addressed and counts as found.
  // Otherwise SearchDevice may find nothing, and then no field changes and FConnected stays as it
  // was.
  if (Reidentify)
    FComportHART->ReadUniqueIdentifier();
  else
    Found = FComportHART->SearchDevice(this);
  if (!Found) return;

  TComportHART& Link = *FComportHART;
  SetText(FormMain->EditManufacturerID, DecimalAndHex(Link.FManufacturerId, 1));
  SetText(FormMain->EditDeviceCode, DecimalAndHex(Link.FDeviceType, 2));
  SetText(FormMain->EditDeviceID, Decimal(Link.FDeviceId));
  SetText(FormMain->EditUniversalCmdRev, Decimal(Link.FUniversalRevision));
  SetText(FormMain->EditDeviceRev, Decimal(Link.FDeviceRevision));
  SetText(FormMain->EditFirmwareRev, Decimal(Link.FSoftwareRevision));
  // Old MALVEN firmware has neither diagnostics nor a factory-defaults store.
  const bool FullFirmware = !(Link.FDeviceFamily == 1 && Link.FSoftwareRevision < 3);
  SetEnabled(FormMain->TabDiagnostics, FullFirmware);
  SetEnabled(FormMain->ButtonRestoreFactoryDefaults, FullFirmware);
  SetText(FormMain->EditHardwareRev, Decimal(Link.FHardwareRevision));
  // Runs after the identity fields are filled, with the family the link now holds.
  AdaptToDeviceFamily(Link.FDeviceFamily);
  // FConnected is set only on the path where a device was found.
  FConnected = true;
}

void TThreadVeltrano::JobSearchAndReadAll() {
  // The Identification tab is read after IdentifyDevice returns, whether or not SearchDevice found
  // a device.
  IdentifyDevice(false);
  ReadIdentificationTab();
}

void TThreadVeltrano::JobIdentifyAndReadAll() {
  IdentifyDevice(true);
  ReadIdentificationTab();
}

// --- Reading the Identification tab --------------------------------------------------------------

void TThreadVeltrano::ReadIdentificationTab() {
  ReadLoopConfiguration();
  ReadTagDescriptorDate();
  ReadLongTag();
  ReadMessage();
  ReadFinalAssemblyNumber();
  // The freshly read values are marked unmodified, so a later write job only sends what the user
  // changes afterwards.
  ClearModified(nullptr);
}

void TThreadVeltrano::ReadLoopConfiguration() {
  CheckTerminated();
  ShowProgress("Read Loop Configuration");
  // The start value lies outside 0..15, so if the read leaves it as it is, the combo box gets
  // index -1.
  int32_t Address = 2147483647;
  bool LoopCurrentMode = false;
  FComportHART->ReadPollingAddress(Address, LoopCurrentMode);
  SetItemIndexClean(FormMain->ComboBoxPollingAddress, Address >= 0 && Address <= 15 ? Address : -1);
  SetCheckedClean(FormMain->CheckBoxLoopCurrentMode, LoopCurrentMode);
}

void TThreadVeltrano::ReadTagDescriptorDate() {
  CheckTerminated();
  ShowProgress("Read Tag, Discriptor, Date");
  std::string Tag, Descriptor;
  // Starts at kDayZero, so a device answer without a date shows the calendar's day zero.
  TDate Date = kDayZero;
  FComportHART->ReadTagDescriptorDate(Tag, Descriptor, Date);
  PutFieldText(FormMain->EditTag, Tag);
  PutFieldText(FormMain->EditDescriptor, Descriptor);
  PutFieldText(FormMain->EditDate, FormatDate(Date));
}

void TThreadVeltrano::ReadLongTag() {
  CheckTerminated();
  ShowProgress("Read Long Tag");
  std::string LongTag;
  FComportHART->ReadLongTag(LongTag);
  PutFieldText(FormMain->EditLongTag, UpToZero(LongTag));
}

void TThreadVeltrano::ReadMessage() {
  CheckTerminated();
  ShowProgress("Read Message");
  std::string Message;
  FComportHART->ReadMessage(Message);
  PutFieldText(FormMain->EditMessage, Message);
}

void TThreadVeltrano::ReadFinalAssemblyNumber() {
  CheckTerminated();
  ShowProgress("Read Final Assembly Number");
  int32_t Number = 0;
  FComportHART->ReadFinalAssemblyNumber(Number);
  PutFieldText(FormMain->EditFinalAssemblyNo, std::to_string(Number));
}

// --- Writing the Identification tab --------------------------------------------------------------

void TThreadVeltrano::JobWriteIdentificationTab() {
  WriteLoopConfiguration();
  // Force is false here, so each write below returns at once when its fields are unmodified.
  WriteTagDescriptorDate(false);
  WriteLongTag();
  WriteMessage();
  WriteFinalAssemblyNumber();
  // A refused write leaves the user's entries in the fields: show the device's values again.
  if (ProtocolContains(kWriteProtectMode)) ReadIdentificationTab();
}

void TThreadVeltrano::WriteLoopConfiguration() {
  CheckTerminated();
  QObject* Combo = FormMain->ComboBoxPollingAddress;
  QObject* Check = FormMain->CheckBoxLoopCurrentMode;
  const bool ModeMarked = IsModified(Check);
  // Nothing is sent unless the address or the mode was changed.
  if (!IsModified(Combo) && !ModeMarked) return;
  ShowProgress("Write Loop Configuration");
  int32_t Address = GetItemIndex(Combo);
  bool LoopCurrentMode = GetChecked(Check);
  // The confirmation is asked only when the user changed the mode to off. Answering no returns
  // before the write, and neither field is marked clean.
  if (ModeMarked && !LoopCurrentMode &&
      Confirm("Analog signaling will be disabled and the analog output will be fixed to 4mA!") !=
          mrYes)
    return;
  FComportHART->WritePollingAddress(Address, LoopCurrentMode);
  // Later exchanges use the address just written.
  FComportHART->FPollingAddress = static_cast<uint8_t>(Address);
  SetItemIndexClean(Combo, Address);
  SetCheckedClean(Check, LoopCurrentMode);
}

void TThreadVeltrano::WriteTagDescriptorDate(bool Force) {
  CheckTerminated();
  QObject* Tag = FormMain->EditTag;
  QObject* Descriptor = FormMain->EditDescriptor;
  QObject* Date = FormMain->EditDate;
  // Tag, descriptor and date go out in one command. A change to any one, or Force, sends all
  // three.
  if (!Force && !IsModified(Tag) && !IsModified(Descriptor) && !IsModified(Date)) return;
  ShowProgress("Write Tag, Discriptor, Date");
  std::string TagText = GetEditText(Tag);
  std::string DescriptorText = GetEditText(Descriptor);
  // An invalid date throws here, before the device is written to.
  TDate DateValue = ParseDate(GetEditText(Date));
  FComportHART->WriteTagDescriptorDate(TagText, DescriptorText, DateValue);
  // The fields are refilled from the strings as they stand after the write call and then lose
  // their modified marks.
  PutFieldText(Tag, TagText);
  ClearModified(Tag);
  PutFieldText(Descriptor, DescriptorText);
  ClearModified(Descriptor);
  PutFieldText(Date, FormatDate(DateValue));
  ClearModified(Date);
}

void TThreadVeltrano::WriteLongTag() {
  CheckTerminated();
  QObject* Edit = FormMain->EditLongTag;
  if (!IsModified(Edit)) return;
  ShowProgress("Write Long Tag");
  std::string LongTag = GetEditText(Edit);
  FComportHART->WriteLongTag(LongTag);
  // As in ReadLongTag, only the part before the first zero byte is shown.
  PutFieldText(Edit, UpToZero(LongTag));
  ClearModified(Edit);
}

void TThreadVeltrano::WriteMessage() {
  CheckTerminated();
  QObject* Edit = FormMain->EditMessage;
  if (!IsModified(Edit)) return;
  ShowProgress("Write Message");
  std::string Message = GetEditText(Edit);
  FComportHART->WriteMessage(Message);
  PutFieldText(Edit, Message);
  ClearModified(Edit);
}

void TThreadVeltrano::WriteFinalAssemblyNumber() {
  CheckTerminated();
  QObject* Edit = FormMain->EditFinalAssemblyNo;
  if (!IsModified(Edit)) return;
  ShowProgress("Write Final Assembly Number");
  // A number that is invalid or out of range throws before the write.
  int32_t Number = ParseFinalAssemblyNumber(GetEditText(Edit));
  FComportHART->WriteFinalAssemblyNumber(Number);
  PutFieldText(Edit, std::to_string(Number));
  ClearModified(Edit);
}
