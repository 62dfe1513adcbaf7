// How the command methods treat answers: the byte-count rule, the notification and the status
// report, not-a-number floats and the device-variable echo.

#include <functional>

#include "commands_fixture.h"

namespace commands_test {
namespace {

using sim::FaultKind;

// Where the data-written notification falls relative to the operation's status report in the
// recorded events, or that the method sends none.
enum class Notify { None, Before, After };

// One row per command method, holding the name used for the test and for printing, the command the
// fault is injected on, the operation text of the status report, and the expected notification
// order.
struct AnswerCase {
  const char* Name;
  uint8_t Command;
  const char* Operation;
  Notify Notification;
  // Calls the method with marked values and checks that it left them as passed (or as sent).
  std::function<void(TComportHART&)> CallKeepsValues;
};

// Lets GoogleTest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const AnswerCase& Case, std::ostream* Os) { *Os << Case.Name; }

// Builds the event list the fixture should have recorded. WriteMessage (Before) gives written then
// Write Message, WriteProtectionMode (After) gives Write Protection Mode then written, and a read
// gives only its operation text.
std::vector<std::string> ExpectedEvents(const AnswerCase& Case) {
  switch (Case.Notification) {
    case Notify::Before:
      return {"written", Case.Operation};
    case Notify::After:
      return {Case.Operation, "written"};
    case Notify::None:
      break;
  }
  return {Case.Operation};
}

// Marker date that the reads must leave alone and the write must keep as passed.
const TDate kDate{2001, 2, 3};

// clang-format off
const AnswerCase kMethods[] = {
    {"PrimaryValue", 1, "Read Primary Value", Notify::None, [](TComportHART& L) {
       // Marked values that the method must not touch when it decodes nothing.
       float V = 7.5f; std::string U = "keep"; L.ReadPrimaryValue(V, U);
       EXPECT_EQ(V, 7.5f); EXPECT_EQ(U, "keep"); }},
    {"LoopCurrent", 2, "Read Loop Current/Percent Of Range", Notify::None, [](TComportHART& L) {
       float I = 7.5f, P = 8.5f; L.ReadLoopCurrentAndPercent(I, P);
       EXPECT_EQ(I, 7.5f); EXPECT_EQ(P, 8.5f); }},
    {"WritePollingAddress", 6, "Write Polling Address/Loop Current Mode", Notify::Before, [](TComportHART& L) {
       // 0x105 does not fit in one byte, so the check also catches any narrowing of the caller's
       // address in place.
       int32_t A = 0x105; bool M = false; L.WritePollingAddress(A, M);
       EXPECT_EQ(A, 0x105); EXPECT_FALSE(M); }},
    {"ReadPollingAddress", 7, "Read Polling Address/Loop Current Mode", Notify::None, [](TComportHART& L) {
       int32_t A = 99; bool M = false; L.ReadPollingAddress(A, M);
       EXPECT_EQ(A, 99); EXPECT_FALSE(M); }},
    {"ReadMessage", 12, "Read Message", Notify::None, [](TComportHART& L) {
       std::string M = "keep"; L.ReadMessage(M); EXPECT_EQ(M, "keep"); }},
    {"ReadTagDescriptorDate", 13, "Read Tag/Descriptor/Date", Notify::None, [](TComportHART& L) {
       std::string T = "keep", D = "keep"; TDate Dt = kDate; L.ReadTagDescriptorDate(T, D, Dt);
       EXPECT_EQ(T, "keep"); EXPECT_EQ(D, "keep"); EXPECT_EQ(Dt, kDate); }},
    {"ReadPVLimits", 14, "Read PV Limits", Notify::None, [](TComportHART& L) {
       std::string U = "keep"; float Hi = 7.5f, Lo = 8.5f; L.ReadPVLimits(U, Hi, Lo);
       EXPECT_EQ(U, "keep"); EXPECT_EQ(Hi, 7.5f); EXPECT_EQ(Lo, 8.5f); }},
    {"ReadDeviceInformation", 15, "Reas Alarm Selection/PV Range Values", Notify::None, [](TComportHART& L) {
       uint8_t S = 77; float Hi = 7.5f, Lo = 8.5f; std::string U = "keep";
       L.ReadDeviceInformation(S, Hi, Lo, U);
       EXPECT_EQ(S, 77); EXPECT_EQ(Hi, 7.5f); EXPECT_EQ(Lo, 8.5f); EXPECT_EQ(U, "keep"); }},
    {"ReadFinalAssemblyNumber", 16, "Read Final Assem. No.", Notify::None, [](TComportHART& L) {
       int32_t N = -7; L.ReadFinalAssemblyNumber(N); EXPECT_EQ(N, -7); }},
    {"WriteMessage", 17, "Write Message", Notify::Before, [](TComportHART& L) {
       // Writes pad the caller's text in place before sending, and the padding stays even when the
       // answer is not decoded: 5 letters plus 27 spaces make the expected 32.
       std::string M = "HELLO"; L.WriteMessage(M); EXPECT_EQ(M, "HELLO" + std::string(27, ' ')); }},
    {"WriteTagDescriptorDate", 18, "Write Tag/Descriptor/Date", Notify::Before, [](TComportHART& L) {
       std::string T = "TAG", D = "DESC"; TDate Dt = kDate; L.WriteTagDescriptorDate(T, D, Dt);
       // The tag is padded with spaces to 8 characters and the descriptor to 16.
       EXPECT_EQ(T, "TAG     "); EXPECT_EQ(D, "DESC" + std::string(12, ' ')); EXPECT_EQ(Dt, kDate); }},
    {"WriteFinalAssemblyNumber", 19, "Write Final Assem. No.", Notify::Before, [](TComportHART& L) {
       int32_t N = 258; L.WriteFinalAssemblyNumber(N); EXPECT_EQ(N, 258); }},
    {"WriteFinalAssemblyNumberVar", 19, "Write Final Assem. No.", Notify::Before, [](TComportHART& L) {
       // Both final-assembly writes go out as command 19.
       int32_t N = 258; L.WriteFinalAssemblyNumberVar(N); EXPECT_EQ(N, 258); }},
    {"ReadLongTag", 20, "Read Long Tag", Notify::None, [](TComportHART& L) {
       std::string T = "keep"; L.ReadLongTag(T); EXPECT_EQ(T, "keep"); }},
    {"WriteLongTag", 22, "Write Long Tag", Notify::Before, [](TComportHART& L) {
       // The long tag is padded to 32 with zero bytes, not spaces.
       std::string T = "TANK"; L.WriteLongTag(T); EXPECT_EQ(T, "TANK" + std::string(28, '\0')); }},
    {"ResetConfigurationChangedFlag", 38, "Reset Configuration Changed Flag", Notify::Before, [](TComportHART& L) {
       uint16_t C = 0x0102; L.ResetConfigurationChangedFlag(C); EXPECT_EQ(C, 0x0102); }},
    {"ReadDeviceVariables", 33, "Read Device Variables", Notify::None, [](TComportHART& L) {
       // The same marked variable goes in all four slots, and every slot must keep its value, unit
       // code and unit text.
       TDeviceVariable Marked{true, 7.5f, false, 45, "keep"};
       TDeviceVariable A = Marked, B = Marked, C = Marked, D = Marked;
       L.ReadDeviceVariables(A, B, C, D);
       for (const TDeviceVariable* V : {&A, &B, &C, &D}) {
         EXPECT_EQ(V->Value, 7.5f); EXPECT_EQ(V->UnitCode, 45); EXPECT_EQ(V->UnitText, "keep");
       } }},
    {"WritePVRanges", 35, "Write PV Ranges", Notify::Before, [](TComportHART& L) {
       std::string U = "feet"; float Hi = 7.5f, Lo = 8.5f; L.WritePVRanges(U, Hi, Lo);
       EXPECT_EQ(U, "feet"); EXPECT_EQ(Hi, 7.5f); EXPECT_EQ(Lo, 8.5f); }},
    {"SetUpperRange", 36, "Set Upper Range (Floater Position)", Notify::Before, [](TComportHART& L) { L.SetUpperRange(); }},
    {"SetLowerRange", 37, "Set Lower Range (Floater Position)", Notify::Before, [](TComportHART& L) { L.SetLowerRange(); }},
    {"FixedCurrentNotConfirmed", 40, "Enter/Exit Fixed Current Mode", Notify::None, [](TComportHART& L) {
       // Per this row, the fixed-current method sends no notification and sets the caller's
       // current to -1 when it decodes no value.
       float I = 4.0f; L.EnterExitFixedCurrentMode(I); EXPECT_EQ(I, -1.0f); }},
    {"TrimZero", 45, "Trim Loop Current Zero", Notify::Before, [](TComportHART& L) {
       float I = 4.5f; L.TrimLoopCurrentZero(I); EXPECT_EQ(I, 4.5f); }},
    {"TrimGain", 46, "Trim Loop Current Gain", Notify::Before, [](TComportHART& L) {
       float I = 19.5f; L.TrimLoopCurrentGain(I); EXPECT_EQ(I, 19.5f); }},
    {"ReadDynamicVariables", 50, "Read Dynamic Variable Assignments", Notify::None, [](TComportHART& L) {
       uint8_t P = 9, S = 9, T = 9, Q = 9; L.ReadDynamicVariableAssignments(P, S, T, Q);
       EXPECT_EQ(P, 9); EXPECT_EQ(S, 9); EXPECT_EQ(T, 9); EXPECT_EQ(Q, 9); }},
    {"WriteDynamicVariables", 51, "Write Dynamic Variable Assignments", Notify::Before, [](TComportHART& L) {
       uint8_t P = 3, S = 2, T = 1, Q = 0; L.WriteDynamicVariableAssignments(P, S, T, Q);
       EXPECT_EQ(P, 3); EXPECT_EQ(S, 2); EXPECT_EQ(T, 1); EXPECT_EQ(Q, 0); }},
    {"WriteUnits", 53, "Write Device Variable Units (DV1)", Notify::Before, [](TComportHART& L) {
       std::string U = "inches"; L.WriteDeviceVariableUnits(1, U); EXPECT_EQ(U, "inches"); }},
    {"ReadDamping", 54, "Read Damping Value (DV2)", Notify::None, [](TComportHART& L) {
       float D = 9.5f; L.ReadDampingValue(2, D); EXPECT_EQ(D, 9.5f); }},
    {"WriteDamping", 55, "Write Damping Value (DV3)", Notify::Before, [](TComportHART& L) {
       float D = 9.5f; L.WriteDampingValue(3, D); EXPECT_EQ(D, 9.5f); }},
    {"StoreFactoryDefaults", 122, "Store Factory Defaults", Notify::Before, [](TComportHART& L) { L.StoreFactoryDefaults(1); }},
    {"RestoreFactoryDefaults", 211, "Restore Factory Defaults", Notify::Before, [](TComportHART& L) { L.RestoreFactoryDefaults(); }},
    {"WriteProtectionModeReportsFirst", 200, "Write Protection Mode", Notify::After, [](TComportHART& L) {
       // The one method whose status report comes before the written notification.
       bool P = true; L.WriteProtectionMode(0, P); EXPECT_TRUE(P); }},
    {"ReadProtectionMode", 201, "Read Protection Mode", Notify::None, [](TComportHART& L) {
       bool P = true; L.ReadProtectionMode(P); EXPECT_TRUE(P); }},
    {"WriteAlarmSelection", 202, "Write Alarm Selection", Notify::Before, [](TComportHART& L) {
       uint8_t S = 1; L.WriteAlarmSelection(S); EXPECT_EQ(S, 1); }},
    {"ChangePasscode", 204, "Change Passcode", Notify::Before, [](TComportHART& L) { L.ChangePasscode(1, 2); }},
    {"WriteOffset", 205, "Write Offset (DV0)", Notify::Before, [](TComportHART& L) {
       std::string U = "feet"; float O = 7.5f; L.WriteDeviceVariableOffset(0, U, O);
       EXPECT_EQ(U, "feet"); EXPECT_EQ(O, 7.5f); }},
    {"ReadOffset", 206, "Read Offset (DV1)", Notify::None, [](TComportHART& L) {
       std::string U = "keep"; float O = 7.5f; L.ReadDeviceVariableOffset(1, U, O);
       EXPECT_EQ(U, "keep"); EXPECT_EQ(O, 7.5f); }},
    {"ReadDiagnostics", 207, "Read Diagnostics Data", Notify::None, [](TComportHART& L) {
       // D starts default-built, and the checks expect its zero fields and clear flags to survive,
       // showing that nothing from the answer reached it.
       TDiagnosticsData D; L.ReadDiagnosticsData(D);
       EXPECT_EQ(D.QualityQuotient, 0); EXPECT_EQ(D.DampingLength, 0); EXPECT_EQ(D.HeadTemperature, 0.0f);
       EXPECT_FALSE(D.PulseTimeBaseNaN || D.HeadTemperatureNaN || D.TubeTemperatureNaN); }},
    {"ReadFirmware", 208, "Read Firmware Version", Notify::None, [](TComportHART& L) {
       TFirmware F{"keep", {9, 9, 9}}; L.ReadFirmwareVersion(F);
       EXPECT_EQ(F.Text, "keep"); EXPECT_EQ(F.Version[2], 9); }},
    {"WriteEnable", 209, "Write Device Variable Enable (2)", Notify::Before, [](TComportHART& L) { L.WriteDeviceVariableEnable(2, 1); }},
    {"ReadEnableGivesZeros", 210, "Read Device Variable Enable", Notify::None, [](TComportHART& L) {
       // When the answer is not decoded, the enable read returns its four flags as all zero.
       EXPECT_EQ(L.ReadDeviceVariableEnable(), (std::array<uint8_t, 4>{0, 0, 0, 0})); }},
};
// clang-format on

// An answer of another length decodes nothing and raises nothing; writes still notify, and the
// status is reported with the method's operation text.
class OtherByteCount : public ::testing::TestWithParam<std::tuple<AnswerCase, FaultKind>> {};

TEST_P(OtherByteCount, DecodesNothingNotifiesWritesAndReportsTheStatus) {
  // Each method runs once with a status-only answer and once with one byte more than expected, as
  // the instance names say.
  const auto& [Case, Kind] = GetParam();
  Connected C;
  // Value 7 is the response code the status must report for the ResponseCode fault; the byte-count
  // fault gets the same value.
  C.Inject(Kind, Case.Command, 7);
  Case.CallKeepsValues(C.Link);
  EXPECT_EQ(C.Events, ExpectedEvents(Case));
  // An assert rather than an expect, so front() is never called on an empty list.
  ASSERT_FALSE(C.Statuses.empty());
  EXPECT_EQ(C.Statuses.front().Command, Case.Command);
  if (Kind == FaultKind::ResponseCode) {
    EXPECT_EQ(C.Statuses.front().ResponseCode, 7);
  }
}

// Crosses every method with both fault kinds, giving names such as WriteMessage_StatusOnly and
// WriteMessage_OneByteMore.
INSTANTIATE_TEST_SUITE_P(
    EveryMethod, OtherByteCount,
    ::testing::Combine(::testing::ValuesIn(kMethods),
                       ::testing::Values(FaultKind::ResponseCode, FaultKind::WrongByteCount)),
    [](const auto& Info) {
      return std::string(std::get<0>(Info.param).Name) +
             (std::get<1>(Info.param) == FaultKind::ResponseCode ? "_StatusOnly" : "_OneByteMore");
    });

// Not-a-number floats: which methods raise, what they stored before, which flag or keep.
struct NaNCase {
  const char* Name;
  uint8_t Command;
  unsigned Offset;  // payload byte where the pattern starts
  // Makes the call on the fixture and checks whether it raised or flagged, and which outputs it
  // wrote before stopping.
  std::function<void(Connected&)> CallAndCheck;
};

void PrintTo(const NaNCase& Case, std::ostream* Os) { *Os << Case.Name; }

// Runs the call and requires an EConvertError with the text Not a Number. No exception fails the
// case, and any other exception type leaves this helper and is reported by GoogleTest as a
// failure.
void ExpectNotANumber(Connected& C, const std::function<void()>& Call) {
  try {
    Call();
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Not a Number");
  }
  EXPECT_TRUE(C.Events.empty()) << "neither notification nor status after a raise";
}

// The trims need the loop current fixed at their end of the range.
void FixCurrent(Connected& C, float Current) {
  // Current is a copy, so any value the method writes back stays here; the fixing call's own
  // events are then cleared so that only the trim's events are checked.
  C.Link.EnterExitFixedCurrentMode(Current);
  C.Events.clear();
}

// clang-format off
const NaNCase kNaNCases[] = {
    {"PrimaryValueStoresNothing", 1, 1, [](Connected& C) {
       float V = 7.5f; std::string U = "keep";
       ExpectNotANumber(C, [&] { C.Link.ReadPrimaryValue(V, U); });
       EXPECT_EQ(V, 7.5f); EXPECT_EQ(U, "keep"); }},
    {"PercentAfterCurrentIsStored", 2, 4, [](Connected& C) {
       // The pattern starts at payload byte 4, past the four bytes of the current. The current is
       // therefore stored before the raise, and the percent is not.
       float I = -5, P = -5;
       ExpectNotANumber(C, [&] { C.Link.ReadLoopCurrentAndPercent(I, P); });
       EXPECT_NE(I, -5); EXPECT_EQ(P, -5); }},
    {"CurrentFirstStoresNothing", 2, 0, [](Connected& C) {
       // Offset 0 puts the pattern on the current itself, so the method raises before anything is
       // stored.
       float I = -5, P = -5;
       ExpectNotANumber(C, [&] { C.Link.ReadLoopCurrentAndPercent(I, P); });
       EXPECT_EQ(I, -5); EXPECT_EQ(P, -5); }},
    {"LowerLimitAfterUnitAndUpper", 14, 8, [](Connected& C) {
       // The raise on the lower limit comes after the unit and the upper limit have already been
       // written to the caller.
       std::string U = "keep"; float Hi = -5, Lo = -5;
       ExpectNotANumber(C, [&] { C.Link.ReadPVLimits(U, Hi, Lo); });
       EXPECT_NE(U, "keep"); EXPECT_NE(Hi, -5); EXPECT_EQ(Lo, -5); }},
    {"LowerRangeAfterAlarmUnitAndUpper", 15, 7, [](Connected& C) {
       uint8_t S = 77; float Hi = -5, Lo = -5; std::string U = "keep";
       ExpectNotANumber(C, [&] { C.Link.ReadDeviceInformation(S, Hi, Lo, U); });
       EXPECT_NE(S, 77); EXPECT_NE(U, "keep"); EXPECT_NE(Hi, -5); EXPECT_EQ(Lo, -5); }},
    {"LowerRangeEchoStopsTheWrite", 35, 5, [](Connected& C) {
       // A not-a-number lower range in the write's echo raises, so the write gets neither
       // notification nor status.
       std::string U = "millimeters"; float Hi = 100, Lo = 0;
       ExpectNotANumber(C, [&] { C.Link.WritePVRanges(U, Hi, Lo); }); }},
    {"FixedCurrentIsMinusOne", 40, 0, [](Connected& C) {
       // Unlike the reads, this method sets the caller's current to -1 before it raises.
       float I = 4.0f;
       ExpectNotANumber(C, [&] { C.Link.EnterExitFixedCurrentMode(I); });
       EXPECT_EQ(I, -1.0f); }},
    {"TrimZeroEcho", 45, 0, [](Connected& C) {
       // The current is fixed first, at 4.0 for the zero trim and at 20.0 for the gain trim, and
       // the pattern then hits the trim's echoed current.
       FixCurrent(C, 4.0f);
       float I = 4.0f; ExpectNotANumber(C, [&] { C.Link.TrimLoopCurrentZero(I); }); }},
    {"TrimGainEcho", 46, 0, [](Connected& C) {
       FixCurrent(C, 20.0f);
       float I = 20.0f; ExpectNotANumber(C, [&] { C.Link.TrimLoopCurrentGain(I); }); }},
    {"OffsetEchoAfterUnit", 205, 2, [](Connected& C) {
       std::string U = "millimeters"; float O = 1;
       ExpectNotANumber(C, [&] { C.Link.WriteDeviceVariableOffset(0, U, O); }); }},
    {"ReadOffsetAfterUnit", 206, 2, [](Connected& C) {
       std::string U = "keep"; float O = -5;
       ExpectNotANumber(C, [&] { C.Link.ReadDeviceVariableOffset(0, U, O); });
       // The unit is stored and the offset is kept, because the raise comes between the two.
       EXPECT_NE(U, "keep"); EXPECT_EQ(O, -5); }},
    {"DeviceVariableSlotIsFlagged", 33, 8, [](Connected& C) {
       // Device variables flag a not-a-number slot instead of raising. Slot 1 is flagged but keeps
       // its use flag and unit, its neighbours are not flagged, and the status is still reported.
       TDeviceVariable V0, V1, V2, V3;
       C.Link.ReadDeviceVariables(V0, V1, V2, V3);
       EXPECT_TRUE(V1.IsNaN); EXPECT_TRUE(V1.Used); EXPECT_NE(V1.UnitCode, 0);
       EXPECT_FALSE(V1.UnitText.empty());
       EXPECT_FALSE(V0.IsNaN); EXPECT_FALSE(V2.IsNaN);
       EXPECT_EQ(C.Events, (std::vector<std::string>{"Read Device Variables"})); }},
    {"ReadDampingKeepsValue", 54, 13, [](Connected& C) {
       // Damping does not raise: the caller's value is kept and the status is still reported.
       float D = 9.5f; C.Link.ReadDampingValue(1, D);
       EXPECT_EQ(D, 9.5f);
       EXPECT_EQ(C.Events, (std::vector<std::string>{"Read Damping Value (DV1)"})); }},
    {"WriteDampingKeepsValueAndNotifies", 55, 1, [](Connected& C) {
       // The write keeps the passed damping and still notifies before the status report.
       float D = 2.5f; C.Link.WriteDampingValue(0, D);
       EXPECT_EQ(D, 2.5f);
       EXPECT_EQ(C.Events, (std::vector<std::string>{"written", "Write Damping Value (DV0)"})); }},
    {"DiagnosticsHeadTemperatureFlagged", 207, 10, [](Connected& C) {
       // Only the head temperature is flagged and left at 0; every other field must equal the
       // simulated device's own diagnostics.
       TDiagnosticsData D; C.Link.ReadDiagnosticsData(D);
       const sim::Diagnostics Device = C.Device.DiagnosticsData();
       EXPECT_TRUE(D.HeadTemperatureNaN); EXPECT_EQ(D.HeadTemperature, 0.0f);
       EXPECT_FALSE(D.PulseTimeBaseNaN); EXPECT_EQ(D.PulseTimeBase, Device.PulseTimeBase);
       EXPECT_FALSE(D.TubeTemperatureNaN); EXPECT_EQ(D.TubeTemperature, Device.TubeTemperature);
       EXPECT_EQ(D.QualityQuotient, Device.QualityQuotient);
       EXPECT_EQ(D.DampingLength, Device.DampingLength);
       EXPECT_EQ(C.Events, (std::vector<std::string>{"Read Diagnostics Data"})); }},
};
// clang-format on

class NotANumber : public ::testing::TestWithParam<NaNCase> {};

// Injects the pattern on the case's command at its offset and leaves all checks to the case.
TEST_P(NotANumber, FollowsTheMethodsRule) {
  Connected C;
  C.Inject(FaultKind::NaNFloat, GetParam().Command, GetParam().Offset);
  GetParam().CallAndCheck(C);
}

INSTANTIATE_TEST_SUITE_P(PerMethod, NotANumber, ::testing::ValuesIn(kNaNCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A wrong device-variable echo raises the command's message before any value changes, with
// neither notification nor status report.
struct EchoCase {
  // The command the wrong echo is injected on, a call that checks its own values afterwards, and
  // the exact message the raise must carry.
  uint8_t Command;
  std::function<void(TComportHART&)> Call;
  const char* Message;
};

// int() makes the command print as a number, since a uint8_t would stream as a character.
void PrintTo(const EchoCase& Case, std::ostream* Os) { *Os << int(Case.Command); }

class WrongEcho : public ::testing::TestWithParam<EchoCase> {};

// The fault changes the echoed device variable number. Any Exception is caught and its message
// compared, and the events must stay empty.
TEST_P(WrongEcho, RaisesBeforeAnythingChanges) {
  Connected C;
  C.Inject(FaultKind::WrongEcho, GetParam().Command, 0);
  try {
    GetParam().Call(C.Link);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), GetParam().Message);
  }
  EXPECT_TRUE(C.Events.empty());
}

// clang-format off
const EchoCase kEchoCases[] = {
    {53, [](TComportHART& L) { std::string U = "inches"; L.WriteDeviceVariableUnits(1, U); EXPECT_EQ(U, "inches"); },
     "Write Device Variable Units: device does not respond correct Device Variable number"},
    {54, [](TComportHART& L) { float D = 9.5f; L.ReadDampingValue(1, D); EXPECT_EQ(D, 9.5f); },
     "Read Device Variable Information: device does not respond correct Device Variable number"},
    {55, [](TComportHART& L) { float D = 9.5f; L.WriteDampingValue(1, D); EXPECT_EQ(D, 9.5f); },
     "Write Device Variable Damping Value: device does not respond correct Device Variable number"},
    {205, [](TComportHART& L) { std::string U = "feet"; float O = 7.5f; L.WriteDeviceVariableOffset(0, U, O); EXPECT_EQ(U, "feet"); EXPECT_EQ(O, 7.5f); },
     "Write Device Variable Offset: device does not respond correct Device Variable number"},
    {206, [](TComportHART& L) { std::string U = "keep"; float O = 7.5f; L.ReadDeviceVariableOffset(0, U, O); EXPECT_EQ(U, "keep"); EXPECT_EQ(O, 7.5f); },
     "Read Device Variable Offset: device does not respond correct Device Variable number"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(DeviceVariableCommands, WrongEcho, ::testing::ValuesIn(kEchoCases),
                         [](const auto& Info) {
                           // Names each instance by command number, such as Command205.
                           return "Command" + std::to_string(Info.param.Command);
                         });

}  // namespace
}  // namespace commands_test
