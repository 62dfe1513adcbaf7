// The command methods of the HART master: one method per HART command the program sends, the
// composite changes built on commands 6/7 and 13/18, and the direct command.
//
// Every method: input checks, the request in a long frame, the exchange with the command's own
// time-out, decoding only when the answer's byte count is the command's own, the data-written
// notification for writes, and last the status report with the operation text.

#include <string>

#include "hart/UComportHART.h"
#include "hart/UComportHARTUnits.h"
#include "hart/UUtilZahlensystem.h"

namespace {

// Appends Fill until Text reaches Length and leaves a text that is already as long or longer
// unchanged. Callers therefore check the upper bound themselves before padding.
void PadRight(std::string& Text, std::size_t Length, char Fill) {
  if (Text.size() < Length) Text.append(Length - Text.size(), Fill);
}

// One request byte from the low 8 bits of Value, e.g. 0x1A5 gives 0xA5. Unit codes are 16-bit but
// are sent through this, so only their low byte goes out.
std::string Byte(unsigned Value) { return std::string(1, static_cast<char>(Value & 0xFF)); }

// The four bytes of Value in the order SingleToBytesBE writes them. The answers are read back at
// the same offsets through PayloadSingle.
std::string SingleBytes(float Value) {
  std::string Bytes;
  SingleToBytesBE(Value, Bytes);
  return Bytes;
}

// The low N bytes of Value as IntToBytesBE writes them. N is 3 for the final assembly number and 2
// for counters and passcodes.
std::string BytesBE(int32_t Value, unsigned N) {
  std::string Bytes;
  IntToBytesBE(Value, N, Bytes);
  return Bytes;
}

// Packed-ASCII bytes of Text from StrToPackedAscii. Callers pad first so the text fills its field:
// 32 characters for the 24-byte message, 8 for the 6-byte tag, 16 for the 12-byte descriptor.
std::string Packed(const std::string& Text) {
  std::string Bytes;
  StrToPackedAscii(Text, Bytes);
  return Bytes;
}

// Builds the operation text for a device variable, e.g. DVText("Write Offset (DV", 2) gives "Write
// Offset (DV2)".
std::string DVText(const std::string& Head, uint8_t DeviceVariable) {
  return Head + std::to_string(DeviceVariable) + ")";
}

}  // namespace

// ---- shared steps ----

void TComportHART::Exchange(uint8_t Command, const std::string& Data, unsigned TimeoutMs) {
  // The request is command byte, byte count and data, framed by BuildLongFrame. SendAndReceive
  // throws on time-out, cancellation or a bad answer, so a return means FAnswer holds a checked
  // answer with at least its two status bytes. The local Answer copy is dropped because every
  // caller reads FAnswer.
  std::string Frame;
  BuildLongFrame(Byte(Command) + Byte(Data.size()) + Data, Frame);
  THARTFrame Answer;
  SendAndReceive(Frame, TimeoutMs, Answer);
}

// The byte count counts the two status bytes, so AnswerHas(7) means five payload bytes. The size
// check keeps the Payload helpers inside Data. An answer of status bytes only fails here, so
// decoding is skipped and the caller's values stay as they were.
bool TComportHART::AnswerHas(unsigned ByteCount) const {
  return FAnswer.ByteCount == ByteCount && FAnswer.Data.size() >= ByteCount;
}

// K and Count are payload offsets; the +2 skips response code and field device status, so K 6,
// Count 12 takes Data[8..19]. It has no range check of its own and is only called after AnswerHas
// has confirmed the byte count.
std::string TComportHART::PayloadText(unsigned K, unsigned Count) const {
  std::string Text;
  PackedAsciiToStr(std::string(FAnswer.Data.begin() + K + 2, FAnswer.Data.begin() + K + 2 + Count),
                   Text);
  return Text;
}

