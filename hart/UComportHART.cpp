/*
 * Builds and checks HART frames on top of TComportHARTBasis. Short frames carry a polling address;
 * long frames carry the five-byte address taken from a device's command-0 answer. SearchDevice,
 * ConnectDevice and PollAddress each send command 0 and pass the answer to IdentifyAnswer, which
 * sets the addressed device and the long-address prefix that BuildLongFrame needs. Storing a
 * device's status can send command 48 over a long frame, so the long address must exist first.
 * ResponseCodeText later reads the stored status.
 */
#include "hart/UComportHART.h"

#include <clocale>

// Characters accepted while typing a float. The set is shared by all instances and refilled by
// each constructor.
std::set<char> FloatKeyChars;

namespace {

const char* const kNoDeviceFound =
    "No supported HART device was found.\r\rNOTE\rConnect a supported HART device to your HART "
    "Modem and\rthe HART Modem to the selected COM port.";
const char* const kNoDeviceAddressed =
    "No HART device was found.\r\rNOTE\rConnect a supported HART device to your HART Modem "
    "and\rthe HART Modem to the selected COM port.";
const char* const kDeviceDoesNotRespond =
    "The HART device does not respond.\r\rNOTE\rConnect a supported HART device to your HART "
    "Modem and\rthe HART Modem to the selected COM port.";
const char* const kAskAddress0 =
    "No supported HART device found on address 0! \r\rWhat do you like to do?\r";
const char* const kSearchStatus = "Search HART device (polling)";

// Command-0 polls wait 1000 ms per attempt; command 48 waits 800 ms.
constexpr unsigned kPollTimeoutMs = 1000;
constexpr unsigned kCommand48TimeoutMs = 800;
// Bit in the field device status byte that makes SetDeviceStatus read command 48.
constexpr uint8_t kMoreStatusAvailable = 0x10;

std::string SearchProgress(unsigned PollingAddress) {
  return "Search HART device (Polling Address " + std::to_string(PollingAddress) + ")";
}

// The check byte of a frame is the XOR of every byte after the preambles.
uint8_t XorOf(const std::string& Bytes) {
  uint8_t Value = 0;
  for (unsigned char Byte : Bytes) Value ^= Byte;
  return Value;
}

}  // namespace

TComportHART::TComportHART(const std::string& DevicePath) : TComportHARTBasis(DevicePath, 1200) {
  BuildFloatKeyChars();
}

TComportHART::TComportHART() { BuildFloatKeyChars(); }

void TComportHART::BuildFloatKeyChars() {
  // The decimal point comes from the C locale current at construction; a later locale change is
  // not seen until another object is built.
  FloatKeyChars = {'\b',
                   '-',
                   '0',
                   '1',
                   '2',
                   '3',
                   '4',
                   '5',
                   '6',
                   '7',
                   '8',
                   '9',
                   *std::localeconv()->decimal_point};
}

void TComportHART::BuildShortFrame(uint8_t PollingAddress, std::string& Frame) const {
  std::string Body;
  Body += static_cast<char>(FIsMaster ? 0x02 : 0x06);
  // Polling address plus 0x80: address 5 gives 0x85. With delimiter 0x02, the body 02 85 00 00 has
  // the check byte 0x87.
  Body += static_cast<char>(PollingAddress + 0x80);
  Body += '\0';  // command 0
  Body += '\0';  // byte count
  Frame = std::string(FPreambleCount, '\xFF') + Body + static_cast<char>(XorOf(Body));
}

void TComportHART::BuildLongAddress() {
  std::string Head;
  Head += static_cast<char>(FIsMaster ? 0x82 : 0x86);
  // The upper two bits of the first byte are the master and burst bits: a revision-7 expanded
  // device type (0xF9F5) gives only its lower six bits (0xB9, not 0xF9).
  Head += static_cast<char>((FManufacturerId & 0x3F) | 0x80);
  // Only the low byte of the device type is sent. The device ID follows as three big-endian bytes,
  // e.g. 0x000505 as 00 05 05.
  Head += static_cast<char>(FDeviceType & 0xFF);
  Head += static_cast<char>((FDeviceId >> 16) & 0xFF);
  Head += static_cast<char>((FDeviceId >> 8) & 0xFF);
  Head += static_cast<char>(FDeviceId & 0xFF);
  // The head's XOR is kept so that BuildLongFrame only folds in the request. The preamble count is
  // fixed into FAddress when it is built.
  FAddressXor = XorOf(Head);
  FAddress = std::string(FPreambleCount, '\xFF') + Head;
}

