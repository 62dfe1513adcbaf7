// Request bytes of every command method, as the device receives them.

#include <functional>

#include "commands_fixture.h"

namespace commands_test {
namespace {

// Name is both the instantiated test's suffix and what PrintTo prints; Device is handed to
// Connected to set up the simulated device, and Call invokes exactly one method of the link.
struct RequestCase {
  const char* Name;
  sim::DeviceConfig Device;
  std::function<void(TComportHART&)> Call;
  const char* Expected;  // command, byte count, data
};

// gtest calls PrintTo to show a parameter in failure output; printing only Name keeps that
// readable, since the std::function member has no useful printed form.
void PrintTo(const RequestCase& Case, std::ostream* Os) { *Os << Case.Name; }

class RequestBytes : public ::testing::TestWithParam<RequestCase> {};

// Each case gets a fresh Connected link, so no request from an earlier case can be mistaken for
// this one's.
TEST_P(RequestBytes, ReachTheDeviceAsBuilt) {
  Connected C(GetParam().Device);
  try {
    GetParam().Call(C.Link);
  } catch (const std::exception&) {
    // Only the request matters here; the simulated answer may be refused by the method.
  }
  // Whether the method accepted the simulated answer or threw, the bytes the device received must
  // equal Expected.
  EXPECT_EQ(C.RequestBody(), Hex(GetParam().Expected));
}

// These differ only in DeviceWith's argument, and the ResetConfigChanged cases show that 7 is
// enough to add the counter to command 26; the fourth constant keeps 5 but passes a second family
// value.
const sim::DeviceConfig kRev5 = DeviceWith(5);
const sim::DeviceConfig kRev6 = DeviceWith(6);
const sim::DeviceConfig kRev7 = DeviceWith(7);
const sim::DeviceConfig kPestravo = DeviceWith(5, sim::Family::Pestravo);

// "1234" packs to C7 2C F4, four blanks to 82 08 20, "ABCD" to 04 20 C4; 1.234567f is 3F 9E 06 4B.
#define BLANKS4 " 820820"
// Each Expected is hex grouped by field: command, byte count, then data; in every case the count
// equals the data length, e.g. 0x15 = 21 for six tag bytes, twelve descriptor bytes and three date
// bytes.
const RequestCase kCases[] = {
    {"ConfigurationChangeCounter", kRev5,
     [](TComportHART& L) {
       uint16_t C = 0;
       L.ReadConfigurationChangeCounter(C);
     },
     "00 00"},
    {"UniqueIdentifier", kRev5, [](TComportHART& L) { L.ReadUniqueIdentifier(); }, "00 00"},
    {"PrimaryValue", kRev5,
     [](TComportHART& L) {
       float V;
       std::string U;
       L.ReadPrimaryValue(V, U);
     },
     "01 00"},
    {"LoopCurrentAndPercent", kRev5,
     [](TComportHART& L) {
       float A, B;
       L.ReadLoopCurrentAndPercent(A, B);
     },
     "02 00"},
    {"WritePollingAddressLowByteModeOn", kRev5,
     [](TComportHART& L) {
       // 0x105 does not fit one byte: only its low byte 05 is sent, followed by 01 for the mode
       // flag.
       int32_t A = 0x105;
       bool M = true;
       L.WritePollingAddress(A, M);
     },
     "06 02 05 01"},
    {"WritePollingAddressModeOff", kRev5,
     [](TComportHART& L) {
       int32_t A = 15;
       bool M = false;
       L.WritePollingAddress(A, M);
     },
     "06 02 0F 00"},
    {"ReadPollingAddress", kRev5,
     [](TComportHART& L) {
       int32_t A;
       bool M;
       L.ReadPollingAddress(A, M);
     },
     "07 00"},
    {"ReadMessage", kRev5,
     [](TComportHART& L) {
       std::string M;
       L.ReadMessage(M);
     },
     "0C 00"},
    {"ReadTagDescriptorDate", kRev5,
     [](TComportHART& L) {
       std::string T, D;
       TDate Dt;
       L.ReadTagDescriptorDate(T, D, Dt);
     },
     "0D 00"},
    {"ReadPVLimits", kRev5,
     [](TComportHART& L) {
       std::string U;
       float A, B;
       L.ReadPVLimits(U, A, B);
     },
     "0E 00"},
    {"ReadDeviceInformation", kRev5,
     [](TComportHART& L) {
       uint8_t S;
       float A, B;
       std::string U;
       L.ReadDeviceInformation(S, A, B, U);
     },
     "0F 00"},
    {"ReadFinalAssemblyNumber", kRev5,
     [](TComportHART& L) {
       int32_t N;
       L.ReadFinalAssemblyNumber(N);
     },
     "10 00"},
    {"WriteMessagePadsWithBlanks", kRev5,
     [](TComportHART& L) {
       // "1234" packs to three bytes, and seven groups of four blanks fill the rest of the 32
       // characters, giving 24 data bytes and so the count 18.
       std::string M = "1234";
       L.WriteMessage(M);
     },
     "11 18 C72CF4" BLANKS4 BLANKS4 BLANKS4 BLANKS4 BLANKS4 BLANKS4 BLANKS4},
    {"WriteTagDescriptorLastDate", kRev5,
     [](TComportHART& L) {
       // Tag and descriptor are blank-padded to 8 and 16 characters; the date goes out as day,
       // month and year minus 1900, so 31 December 2155 becomes 1F 0C FF.
       std::string T = "1234", D = "ABCD";
       TDate Dt{2155, 12, 31};
       L.WriteTagDescriptorDate(T, D, Dt);
     },
     "12 15 C72CF4" BLANKS4 " 0420C4" BLANKS4 BLANKS4 BLANKS4 " 1F 0C FF"},
    {"WriteTagDescriptorFullLengthFirstDate", kRev5,
     [](TComportHART& L) {
       // Exactly 8 and 16 characters need no padding, and 1900-01-01, the lowest date the range
       // check accepts, encodes as 01 01 00.
       std::string T = "ABCD1234", D = "1234ABCD1234ABCD";
       TDate Dt{1900, 1, 1};
       L.WriteTagDescriptorDate(T, D, Dt);
     },
     "12 15 0420C4 C72CF4 C72CF4 0420C4 C72CF4 0420C4 01 01 00"},
    {"WriteFinalAssemblyNumber24Bits", kRev5,
     [](TComportHART& L) {
       int32_t N = 258;
       L.WriteFinalAssemblyNumber(N);
     },
     "13 03 00 01 02"},
    {"WriteFinalAssemblyNumberDropsHighByte", kRev5,
     [](TComportHART& L) {
       // 2^24 + 1 is 0x01000001; only the low three bytes 00 00 01 are kept.
       int32_t N = (1 << 24) + 1;
       L.WriteFinalAssemblyNumber(N);
     },
     "13 03 00 00 01"},
    {"WriteFinalAssemblyNumberVar", kRev5,
     [](TComportHART& L) {
       int32_t N = 0xABCDEF;
       L.WriteFinalAssemblyNumberVar(N);
     },
     "13 03 AB CD EF"},
    {"ReadLongTag", kRev5,
     [](TComportHART& L) {
       std::string T;
       L.ReadLongTag(T);
     },
     "14 00"},
    {"WriteLongTagPadsWithZeros", kRev5,
     [](TComportHART& L) {
       // The long tag is plain ASCII (54 41 4E 4B for TANK), filled with zero bytes up to 32,
       // hence the count 20.
       std::string T = "TANK";
       L.WriteLongTag(T);
     },
     "16 20 54414E4B 00000000000000000000000000000000000000000000000000000000"},
    {"ResetConfigChangedRev5", kRev5,
     [](TComportHART& L) {
       // At revisions 5 and 6 the counter argument is not sent at all; only the revision-7 case
       // below appends it, 0x0102 as 01 02.
       uint16_t C = 0x0102;
       L.ResetConfigurationChangedFlag(C);
     },
     "26 00"},
    {"ResetConfigChangedRev6", kRev6,
     [](TComportHART& L) {
       uint16_t C = 0x0102;
       L.ResetConfigurationChangedFlag(C);
     },
     "26 00"},
    {"ResetConfigChangedRev7CarriesCounter", kRev7,
     [](TComportHART& L) {
       uint16_t C = 0x0102;
       L.ResetConfigurationChangedFlag(C);
     },
     "26 02 01 02"},
    {"ReadDeviceVariables", kRev5,
     [](TComportHART& L) {
       TDeviceVariable A, B, C, D;
       L.ReadDeviceVariables(A, B, C, D);
     },
     "21 04 00 01 02 03"},
    {"WritePVRanges", kRev5,
     [](TComportHART& L) {
       // The unit text becomes one code byte, 2D here, followed by the second argument and then
       // the third as big-endian singles, nine bytes in all.
       std::string U = "meters";
       float Hi = 1.234567f, Lo = 1.0f;
       L.WritePVRanges(U, Hi, Lo);
     },
     "23 09 2D 3F9E064B 3F800000"},
    {"SetUpperRange", kRev5, [](TComportHART& L) { L.SetUpperRange(); }, "24 00"},
    {"SetLowerRange", kRev5, [](TComportHART& L) { L.SetLowerRange(); }, "25 00"},
    {"FixedCurrent", kRev5,
     [](TComportHART& L) {
       float I = 4.0f;
       L.EnterExitFixedCurrentMode(I);
     },
     "28 04 40800000"},
    {"TrimZero", kRev5,
     [](TComportHART& L) {
       float I = 4.0f;
       L.TrimLoopCurrentZero(I);
     },
     "2D 04 40800000"},
    {"TrimGain", kRev5,
     [](TComportHART& L) {
       float I = 20.0f;
       L.TrimLoopCurrentGain(I);
     },
     "2E 04 41A00000"},
    {"ReadDynamicVariables", kRev5,
     [](TComportHART& L) {
       uint8_t A, B, C, D;
       L.ReadDynamicVariableAssignments(A, B, C, D);
     },
     "32 00"},
    {"WriteDynamicVariables", kRev5,
     [](TComportHART& L) {
       // One byte per assignment in argument order; 250 goes out unchanged as FA.
       uint8_t A = 0, B = 1, C = 250, D = 3;
       L.WriteDynamicVariableAssignments(A, B, C, D);
     },
     "33 04 00 01 FA 03"},
    {"WriteUnitsDegreeSign", kRev5,
     [](TComportHART& L) {
       // The literal is split because a hex escape would otherwise swallow the following C as one
       // more hex digit; the variable number 02 precedes the unit code 20.
       std::string U =
           "\xB0"
           "C";
       L.WriteDeviceVariableUnits(2, U);
     },
     "35 02 02 20"},
    {"ReadDamping", kRev5,
     [](TComportHART& L) {
       float D;
       L.ReadDampingValue(1, D);
     },
     "36 01 01"},
    {"WriteDamping", kRev5,
     [](TComportHART& L) {
       float D = 1.234567f;
       L.WriteDampingValue(3, D);
     },
     "37 05 03 3F9E064B"},
    {"StoreFactoryDefaultsMalven", kRev5, [](TComportHART& L) { L.StoreFactoryDefaults(258); },
     "7A 05 2A 80 000102"},
    {"StoreFactoryDefaultsPestravo", kPestravo,
     [](TComportHART& L) { L.StoreFactoryDefaults(0x12345678); }, "7A 05 2A 81 345678"},
    {"StoreFactoryDefaultsOtherFamily", kRev5,
     [](TComportHART& L) {
       // After SetDeviceFamily(0) the byte after 2A is 81, as for the fourth device, not 80; in
       // each case only the low three bytes of the argument are sent, so 0x12345678 gives 345678.
       L.SetDeviceFamily(0);
       L.StoreFactoryDefaults(1);
     },
     "7A 05 2A 81 000001"},
    {"RestoreFactoryDefaults", kRev5, [](TComportHART& L) { L.RestoreFactoryDefaults(); }, "D3 00"},
    {"ProtectionOffSmallestPasscode", kRev5,
     [](TComportHART& L) {
       // The flag byte comes first, then the passcode as two big-endian bytes; 0000, FFFF and 1234
       // cover both ends and the byte order.
       bool P = false;
       L.WriteProtectionMode(0x0000, P);
     },
     "C8 03 00 0000"},
    {"ProtectionOnLargestPasscode", kRev5,
     [](TComportHART& L) {
       bool P = true;
       L.WriteProtectionMode(0xFFFF, P);
     },
     "C8 03 01 FFFF"},
    {"ProtectionOnPasscodeByteOrder", kRev5,
     [](TComportHART& L) {
       bool P = true;
       L.WriteProtectionMode(0x1234, P);
     },
     "C8 03 01 1234"},
    {"ReadProtection", kRev5,
     [](TComportHART& L) {
       bool P;
       L.ReadProtectionMode(P);
     },
     "C9 00"},
    {"WriteAlarmSelection", kRev5,
     [](TComportHART& L) {
       uint8_t S = 1;
       L.WriteAlarmSelection(S);
     },
     "CA 01 01"},
    {"ChangePasscodeOldFirst", kRev5, [](TComportHART& L) { L.ChangePasscode(0x1234, 0xABCD); },
     "CC 04 1234 ABCD"},
    {"WriteOffset", kRev5,
     [](TComportHART& L) {
       // Variable 1, unit code 31, then the offset as a single: 1 + 1 + 4 = 6 bytes.
       std::string U = "millimeters";
       float O = 1.234567f;
       L.WriteDeviceVariableOffset(1, U, O);
     },
     "CD 06 01 31 3F9E064B"},
    {"ReadOffset", kRev5,
     [](TComportHART& L) {
       std::string U;
       float O;
       L.ReadDeviceVariableOffset(2, U, O);
     },
     "CE 01 02"},
    {"ReadDiagnostics", kRev5,
     [](TComportHART& L) {
       TDiagnosticsData D;
       L.ReadDiagnosticsData(D);
     },
     "CF 00"},
    {"ReadFirmware", kRev5,
     [](TComportHART& L) {
       TFirmware F;
       L.ReadFirmwareVersion(F);
     },
     "D0 00"},
    {"WriteEnable", kRev5, [](TComportHART& L) { L.WriteDeviceVariableEnable(3, 0); },
     "D1 02 03 00"},
    {"ReadEnable", kRev5, [](TComportHART& L) { L.ReadDeviceVariableEnable(); },
     "D2 04 00 01 02 03"},
};
#undef BLANKS4

// The generator turns each Name into the test's name; gtest needs these to be unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryCommand, RequestBytes, ::testing::ValuesIn(kCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Refused input: the check comes first and nothing is sent.
struct RefusedCase {
  const char* Name;
  std::function<void(TComportHART&)> Call;
  const char* Message;
};

void PrintTo(const RefusedCase& Case, std::ostream* Os) { *Os << Case.Name; }

class RefusedInput : public ::testing::TestWithParam<RefusedCase> {};

// The call must throw; if it returns, ADD_FAILURE records that, and in either case the line must
// have received no request and recorded no event.
TEST_P(RefusedInput, RaisesItsMessageAndSendsNothing) {
  Connected C;
  try {
    GetParam().Call(C.Link);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& E) {
    EXPECT_STREQ(E.what(), GetParam().Message);
  }
  EXPECT_EQ(C.Requests(), 0u);
  EXPECT_TRUE(C.Events.empty());
}

const RefusedCase kRefused[] = {
    {"TagNineCharacters",
     [](TComportHART& L) {
       // Both tag and descriptor are too long; the tag message shows the tag is checked first.
       std::string T = "ABCDEFGHI", D = "ABCDEFGHIJKLMNOPQ";
       TDate Dt{2000, 1, 1};
       L.WriteTagDescriptorDate(T, D, Dt);
     },
     "Tag is too long"},
    {"Descriptor17Characters",
     [](TComportHART& L) {
       std::string T = "A", D = "ABCDEFGHIJKLMNOPQ";
       // The year 1899 is bad too, yet the descriptor message wins, so the descriptor is checked
       // before the date.
       TDate Dt{1899, 1, 1};
       L.WriteTagDescriptorDate(T, D, Dt);
     },
     "Descriptor is too long"},
    {"Year1899",
     [](TComportHART& L) {
       std::string T, D;
       // With the accepted 1900 and 2155 dates above, this case and the next pin the year range to
       // what fits in one byte as year minus 1900.
       TDate Dt{1899, 12, 31};
       L.WriteTagDescriptorDate(T, D, Dt);
     },
     "Date (year) has to be greater then 1900"},
    {"Year2156",
     [](TComportHART& L) {
       std::string T, D;
       TDate Dt{2156, 1, 1};
       L.WriteTagDescriptorDate(T, D, Dt);
     },
     "Date (year) has to be less then 2156"},
    {"EmptyDate",
     [](TComportHART& L) {
       std::string T, D;
       // A default-constructed TDate gets the same low-year message.
       TDate Dt;
       L.WriteTagDescriptorDate(T, D, Dt);
     },
     "Date (year) has to be greater then 1900"},
    {"DayThatDoesNotExist",
     [](TComportHART& L) {
       std::string T, D;
       // 2023 is not a leap year, so a date whose year is in range can still fail when it is
       // encoded.
       TDate Dt{2023, 2, 29};
       L.WriteTagDescriptorDate(T, D, Dt);
     },
     "Invalid argument to date encode"},
    {"NegativeFinalAssemblyNumber",
     [](TComportHART& L) {
       int32_t N = -1;
       L.WriteFinalAssemblyNumber(N);
     },
     "Final Assembly Number less than 0"},
    {"NegativeFinalAssemblyNumberVar",
     [](TComportHART& L) {
       int32_t N = -1;
       L.WriteFinalAssemblyNumberVar(N);
     },
     "Final Assembly Number less than 0"},
    {"Message33Characters",
     [](TComportHART& L) {
       // 33 characters is one more than the 32 that WriteMessage pads to.
       std::string M(33, 'A');
       L.WriteMessage(M);
     },
     "Message is too long"},
    {"LongTag33Characters",
     [](TComportHART& L) {
       std::string T(33, 'A');
       L.WriteLongTag(T);
     },
     "Long Tag is too long"},
    {"RangeUnitCaseSensitive",
     [](TComportHART& L) {
       // Unit lookup is case-sensitive: "meters" is accepted above, "Meters" is not.
       std::string U = "Meters";
       float A = 1, B = 0;
       L.WritePVRanges(U, A, B);
     },
     "Unknown unit \"Meters\""},
    {"DeviceVariableUnitUnknown",
     [](TComportHART& L) {
       std::string U = "unknown";
       L.WriteDeviceVariableUnits(0, U);
     },
     "Unknown unit \"unknown\""},
    {"OffsetUnitUnknown",
     [](TComportHART& L) {
       // A lower-case c after the 0xB0 byte is unknown although the upper-case form maps to a code
       // above; the message quotes the unit bytes as given.
       std::string U =
           "\xB0"
           "c";
       float O = 0;
       L.WriteDeviceVariableOffset(0, U, O);
     },
     "Unknown unit \"\xB0"
     "c\""},
};

INSTANTIATE_TEST_SUITE_P(WriteChecks, RefusedInput, ::testing::ValuesIn(kRefused),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CommandWithoutDevice, RaisesTheNoDeviceTextAndSendsNothing) {
  sim::SimLine Line;
  Line.AddDevice({});
  // The link is opened straight on the line's path, without Connected, while the line holds a
  // default-configured device; the read must still raise the no-device text and send nothing.
  TComportHART Link(Line.SlavePath());
  float Value = 0;
  std::string Unit;
  try {
    Link.ReadPrimaryValue(Value, Unit);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    // The text separates its lines with carriage returns only.
    EXPECT_EQ(E.Message(),
              "No HART device was found.\r\rNOTE\rConnect a supported HART device to your HART "
              "Modem and\rthe HART Modem to the selected COM port.");
  }
  EXPECT_EQ(Line.RequestCount(), 0u);
}

}  // namespace
}  // namespace commands_test