// The three date bytes are day, month, then year minus 1900, e.g. 15, 6, 124 give 15 June 2024. A
// day that does not exist throws EConvertError, which leaves the calling command before its
// ReportStatus.
TDate TComportHART::PayloadDate(unsigned K) const {
  const TDate Date{PayloadByte(K + 2) + 1900, PayloadByte(K + 1), PayloadByte(K)};
  if (!Date.IsValid()) throw EConvertError("Invalid argument to date encode");
  return Date;
}

// Passes response code Data[0] and field device status Data[1] to SetDeviceStatus. ParseAnswer
// refuses answers with fewer than two data bytes, so both indices exist.
void TComportHART::ReportStatus(const std::string& Operation) {
  SetDeviceStatus(FAnswer.Data[0], FAnswer.Data[1], static_cast<uint8_t>(FAnswer.Command),
                  Operation);
}

// Returns false when the byte count differs; the caller then skips decoding but still notifies and
// reports. A matching count whose first payload byte does not echo DeviceVariable throws Message,
// so neither DoDataWritten nor ReportStatus runs.
bool TComportHART::DecodeDeviceVariableEcho(uint8_t DeviceVariable, unsigned ByteCount,
                                            const std::string& Message) {
  if (!AnswerHas(ByteCount)) return false;
  if (PayloadByte(0) != DeviceVariable) throw Exception(Message);
  return true;
}