void TComportHART::BuildLongFrame(const std::string& Request, std::string& Frame) const {
  if (NoDeviceAddressed()) throw Exception(kNoDeviceAddressed);
  // Request is command, byte count and data. Because XOR is associative, FAddressXor ^
  // XorOf(Request) equals the XOR over head and request; command 48 with no data gives FAddressXor
  // ^ 0x30.
  Frame = FAddress + Request + static_cast<char>(FAddressXor ^ XorOf(Request));
}

// Checks the command-0 answer in `answer`; false for a device of another maker while only ours
// are allowed. An accepted device becomes the addressed one.
bool TComportHART::IdentifyAnswer() {
  const TArrayChar& D = FAnswer.Data;
  // Position 13 is the last one read; a shorter answer is not a command-0 answer.
  if (FAnswer.Command != 0 || D.size() < 14 || D[2] != 254)
    throw EInconsistentException("answer inconsistent");
  // A rejected device returns before any member changes, so the previously addressed device stays
  // in place.
  if (D[3] != kTalvorManufacturerCode && FOnlySupportedDevices) return false;
  FManufacturerId = D[3];
  // With universal revision 7 in D[6], the type is 16 bits from D[3] and D[4]; otherwise it is
  // D[4] alone. For example, D[4] = 129 gives family 2.
  FDeviceType = D[6] == 7 ? D[3] * 256 + D[4] : D[4];
  SetDeviceFamily(FDeviceType == 128 ? 1 : FDeviceType == 129 ? 2 : 0);
  FDeviceId = (D[11] << 16) | (D[12] << 8) | D[13];
  BuildLongAddress();
  return true;
}

void TComportHART::StoreRevisions() {
  const TArrayChar& D = FAnswer.Data;
  FUniversalRevision = D[6];
  FDeviceRevision = D[7];
  FSoftwareRevision = D[8];
  // Only the upper five bits of D[9] form the hardware revision: 0x29 gives 5.
  FHardwareRevision = D[9] >> 3;
}

void TComportHART::AcceptDevice() {
  // Must run after IdentifyAnswer, because SetDeviceStatus may send command 48 on the long
  // address.
  StoreRevisions();
  SetDeviceStatus(FAnswer.Data[0], FAnswer.Data[1], static_cast<uint8_t>(FAnswer.Command),
                  kSearchStatus);
}

bool TComportHART::SearchDevice(ISearchSender* Sender) {
  std::string Frame;
  THARTFrame Answer;
  for (unsigned Address = 0; Address <= 15; ++Address) {
    if (Sender) Sender->ShowProgress(SearchProgress(Address));
    BuildShortFrame(static_cast<uint8_t>(Address), Frame);
    try {
      SendAndReceive(Frame, kPollTimeoutMs, Answer);
    } catch (const ETimeoutException&) {
      if (Cancelled()) throw;  // the program is closing: no question, no further address
      if (Address == 15) throw Exception(kNoDeviceFound);
      if (Address == 0 && Sender) {
        // Asked only at address 0 and only with a Sender. Choice 1 restarts, choice 2 goes on with
        // address 1, and any other choice ends the search.
        const uint8_t Choice = Sender->AskUser(kAskAddress0);
        if (Choice == 1) {
          // The loop's ++Address wraps the largest unsigned value to 0, so progress is shown again
          // from address 0.
          Address = static_cast<unsigned>(-1);  // the whole search again from address 0
        } else if (Choice != 2) {
          throw Exception(kNoDeviceFound);
        }
      }
      continue;
    }
    // A non-command-0 or too-short answer makes IdentifyAnswer throw, which this loop does not
    // catch. A foreign device is skipped until address 15.
    if (!IdentifyAnswer()) {
      if (Address == 15) throw EInconsistentException("No supported HART device was found.");
      continue;
    }
    AcceptDevice();
    // Set after AcceptDevice, so the status handler still sees the previous polling address.
    FPollingAddress = static_cast<uint8_t>(Address);
    return true;
  }
  return false;  // not reached: address 15 always returns or raises
}

