// The device status record, command 48 and the response-code texts.

#include <gtest/gtest.h>

#include "SimLink.h"

namespace {

using sim::FaultKind;

// The six status flags as one comparable value; {} means all false.
struct Flags {
  bool HARTParameter, TransmitterParameter, Measurement, ErrorCounter, LowVoltage, Dry;
  bool operator==(const Flags&) const = default;
};

// Fields are taken in the order Flags declares them, so the expected tuples in the cases read in
// that order.
Flags FlagsOf(const TDeviceStatus& S) {
  return {S.HARTParameterError, S.TransmitterParameterError, S.MeasurementError,
          S.ErrorCounterError,  S.LowVoltageError,           S.DryWarning};
}

// Printed as six 0/1 digits in field order for gtest failure messages.
std::ostream& operator<<(std::ostream& Out, const Flags& F) {
  return Out << F.HARTParameter << F.TransmitterParameter << F.Measurement << F.ErrorCounter
             << F.LowVoltage << F.Dry;
}

class Status : public ::testing::Test {
 protected:
  Status() {
    // One attempt per request, so request counts match the commands sent; every status event is
    // kept.
    S.Link.SetNumberOfAttempts(1);
    S.Link.OnDeviceStatus = [this](TComportHART&, TDeviceStatus St) { Events.push_back(St); };
  }
  // Adds our device at 0 with the given status bytes and connects without a sender; exceptions
  // reach the caller.
  void Connect(uint8_t FieldDeviceStatus, uint8_t AdditionalStatus) {
    sim::DeviceConfig C = OurDevice(0);
    C.FieldDeviceStatus = FieldDeviceStatus;
    C.AdditionalStatus = AdditionalStatus;
    S.Line.AddDevice(C);
    S.Link.ConnectDevice(nullptr);
  }
  SimLink S;
  std::vector<TDeviceStatus> Events;
};

struct MoreStatusCase {
  const char* Name;
  uint8_t FieldDeviceStatus;
  uint8_t AdditionalStatus;
  // Requests sent by the connect: 1 for command 0 alone, 2 when command 48 follows.
  unsigned Requests;
  Flags Expected;
};
void PrintTo(const MoreStatusCase& C, std::ostream* Out) { *Out << C.Name; }

class MoreStatus : public Status, public ::testing::WithParamInterface<MoreStatusCase> {};

TEST_P(MoreStatus, Command48OnlyWhenMoreStatusIsAvailable) {
  const MoreStatusCase& C = GetParam();
  Connect(C.FieldDeviceStatus, C.AdditionalStatus);
  EXPECT_EQ(S.Line.RequestCount(), C.Requests);
  if (C.Requests == 2) {
    // Byte 11 of a long frame is the command, after five preambles, the start byte and five
    // address bytes.
    EXPECT_EQ(static_cast<uint8_t>(S.Line.Requests()[1][11]), 48);
  }
  ASSERT_EQ(Events.size(), 1u);
  const TDeviceStatus& St = Events[0];
  EXPECT_EQ(FlagsOf(St), C.Expected);
  EXPECT_EQ(St.FieldDeviceStatus, C.FieldDeviceStatus);
  // There is one event only, with command 0's code and text, but its flags are taken from command
  // 48's payload.
  EXPECT_EQ(St.Command, 0) << "command 48 reports no status of its own";
  EXPECT_EQ(St.Description, "Search HART device (polling)");
  EXPECT_EQ(St.ResponseCode, 0);
  EXPECT_FALSE(St.CommError);
  EXPECT_EQ(FlagsOf(S.Link.FDeviceStatus), C.Expected);
}

// Bit 0x10 of the field device status asks for command 48, whose payload sets the flags: 0x25 sets
// bits 0, 2 and 5, giving HART parameter, measurement and dry. 0xEF has every other bit, so only
// command 0 is sent and the flags stay false.
INSTANTIATE_TEST_SUITE_P(
    FieldDeviceStatus, MoreStatus,
    ::testing::Values(
        MoreStatusCase{"Payload0x25", 0x10, 0x25, 2, {true, false, true, false, false, true}},
        MoreStatusCase{"AllSixBits", 0x10, 0xFF, 2, {true, true, true, true, true, true}},
        // One bit at a time: each flag has its own bit, bits 6 and 7 none.
        MoreStatusCase{"Bit0", 0x10, 0x01, 2, {true, false, false, false, false, false}},
        MoreStatusCase{"Bit1", 0x10, 0x02, 2, {false, true, false, false, false, false}},
        MoreStatusCase{"Bit2", 0x10, 0x04, 2, {false, false, true, false, false, false}},
        MoreStatusCase{"Bit3", 0x10, 0x08, 2, {false, false, false, true, false, false}},
        MoreStatusCase{"Bit4", 0x10, 0x10, 2, {false, false, false, false, true, false}},
        MoreStatusCase{"Bit5", 0x10, 0x20, 2, {false, false, false, false, false, true}},
        MoreStatusCase{"Bits6And7", 0x10, 0xC0, 2, {}},
        MoreStatusCase{"EveryOtherBitAsksNothing", 0xEF, 0xFF, 1, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A device that refuses command 48 sends no payload: no bits to take, the flags stay false.
TEST_F(Status, Command48WithoutPayloadLeavesTheFlagsFalse) {
  // Command 48 is answered with response code 64, Command Not Implemented in the text table below.
  S.Line.AddFault({FaultKind::ResponseCode, 48, -1, 64});
  Connect(0x10, 0x3F);
  EXPECT_EQ(S.Line.RequestCount(), 2u);
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(FlagsOf(Events[0]), Flags{});
  EXPECT_EQ(Events[0].ResponseCode, 0) << "the status stays the one of command 0";
}

TEST_F(Status, FailedCommand48EndsTheCommandWithoutAStatusEvent) {
  // Command 48 gets no answer, and the time-out leaves ConnectDevice before any status event is
  // raised.
  S.Line.AddFault({FaultKind::Silence, 48, -1, 0});
  EXPECT_THROW(Connect(0x10, 0x3F), ETimeoutException);
  EXPECT_TRUE(Events.empty());
  EXPECT_FALSE(S.Link.NoDeviceAddressed()) << "the device was addressed before the status";
}

TEST_F(Status, SetDeviceStatusRecordsTheAnswerWhateverItsCode) {
  // The arguments are response code, field device status, command and description; the event is
  // raised at once and no request is sent.
  S.Link.SetDeviceStatus(7, 0x41, 18, "Write Tag");
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].Command, 18);
  EXPECT_EQ(Events[0].Description, "Write Tag");
  EXPECT_EQ(Events[0].ResponseCode, 7);
  EXPECT_EQ(Events[0].FieldDeviceStatus, 0x41);
  EXPECT_EQ(S.Line.RequestCount(), 0u);
}

struct CodeCase {
  uint8_t Code;
  uint16_t Command;
  const char* Text;
};

TEST_F(Status, ResponseCodeTextsDependOnTheCommand) {
  // Texts depend on the code and the command: code 8 reads differently after 35, 36, 48 and 54.
  // Codes with texts for some commands give "Undefined" after others, and codes with no text at
  // all give "Response Code unknown: N".
  const CodeCase Cases[] = {
      {0, 0, "Success"},
      {2, 6, "Invalid Poll Address Selection"},
      {2, 7, "Invalid Selection"},
      {5, 1, "Too Few Data Bytes Received"},
      {7, 18, "In Write Protect Mode"},
      {8, 55, "Warning: Set To Nearest Possible Value"},
      {8, 206, "Warning: Set To Nearest Possible Value"},
      {8, 35, "Warning: Set To Nearest Possible Value (Upper or Lower Range Pushed)"},
      {8, 36, "Warning: Set To Nearest Possible Value (Upper Range Value Pushed)"},
      {8, 48, "Warning: Update In Progress"},
      {8, 54, "Warning: Update Failure"},
      {9, 18, "Invalid Date Code Detected"},
      {9, 35, "Lower Range Value Too High"},
      {9, 37, "Applied Process Too High"},
      {9, 38, "Configuration Change Counter Mismatch"},
      {9, 46, "Incorrect Loop Current Mode or Value"},
      {9, 15, "Invalid Parameter"},
      {10, 35, "Lower Range Value Too Low"},
      {10, 36, "Applied Process Too Low"},
      {10, 15, "Undefined"},
      {11, 35, "Upper Range Value Too High"},
      {11, 40, "Loop Current Not Active (Device in Multidrop Mode)"},
      {11, 53, "Invalid Device Variable Code"},
      {11, 1, "Undefined"},
      {12, 6, "Invalid Mode Selection"},
      {12, 35, "Upper Range Value Too Low"},
      {12, 53, "Invalid Units Code"},
      {12, 44, "Invalid Selection"},
      {14, 9, "Warning: Dynamic Variables Returned for Device Variables"},
      {14, 36, "Warning: Span Too Small (Device Accuracy May Be Impaired)"},
      {14, 37, "Warning: New Lower Range Value Pushed Upper Range Value Over Transducer Limit"},
      {14, 1, "Undefined"},
      {16, 0, "Access Restricted"},
      {20, 0, "Invalid Extended Command Number"},
      {29, 35, "Invalid Span"},
      {29, 200, "Passcode Wrong"},
      {29, 204, "Old Passcode Wrong"},
      {29, 1, "Undefined"},
      {30, 9, "Warning: Command Response Truncated"},
      {30, 1, "Undefined"},
      {32, 22, "Busy (A DR Could Not Be Started)"},
      {32, 1, "Busy"},
      {36, 0, "Delayed Response (DR) Conflict"},
      {64, 0, "Command Not Implemented"},
      {1, 0, "Response Code unknown: 1"},
      {13, 35, "Response Code unknown: 13"},
      {127, 0, "Response Code unknown: 127"},
      {255, 0, "Response Code unknown: 255"},
  };
  for (const CodeCase& C : Cases) {
    // The code must be recorded first, because ResponseCodeText takes only the command and reads
    // the stored code; the cast to a byte holds for every command in the table.
    S.Link.SetDeviceStatus(C.Code, 0, static_cast<uint8_t>(C.Command), "");
    std::string Text;
    S.Link.ResponseCodeText(C.Command, Text);
    EXPECT_EQ(Text, C.Text) << "code " << int(C.Code) << " after command " << C.Command;
  }
}

}  // namespace