// Catches only EConvertError, the not-a-number pattern (first byte 0x7F, second at least 0x90). An
// offset outside the answer still throws EInconsistentException. Value is left unchanged when
// false is returned.
bool TComportHART::TrySingle(unsigned K, float& Value) const {
  try {
    Value = PayloadSingle(K);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// ---- universal commands ----

void TComportHART::ReadConfigurationChangeCounter(uint16_t& Counter) {
  // Command 0 again. The counter sits at payload 14..15, so any answer of at least 18 bytes is
  // accepted here, not only an exact count as AnswerHas would demand.
  Exchange(0, "", 800);
  if (FAnswer.ByteCount >= 18 && FAnswer.Data.size() >= 18)
    Counter = static_cast<uint16_t>(PayloadInt(14, 2));
  ReportStatus("Read Unique Identifier");
}

void TComportHART::ReadUniqueIdentifier() {
  // The size check ensures payload bytes 0..11 exist before any of them is read. Payload byte 0
  // must be 254 for this to be an identity answer.
  Exchange(0, "", 800);
  // Payload bytes 0..11 are needed; a shorter answer is no identity answer either.
  if (FAnswer.Command != 0 || FAnswer.Data.size() < 14 || PayloadByte(0) != 254)
    throw EInconsistentException("answer inconsistent");
  // With FOnlySupportedDevices false a device of any manufacturer code is accepted.
  if (PayloadByte(1) != kTalvorManufacturerCode && FOnlySupportedDevices)
    throw EInconsistentException("No supported HART device was found.");
  FManufacturerId = PayloadByte(1);
  FUniversalRevision = PayloadByte(4);
  // Under universal revision 7 the device type combines payload bytes 1 and 2, e.g. 0x2A and 0x05
  // give 0x2A05; otherwise only byte 2 (0x05) is kept.
  FDeviceType = FUniversalRevision == 7 ? PayloadByte(1) * 256 + PayloadByte(2) : PayloadByte(2);
  FDeviceRevision = PayloadByte(5);
  FSoftwareRevision = PayloadByte(6);
  // Keeps the top five bits of payload byte 7, e.g. 0x4B >> 3 gives 9.
  FHardwareRevision = PayloadByte(7) >> 3;
  // A 24-bit device id from payload 9..11, e.g. 0x01 0x02 0x03 give 66051.
  FDeviceId = static_cast<uint32_t>(PayloadInt(9, 3));
  // Runs after all identity fields above are stored.
  BuildLongAddress();
  ReportStatus("Read Unique Identifier");
}

void TComportHART::ReadPrimaryValue(float& Value, std::string& UnitText) {
  Exchange(1, "", 800);
  // 7 bytes: two status bytes, the unit code at payload 0, the float at 1..4.
  if (AnswerHas(7)) {
    Value = PayloadSingle(1);
    UnitText = UnitCodeToText(PayloadByte(0));
  }
  ReportStatus("Read Primary Value");
}

void TComportHART::ReadLoopCurrentAndPercent(float& Current, float& Percent) {
  Exchange(2, "", 800);
  // 10 bytes: two status bytes and two floats, current at payload 0 and percent at 4.
  if (AnswerHas(10)) {
    Current = PayloadSingle(0);
    Percent = PayloadSingle(4);
  }
  ReportStatus("Read Loop Current/Percent Of Range");
}

void TComportHART::WritePollingAddress(int32_t& Address, bool& LoopCurrentMode) {
  // The address goes out as its low byte. The echo is masked to seven bits and the mode counts as
  // on only for the value 1.
  Exchange(6, Byte(Address) + Byte(LoopCurrentMode ? 1 : 0), 1200);
  if (AnswerHas(4)) {
    Address = PayloadByte(0) & 0x7F;
    LoopCurrentMode = PayloadByte(1) == 1;
  }
  DoDataWritten();
  ReportStatus("Write Polling Address/Loop Current Mode");
}

bool TComportHART::TryReadPollingAddress(int32_t& Address, bool& LoopCurrentMode) {
  Exchange(7, "", 800);
  // Whether the group was decoded is returned, so the composites can refuse to write back values
  // that were never read. The status is reported in either case.
  const bool Decoded = AnswerHas(4);
  if (Decoded) {
    Address = PayloadByte(0) & 0x7F;
    LoopCurrentMode = PayloadByte(1) == 1;
  }
  ReportStatus("Read Polling Address/Loop Current Mode");
  return Decoded;
}

void TComportHART::ReadPollingAddress(int32_t& Address, bool& LoopCurrentMode) {
  // The decoded flag is dropped; on a short answer Address and LoopCurrentMode keep the caller's
  // values.
  TryReadPollingAddress(Address, LoopCurrentMode);
}

void TComportHART::ReadMessage(std::string& Message) {
  Exchange(12, "", 800);
  // 26 bytes: two status bytes and the 24 packed bytes of the 32-character message.
  if (AnswerHas(26)) Message = PayloadText(0, 24);
  ReportStatus("Read Message");
}

bool TComportHART::TryReadTagDescriptorDate(std::string& Tag, std::string& Descriptor,
                                            TDate& Date) {
  Exchange(13, "", 900);
  // 23 bytes: two status bytes, 6 tag bytes, 12 descriptor bytes and 3 date bytes.
  const bool Decoded = AnswerHas(23);
  if (Decoded) {
    Tag = PayloadText(0, 6);
    Descriptor = PayloadText(6, 12);
    Date = PayloadDate(18);
  }
  ReportStatus("Read Tag/Descriptor/Date");
  return Decoded;
}

void TComportHART::ReadTagDescriptorDate(std::string& Tag, std::string& Descriptor, TDate& Date) {
  TryReadTagDescriptorDate(Tag, Descriptor, Date);
}

void TComportHART::ReadPVLimits(std::string& UnitText, float& UpperLimit, float& LowerLimit) {
  Exchange(14, "", 800);
  // 18 bytes; payload bytes 0..2 are not decoded, the unit is byte 3, the limits follow as two
  // floats.
  if (AnswerHas(18)) {
    UnitText = UnitCodeToText(PayloadByte(3));
    UpperLimit = PayloadSingle(4);
    LowerLimit = PayloadSingle(8);
  }
  ReportStatus("Read PV Limits");
}

void TComportHART::ReadDeviceInformation(uint8_t& AlarmSelection, float& UpperRangeValue,
                                         float& LowerRangeValue, std::string& RangeUnitText) {
  Exchange(15, "", 800);
  // 20 bytes; payload byte 1 is skipped and bytes 11 onward are not decoded.
  if (AnswerHas(20)) {
    AlarmSelection = PayloadByte(0);
    RangeUnitText = UnitCodeToText(PayloadByte(2));
    UpperRangeValue = PayloadSingle(3);
    LowerRangeValue = PayloadSingle(7);
  }
  ReportStatus("Reas Alarm Selection/PV Range Values");
}

void TComportHART::ReadFinalAssemblyNumber(int32_t& Number) {
  Exchange(16, "", 800);
  // 5 bytes: two status bytes and a 3-byte number.
  if (AnswerHas(5)) Number = PayloadInt(0, 3);
  ReportStatus("Read Final Assem. No.");
}

void TComportHART::WriteMessage(std::string& Message) {
  // The request holds exactly 24 bytes: a longer text cannot be sent as it stands.
  if (Message.size() > 32) throw Exception("Message is too long");
  // Pads the caller's own string, so Message is changed even if the exchange later throws.
  PadRight(Message, 32, ' ');
  std::string Data;
  // A packing failure is rethrown with the operation's name; nothing has been sent then.
  try {
    Data = Packed(Message);
  } catch (const std::exception& E) {
    throw Exception(std::string("Write Message: ") + E.what());
  }
  Exchange(17, Data, 1200);
  // On a 26-byte answer Message becomes the device's echo.
  if (AnswerHas(26)) Message = PayloadText(0, 24);
  DoDataWritten();
  ReportStatus("Write Message");
}

void TComportHART::WriteTagDescriptorDate(std::string& Tag, std::string& Descriptor, TDate& Date) {
  if (Tag.size() > 8) throw Exception("Tag is too long");
  if (Descriptor.size() > 16) throw Exception("Descriptor is too long");
  PadRight(Tag, 8, ' ');
  PadRight(Descriptor, 16, ' ');
  // Tag and descriptor are packed and day and month appended. The year byte comes only after the
  // year checks, so a refused date throws before anything is sent.
  std::string Data = Packed(Tag) + Packed(Descriptor) + Byte(Date.Day) + Byte(Date.Month);
  // The year travels as year minus 1900 in one byte, so 1900..2155 is the range: 2155 - 1900 =
  // 255.
  if (Date.Year < 1900) throw Exception("Date (year) has to be greater then 1900");
  if (Date.Year > 2155) throw Exception("Date (year) has to be less then 2156");
  // A day that does not exist would be refused by the device; refuse it before sending.
  if (!Date.IsValid()) throw EConvertError("Invalid argument to date encode");
  Data += Byte(Date.Year - 1900);
  Exchange(18, Data, 1200);
  if (AnswerHas(23)) {
    Tag = PayloadText(0, 6);
    Descriptor = PayloadText(6, 12);
    // Date is cleared first, so when the echoed date is invalid PayloadDate throws and the
    // caller's Date is left empty.
    Date = TDate{};
    Date = PayloadDate(18);
  }
  DoDataWritten();
  ReportStatus("Write Tag/Descriptor/Date");
}

void TComportHART::WriteFinalAssemblyNumber(int32_t& Number) {
  // Negative numbers are refused; the number is sent as three bytes.
  if (Number < 0) throw Exception("Final Assembly Number less than 0");
  Exchange(19, BytesBE(Number, 3), 1200);
  if (AnswerHas(5)) Number = PayloadInt(0, 3);
  DoDataWritten();
  ReportStatus("Write Final Assem. No.");
}

void TComportHART::WriteFinalAssemblyNumberVar(int32_t& Number) {
  // Works on a copy: Number takes the result only when WriteFinalAssemblyNumber returns normally
  // and keeps its value when it throws.
  int32_t Copy = Number;
  WriteFinalAssemblyNumber(Copy);
  Number = Copy;
}

void TComportHART::ReadLongTag(std::string& LongTag) {
  Exchange(20, "", DefaultTimeout());
  // The 32 long-tag bytes are taken unpacked, including any NUL padding.
  if (AnswerHas(34)) LongTag.assign(FAnswer.Data.begin() + 2, FAnswer.Data.begin() + 34);
  ReportStatus("Read Long Tag");
}

void TComportHART::WriteLongTag(std::string& LongTag) {
  // The request holds exactly 32 bytes: a longer text cannot be sent as it stands.
  if (LongTag.size() > 32) throw Exception("Long Tag is too long");
  // Pads with NUL bytes, e.g. "TANK1" gets 27 of them.
  PadRight(LongTag, 32, '\0');
  Exchange(22, LongTag, 1200);
  if (AnswerHas(34)) LongTag.assign(FAnswer.Data.begin() + 2, FAnswer.Data.begin() + 34);
  DoDataWritten();
  ReportStatus("Write Long Tag");
}

void TComportHART::ResetConfigurationChangedFlag(uint16_t& Counter) {
  // Above universal revision 6 the request carries the counter as two bytes; older revisions send
  // no data. The answer echoes the counter.
  Exchange(38, FUniversalRevision > 6 ? BytesBE(Counter, 2) : std::string(), 800);
  if (AnswerHas(4)) Counter = static_cast<uint16_t>(PayloadInt(0, 2));
  DoDataWritten();
  ReportStatus("Reset Configuration Changed Flag");
}

// ---- common-practice commands ----

void TComportHART::ReadDeviceVariables(TDeviceVariable& DV0, TDeviceVariable& DV1,
                                       TDeviceVariable& DV2, TDeviceVariable& DV3) {
  // Asks for device variables 0..3. 26 bytes: two status bytes and four 6-byte slots of code, unit
  // and float.
  Exchange(33, Byte(0) + Byte(1) + Byte(2) + Byte(3), DefaultTimeout());
  if (AnswerHas(26)) {
    TDeviceVariable* const Targets[] = {&DV0, &DV1, &DV2, &DV3};
    for (unsigned Slot = 0; Slot < 4; ++Slot) {
      // Slot 2 gives K 12: code at 12, unit at 13, float at 14..17.
      const unsigned K = 6 * Slot;
      TDeviceVariable Variable;
      Variable.IsNaN = !TrySingle(K + 2, Variable.Value);
      Variable.UnitCode = PayloadByte(K + 1);
      if (Variable.UnitCode != HartUnits::kNotUsedCode)
        Variable.UnitText = UnitCodeToText(Variable.UnitCode);
      Variable.Used = Variable.UnitCode != HartUnits::kNotUsedCode;
      // The slot names its device variable; slots of other codes have no record.
      const uint8_t Code = PayloadByte(K);
      // Records are placed by the code the slot names, not by slot order. A code repeated by a
      // later slot overwrites the earlier record, and a variable no slot names keeps the caller's
      // old record.
      if (Code < 4) *Targets[Code] = Variable;
    }
  }
  ReportStatus("Read Device Variables");
}

void TComportHART::WritePVRanges(std::string& UnitText, float& UpperRangeValue,
                                 float& LowerRangeValue) {
  // The unit text is converted before sending.
  const uint16_t Unit = UnitTextToCode(UnitText);
  Exchange(35, Byte(Unit) + SingleBytes(UpperRangeValue) + SingleBytes(LowerRangeValue), 1200);
  if (AnswerHas(11)) {
    UnitText = UnitCodeToText(PayloadByte(0));
    UpperRangeValue = PayloadSingle(1);
    LowerRangeValue = PayloadSingle(5);
  }
  DoDataWritten();
  ReportStatus("Write PV Ranges");
}

void TComportHART::SetUpperRange() {
  // No answer data is decoded; the notification and status follow whatever the answer holds.
  Exchange(36, "", 1200);
  DoDataWritten();
  ReportStatus("Set Upper Range (Floater Position)");
}

void TComportHART::SetLowerRange() {
  Exchange(37, "", 1200);
  DoDataWritten();
  ReportStatus("Set Lower Range (Floater Position)");
}

void TComportHART::EnterExitFixedCurrentMode(float& Current) {
  Exchange(40, SingleBytes(Current), 1200);
  // Set to -1 before decoding, so a 6-byte answer is the only way a confirmed current is returned.
  // This write raises no OnDataWritten.
  Current = -1.0f;
  if (AnswerHas(6)) Current = PayloadSingle(0);
  ReportStatus("Enter/Exit Fixed Current Mode");
}

void TComportHART::TrimLoopCurrentZero(float& Current) {
  // On a 6-byte answer Current becomes the value the device reports back.
  Exchange(45, SingleBytes(Current), 1200);
  if (AnswerHas(6)) Current = PayloadSingle(0);
  DoDataWritten();
  ReportStatus("Trim Loop Current Zero");
}

void TComportHART::TrimLoopCurrentGain(float& Current) {
  Exchange(46, SingleBytes(Current), 1200);
  if (AnswerHas(6)) Current = PayloadSingle(0);
  DoDataWritten();
  ReportStatus("Trim Loop Current Gain");
}

void TComportHART::ReadDynamicVariableAssignments(uint8_t& PV, uint8_t& SV, uint8_t& TV,
                                                  uint8_t& QV) {
  Exchange(50, "", 1200);
  // 6 bytes: two status bytes and one code each for PV, SV, TV and QV.
  if (AnswerHas(6)) {
    PV = PayloadByte(0);
    SV = PayloadByte(1);
    TV = PayloadByte(2);
    QV = PayloadByte(3);
  }
  ReportStatus("Read Dynamic Variable Assignments");
}

void TComportHART::WriteDynamicVariableAssignments(uint8_t& PV, uint8_t& SV, uint8_t& TV,
                                                   uint8_t& QV) {
  Exchange(51, Byte(PV) + Byte(SV) + Byte(TV) + Byte(QV), 1200);
  if (AnswerHas(6)) {
    PV = PayloadByte(0);
    SV = PayloadByte(1);
    TV = PayloadByte(2);
    QV = PayloadByte(3);
  }
  DoDataWritten();
  ReportStatus("Write Dynamic Variable Assignments");
}

void TComportHART::WriteDeviceVariableUnits(uint8_t DeviceVariable, std::string& UnitText) {
  const uint16_t Unit = UnitTextToCode(UnitText);
  // 4 bytes come back: the device-variable echo and the unit code.
  Exchange(53, Byte(DeviceVariable) + Byte(Unit), 1200);
  if (DecodeDeviceVariableEcho(
          DeviceVariable, 4,
          "Write Device Variable Units: device does not respond correct Device Variable number"))
    UnitText = UnitCodeToText(PayloadByte(1));
  DoDataWritten();
  ReportStatus(DVText("Write Device Variable Units (DV", DeviceVariable));
}

void TComportHART::ReadDampingValue(uint8_t DeviceVariable, float& Damping) {
  Exchange(54, Byte(DeviceVariable), 1800);
  // Revision 7 answers carry four more bytes after the damping value.
  const unsigned ByteCount = FUniversalRevision == 7 ? 29 : 25;
  if (DecodeDeviceVariableEcho(DeviceVariable, ByteCount,
                               "Read Device Variable Information: device does not respond "
                               "correct Device Variable number"))
    TrySingle(13, Damping);  // a damping that is not a number leaves Damping unchanged
  ReportStatus(DVText("Read Damping Value (DV", DeviceVariable));
}

void TComportHART::WriteDampingValue(uint8_t DeviceVariable, float& Damping) {
  Exchange(55, Byte(DeviceVariable) + SingleBytes(Damping), 1200);
  if (DecodeDeviceVariableEcho(DeviceVariable, 7,
                               "Write Device Variable Damping Value: device does not respond "
                               "correct Device Variable number"))
    TrySingle(1, Damping);  // a damping that is not a number leaves Damping unchanged
  DoDataWritten();
  ReportStatus(DVText("Write Damping Value (DV", DeviceVariable));
}

// ---- the maker's own commands ----

void TComportHART::StoreFactoryDefaults(uint32_t Value) {
  // Family 1 sends 128, any other family 129.
  const uint8_t DeviceTypeByte = FDeviceFamily == 1 ? 128 : 129;
  Exchange(122,
           Byte(kTalvorManufacturerCode) + Byte(DeviceTypeByte) +
               BytesBE(static_cast<int32_t>(Value), 3),
           1200);
  DoDataWritten();
  ReportStatus("Store Factory Defaults");
}

void TComportHART::RestoreFactoryDefaults() {
  Exchange(211, "", 1200);
  DoDataWritten();
  ReportStatus("Restore Factory Defaults");
}

void TComportHART::WriteProtectionMode(uint16_t Passcode, bool& Protected) {
  // Data: mode byte (1 protected, 0 not) followed by the two passcode bytes.
  Exchange(200, Byte(Protected ? 1 : 0) + BytesBE(Passcode, 2), 1200);
  if (AnswerHas(3)) Protected = PayloadByte(0) == 1;
  // The only write that reports its status before the notification.
  ReportStatus("Write Protection Mode");
  DoDataWritten();
}

void TComportHART::ReadProtectionMode(bool& Protected) {
  Exchange(201, "", 800);
  if (AnswerHas(3)) Protected = PayloadByte(0) == 1;
  ReportStatus("Read Protection Mode");
}

void TComportHART::WriteAlarmSelection(uint8_t& Selection) {
  Exchange(202, Byte(Selection), 1200);
  if (AnswerHas(3)) Selection = PayloadByte(0);
  DoDataWritten();
  ReportStatus("Write Alarm Selection");
}

void TComportHART::ChangePasscode(uint16_t OldPasscode, uint16_t NewPasscode) {
  // Nothing is decoded; only the status tells whether the passcode changed.
  Exchange(204, BytesBE(OldPasscode, 2) + BytesBE(NewPasscode, 2), 1200);
  DoDataWritten();
  ReportStatus("Change Passcode");
}

void TComportHART::WriteDeviceVariableOffset(uint8_t DeviceVariable, std::string& UnitText,
                                             float& Offset) {
  const uint16_t Unit = UnitTextToCode(UnitText);
  Exchange(205, Byte(DeviceVariable) + Byte(Unit) + SingleBytes(Offset), 1200);
  // 8 bytes: two status bytes, device-variable echo, unit code and float offset.
  if (DecodeDeviceVariableEcho(DeviceVariable, 8,
                               "Write Device Variable Offset: device does not respond correct "
                               "Device Variable number")) {
    UnitText = UnitCodeToText(PayloadByte(1));
    Offset = PayloadSingle(2);
  }
  DoDataWritten();
  ReportStatus(DVText("Write Offset (DV", DeviceVariable));
}

void TComportHART::ReadDeviceVariableOffset(uint8_t DeviceVariable, std::string& UnitText,
                                            float& Offset) {
  Exchange(206, Byte(DeviceVariable), 800);
  if (DecodeDeviceVariableEcho(DeviceVariable, 8,
                               "Read Device Variable Offset: device does not respond correct "
                               "Device Variable number")) {
    UnitText = UnitCodeToText(PayloadByte(1));
    Offset = PayloadSingle(2);
  }
  ReportStatus(DVText("Read Offset (DV", DeviceVariable));
}

void TComportHART::ReadDiagnosticsData(TDiagnosticsData& Data) {
  Exchange(207, "", 800);
  // 20 bytes: two status bytes, six single-byte or two-byte fields at payload 0..5, three floats
  // at 6, 10 and 14.
  if (AnswerHas(20)) {
    Data.QualityQuotient = PayloadByte(0);
    Data.StartLevel = PayloadByte(1);
    Data.DampingLength = static_cast<uint16_t>(PayloadInt(2, 2));
    Data.PulseDuration = PayloadByte(4);
    Data.PulseHeight = PayloadByte(5);
    // The three floats are independent: one that is not a number only sets its flag.
    Data.PulseTimeBaseNaN = !TrySingle(6, Data.PulseTimeBase);
    Data.HeadTemperatureNaN = !TrySingle(10, Data.HeadTemperature);
    Data.TubeTemperatureNaN = !TrySingle(14, Data.TubeTemperature);
  }
  ReportStatus("Read Diagnostics Data");
}

void TComportHART::ReadFirmwareVersion(TFirmware& Firmware) {
  Exchange(208, "", 800);
  if (AnswerHas(5)) {
    // Three version bytes, e.g. 1, 4, 12 give the text "1.4.12".
    Firmware.Version = {PayloadByte(0), PayloadByte(1), PayloadByte(2)};
    Firmware.Text = std::to_string(Firmware.Version[0]) + "." +
                    std::to_string(Firmware.Version[1]) + "." + std::to_string(Firmware.Version[2]);
  }
  ReportStatus("Read Firmware Version");
}

void TComportHART::WriteDeviceVariableEnable(uint8_t DeviceVariable, uint8_t Enable) {
  Exchange(209, Byte(DeviceVariable) + Byte(Enable), 800);
  DoDataWritten();
  ReportStatus(DVText("Write Device Variable Enable (", DeviceVariable));
}

std::array<uint8_t, 4> TComportHART::ReadDeviceVariableEnable() {
  // The answer holds code and enable pairs at payload 0..7, so each enable is at an odd offset. On
  // a short answer all four stay 0, which reads as disabled.
  Exchange(210, Byte(0) + Byte(1) + Byte(2) + Byte(3), 800);
  std::array<uint8_t, 4> Enable{};
  if (AnswerHas(10))
    for (unsigned I = 0; I < 4; ++I) Enable[I] = PayloadByte(2 * I + 1);
  ReportStatus("Read Device Variable Enable");
  return Enable;
}

// ---- composites and the direct command ----

void TComportHART::ChangePollingAddress(int32_t& Address) {
  // Two exchanges with two status reports. Only the write raises OnDataWritten, and no write
  // happens when the read failed.
  int32_t DeviceAddress = 0;
  bool LoopCurrentMode = false;
  // Writing back a mode the device never reported could switch its loop current.
  if (!TryReadPollingAddress(DeviceAddress, LoopCurrentMode))
    throw Exception("Polling Address not changed: the device did not report its Loop Current Mode");
  WritePollingAddress(Address, LoopCurrentMode);
}

void TComportHART::ChangeLoopCurrentMode(bool& LoopCurrentMode) {
  int32_t Address = 0;
  bool DeviceMode = false;
  if (!TryReadPollingAddress(Address, DeviceMode))
    throw Exception("Loop Current Mode not changed: the device did not report its Polling Address");
  // The device's own address is written back with the caller's mode.
  WritePollingAddress(Address, LoopCurrentMode);
}

void TComportHART::ChangeTagOrDescriptor(std::string& Text, bool IsTag) {
  std::string Tag, Descriptor;
  TDate Date;
  // Writing back blanks and an empty date would wipe the fields the caller keeps.
  if (!TryReadTagDescriptorDate(Tag, Descriptor, Date))
    throw Exception(IsTag ? "Tag not changed: the device did not report its Descriptor and Date"
                          : "Descriptor not changed: the device did not report its Tag and Date");
  // Text replaces the tag or the descriptor, the other fields go back as the device reported them.
  // Text is padded and then replaced by the device's echo.
  if (IsTag)
    WriteTagDescriptorDate(Text, Descriptor, Date);
  else
    WriteTagDescriptorDate(Tag, Text, Date);
}

void TComportHART::ChangeDate(TDate& Date) {
  std::string Tag, Descriptor;
  TDate DeviceDate;
  if (!TryReadTagDescriptorDate(Tag, Descriptor, DeviceDate))
    throw Exception("Date not changed: the device did not report its Tag and Descriptor");
  // Tag and descriptor go back as read; Date is the caller's and receives the echoed date.
  WriteTagDescriptorDate(Tag, Descriptor, Date);
}

void TComportHART::DirectCommand(const std::string& Frame, unsigned TimeoutMs, THARTFrame& Answer) {
  THARTFrame Received;
  // Frame is sent as given with SendAndReceive's retries and exceptions; on a throw Answer is left
  // untouched. No OnDataWritten is raised.
  SendAndReceive(Frame, TimeoutMs, Received);
  Answer = FAnswer;
  ReportStatus("Direct Command");
}