bool TComportHART::ConnectDevice(ISearchSender* Sender) {
  // Uses the polling address already stored. It returns true or throws; a time-out becomes the
  // fixed "does not respond" text.
  if (Sender) Sender->ShowProgress(SearchProgress(FPollingAddress));
  std::string Frame;
  THARTFrame Answer;
  BuildShortFrame(FPollingAddress, Frame);
  try {
    SendAndReceive(Frame, kPollTimeoutMs, Answer);
  } catch (const ETimeoutException&) {
    throw Exception(kDeviceDoesNotRespond);
  }
  if (!IdentifyAnswer()) throw EInconsistentException("No supported HART device was found.");
  AcceptDevice();
  return true;
}

void TComportHART::PollAddress(uint8_t PollingAddress, TDeviceIdentity& Identity) {
  std::string Frame;
  THARTFrame Answer;
  BuildShortFrame(PollingAddress, Frame);
  // Time-outs pass through unchanged, so a scanning caller can tell a silent address from a
  // foreign device.
  SendAndReceive(Frame, kPollTimeoutMs, Answer);
  // IdentifyAnswer has already made the polled device the addressed one. Revisions and status are
  // not stored, and FPollingAddress stays as it was.
  if (!IdentifyAnswer()) throw ENoTalvorDeviceException("Not a supported HART Device - Ignoring");
  const TArrayChar& D = FAnswer.Data;
  Identity.ManufacturerId = FManufacturerId;
  Identity.DeviceType = FDeviceType;
  Identity.UniversalRevision = D[6];
  Identity.DeviceRevision = D[7];
  Identity.SoftwareRevision = D[8];
  Identity.HardwareRevision = D[9] >> 3;
  Identity.DeviceId = FDeviceId;
}

void TComportHART::SetDeviceStatus(uint8_t FirstStatus, uint8_t FieldDeviceStatus, uint8_t Command,
                                   const std::string& Operation) {
  TDeviceStatus& S = FDeviceStatus;
  S.Command = Command;
  S.Description = Operation;
  // The top bit marks a communication error; ResponseCode keeps the whole byte, bit included.
  S.CommError = (FirstStatus & 0x80) != 0;
  S.ResponseCode = FirstStatus;
  S.FieldDeviceStatus = FieldDeviceStatus;
  // Cleared first, so no flag from an earlier device survives when command 48 is skipped or throws
  // before writing them.
  S.HARTParameterError = S.TransmitterParameterError = S.MeasurementError = false;
  S.ErrorCounterError = S.LowVoltageError = S.DryWarning = false;
  if (FieldDeviceStatus & kMoreStatusAvailable)
    ReadAdditionalDeviceStatus(S.HARTParameterError, S.TransmitterParameterError,
                               S.MeasurementError, S.ErrorCounterError, S.LowVoltageError,
                               S.DryWarning);
  // Called last, once the status is complete; a throwing command 48 skips it.
  if (OnDeviceStatus) OnDeviceStatus(*this, FDeviceStatus);
}

void TComportHART::ReadAdditionalDeviceStatus(bool& HARTParameterError,
                                              bool& TransmitterParameterError,
                                              bool& MeasurementError, bool& ErrorCounterError,
                                              bool& LowVoltageError, bool& DryWarning) {
  std::string Frame;
  THARTFrame Answer;
  // Command 48 (0x30) with a byte count of 0, sent to the addressed device.
  BuildLongFrame(std::string("\x30\x00", 2), Frame);
  SendAndReceive(Frame, kCommand48TimeoutMs, Answer);
  // An answer without payload (a device refusing command 48) reports no additional status.
  const uint8_t Bits = Answer.Data.size() > 2 ? Answer.Data[2] : 0;
  // Bits 0 to 5 of the first additional status byte map to the six flags in order; 0x21 sets
  // HARTParameterError and DryWarning.
  HARTParameterError = Bits & 0x01;
  TransmitterParameterError = Bits & 0x02;
  MeasurementError = Bits & 0x04;
  ErrorCounterError = Bits & 0x08;
  LowVoltageError = Bits & 0x10;
  DryWarning = Bits & 0x20;
}

void TComportHART::ResponseCodeText(uint16_t Command, std::string& Text) const {
  // The code comes from the last stored status. Command only selects a command-specific meaning:
  // code 9 is "Applied Process Too High" for command 36 and "Invalid Parameter" for command 1.
  const unsigned R = FDeviceStatus.ResponseCode;
  const unsigned C = Command;
  auto Is = [C](std::initializer_list<unsigned> Commands) {
    for (unsigned Each : Commands)
      if (C == Each) return true;
    return false;
  };
  switch (R) {
    case 0:
      Text = "Success";
      return;
    case 2:
      Text = C == 6 ? "Invalid Poll Address Selection" : "Invalid Selection";
      return;
    case 3:
      Text = "Passed Parameter Too Large";
      return;
    case 4:
      Text = "Passed Parameter Too Small";
      return;
    case 5:
      Text = "Too Few Data Bytes Received";
      return;
    case 6:
      Text = "Device-Specific Command Error";
      return;
    case 7:
      Text = "In Write Protect Mode";
      return;
    case 8:
      Text = Is({34, 55, 205, 206}) ? "Warning: Set To Nearest Possible Value"
             : C == 35 ? "Warning: Set To Nearest Possible Value (Upper or Lower Range Pushed)"
             : C == 36 ? "Warning: Set To Nearest Possible Value (Upper Range Value Pushed)"
             : C == 48 ? "Warning: Update In Progress"
                       : "Warning: Update Failure";
      return;
    case 9:
      Text = C == 18        ? "Invalid Date Code Detected"
             : C == 35      ? "Lower Range Value Too High"
             : Is({36, 37}) ? "Applied Process Too High"
             : C == 38      ? "Configuration Change Counter Mismatch"
             : Is({45, 46}) ? "Incorrect Loop Current Mode or Value"
                            : "Invalid Parameter";
      return;
    case 10:
      Text = C == 35        ? "Lower Range Value Too Low"
             : Is({36, 37}) ? "Applied Process Too Low"
                            : "Undefined";
      return;
    case 11:
      Text = C == 35            ? "Upper Range Value Too High"
             : Is({40, 45, 46}) ? "Loop Current Not Active (Device in Multidrop Mode)"
             : C == 53          ? "Invalid Device Variable Code"
                                : "Undefined";
      return;
    case 12:
      Text = C == 6    ? "Invalid Mode Selection"
             : C == 35 ? "Upper Range Value Too Low"
             : C == 53 ? "Invalid Units Code"
                       : "Invalid Selection";
      return;
    case 14:
      Text = C == 9         ? "Warning: Dynamic Variables Returned for Device Variables"
             : Is({35, 36}) ? "Warning: Span Too Small (Device Accuracy May Be Impaired)"
             : C == 37
                 ? "Warning: New Lower Range Value Pushed Upper Range Value Over Transducer Limit"
                 : "Undefined";
      return;
    case 16:
      Text = "Access Restricted";
      return;
    case 17:
      Text = "Invalid Device Variable Index";
      return;
    case 18:
      Text = "Invalid Units Code";
      return;
    case 19:
      Text = "Device Variable Index Not Allowed";
      return;
    case 20:
      Text = "Invalid Extended Command Number";
      return;
    case 29:
      Text = Is({35, 36}) ? "Invalid Span"
             : C == 200   ? "Passcode Wrong"
             : C == 204   ? "Old Passcode Wrong"
                          : "Undefined";
      return;
    case 30:
      Text = C == 9 ? "Warning: Command Response Truncated" : "Undefined";
      return;
    case 32:
      Text = C == 22 ? "Busy (A DR Could Not Be Started)" : "Busy";
      return;
    case 33:
      Text = "Delayed Response (DR) Initiated";
      return;
    case 34:
      Text = "Delayed Response (DR) Running";
      return;
    case 35:
      Text = "Delayed Response (DR) Dead";
      return;
    case 36:
      Text = "Delayed Response (DR) Conflict";
      return;
    case 64:
      Text = "Command Not Implemented";
      return;
  }
  // Codes without a case end here, including any value with the top bit set: 0x82 gives "Response
  // Code unknown: 130".
  Text = "Response Code unknown: " + std::to_string(R);
}

void TComportHART::DoDataWritten() {
  // Does nothing when no handler is set.
  if (OnDataWritten) OnDataWritten(*this);
}
