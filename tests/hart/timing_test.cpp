// The link's timing rules, each with a test that fails when the rule changes: attempts, every
// command's answer time-out, the polls' time-out, an answer still arriving at its deadline, the
// 200 ms end-of-answer silence. Margins are wide enough for a loaded machine: a delay is chosen
// so that the outcome flips only when a time changes by a factor, never by scheduling noise.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "SimLink.h"
#include "commands_fixture.h"

namespace {

using namespace std::chrono;
using sim::FaultKind;

// --- attempts ---

TEST(Timing, ThreeAttemptsUnlessToldOtherwise) {
  // Two silent requests leave the third attempt to be answered, and three silent requests use up
  // every attempt. In both cases exactly three requests go out, so a default of two attempts would
  // make the first case throw, and a default of four would make the second case succeed with four
  // requests.
  for (const unsigned Silent : {2u, 3u}) {
    SCOPED_TRACE(Silent);
    SimLink S;  // the link as constructed: no number of attempts set
    S.Line.AddDevice(OurDevice(0));
    // The silence covers only the first Silent requests, so the request after them is answered.
    S.Line.AddFault({.Kind = FaultKind::Silence, .Count = static_cast<int>(Silent)});
    std::string Frame;
    S.Link.BuildShortFrame(0, Frame);
    THARTFrame Answer;
    // The short 300 ms time-out keeps the three silent attempts quick.
    if (Silent < 3)
      EXPECT_NO_THROW(S.Link.SendAndReceive(Frame, 300, Answer));
    else
      EXPECT_THROW(S.Link.SendAndReceive(Frame, 300, Answer), ETimeoutException);
    // The count is the same in both branches: after a success because two requests were lost, and
    // after the time-out because no attempt is left.
    EXPECT_EQ(S.Line.RequestCount(), 3u);
  }
}

// --- every command's own time-out ---

struct CommandTiming {
  // The name used for the test's name and for printing.
  const char* Name;
  // The command's own answer time-out as this table expects it; the delay in the test is derived
  // from it.
  unsigned TimeoutMs;
  // Runs the command on a connected link. Its output arguments are thrown away, because only when
  // the attempt ends matters.
  std::function<void(TComportHART&)> Call;
};
// Gives gtest a readable name for a parameter whose std::function member it could not print.
void PrintTo(const CommandTiming& C, std::ostream* Out) { *Out << C.Name; }

// Holds no state: each test run builds its own connected link.
class CommandTimeout : public ::testing::TestWithParam<CommandTiming> {};

// The answer is complete at about half the time-out (turnaround delayed, then the 200 ms
// silence): taken. A time-out cut to a third, or the default one in place of the command's own
// 1200 or 1800 ms, would end the attempt first.
TEST_P(CommandTimeout, AnAnswerCompleteAtHalfTheTimeoutIsTaken) {
  const CommandTiming& C = GetParam();
  commands_test::Connected L;
  // The worked numbers: for 800 ms the turnaround is delayed by 200 ms, and the 200 ms silence
  // ends the answer at 400 ms. For 1200 ms the delay is 400 ms, and for 1800 ms it is 700 ms. A
  // time-out below 200 ms would make this unsigned subtraction wrap.
  const unsigned Delay = C.TimeoutMs / 2 - 200;
  L.Line.AddFault({.Kind = FaultKind::SlowAnswer, .Value = Delay});
  EXPECT_NO_THROW(C.Call(L.Link));
  // A single request proves that the first attempt took the answer and that nothing was retried.
  EXPECT_EQ(L.Requests(), 1u);
}

// Without an answer the attempt lasts the whole time-out, never less: the default one and a
// command's own.
TEST(Timing, ASilentDeviceCostsTheWholeTimeout) {
  // 900 ms is the default time-out, used here by ReadLongTag; 1800 ms is ReadDampingValue's own.
  for (const unsigned TimeoutMs : {900u, 1800u}) {
    commands_test::Connected L;
    // Without a Count the silence never ends, so every attempt runs out.
    L.Line.AddFault({.Kind = FaultKind::Silence});
    const auto Start = steady_clock::now();
    std::string Tag;
    float Damping;
    if (TimeoutMs == 900)
      EXPECT_THROW(L.Link.ReadLongTag(Tag), ETimeoutException);
    else
      EXPECT_THROW(L.Link.ReadDampingValue(0, Damping), ETimeoutException);
    // Only a lower bound is checked, because further attempts and scheduling can only add time.
    // The 5 ms slack absorbs clock granularity.
    EXPECT_GE(steady_clock::now() - Start, milliseconds(TimeoutMs - 5)) << TimeoutMs;
  }
}

// Named values at namespace scope, so the capture-less lambdas below can pass them by name.
float F0 = 0, F1 = 1, F4 = 4;

// Each entry pairs a command with the time-out it must use. Changing a command's time-out means
// changing its number here. The name generator turns each Name into the test's name, so the names
// must stay unique and contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Commands, CommandTimeout,
                         ::testing::
                             Values(
                                 CommandTiming{"Cmd0ReadUniqueIdentifier", 800,
                                               [](TComportHART& L) { L.ReadUniqueIdentifier(); }},
                                 CommandTiming{"Cmd1ReadPrimaryValue", 800,
                                               [](TComportHART& L) {
                                                 // Outputs only; their values are never checked.
                                                 float V;
                                                 std::string U;
                                                 L.ReadPrimaryValue(V, U);
                                               }},
                                 CommandTiming{"Cmd2ReadLoopCurrentAndPercent", 800,
                                               [](TComportHART& L) {
                                                 float I, P;
                                                 L.ReadLoopCurrentAndPercent(I, P);
                                               }},
                                 CommandTiming{"Cmd6WritePollingAddress", 1200,
                                               [](TComportHART& L) {
                                                 // Written values for the write command; the
                                                 // simulated device only has to answer.
                                                 int32_t A = 0;
                                                 bool M = true;
                                                 L.WritePollingAddress(A, M);
                                               }},
                                 CommandTiming{"Cmd7ReadPollingAddress", 800,
                                               [](TComportHART& L) {
                                                 int32_t A;
                                                 bool M;
                                                 L.ReadPollingAddress(A, M);
                                               }},
                                 CommandTiming{"Cmd12ReadMessage", 800,
                                               [](TComportHART& L) {
                                                 std::string M;
                                                 L.ReadMessage(M);
                                               }},
                                 CommandTiming{"Cmd13ReadTagDescriptorDate", 900,
                                               [](TComportHART& L) {
                                                 std::string T, D;
                                                 TDate Date;
                                                 L.ReadTagDescriptorDate(T, D, Date);
                                               }},
                                 CommandTiming{"Cmd14ReadPVLimits", 800,
                                               [](TComportHART& L) {
                                                 std::string U;
                                                 float Hi, Lo;
                                                 L.ReadPVLimits(U, Hi, Lo);
                                               }},
                                 CommandTiming{"Cmd15ReadDeviceInformation", 800,
                                               [](TComportHART& L) {
                                                 uint8_t A;
                                                 float Hi, Lo;
                                                 std::string U;
                                                 L.ReadDeviceInformation(A, Hi, Lo, U);
                                               }},
                                 CommandTiming{"Cmd16ReadFinalAssemblyNumber", 800,
                                               [](TComportHART& L) {
                                                 int32_t N;
                                                 L.ReadFinalAssemblyNumber(N);
                                               }},
                                 CommandTiming{"Cmd17WriteMessage", 1200,
                                               [](TComportHART& L) {
                                                 std::string M = "HELLO";
                                                 L.WriteMessage(M);
                                               }},
                                 CommandTiming{"Cmd18WriteTagDescriptorDate", 1200,
                                               [](TComportHART& L) {
                                                 std::string T = "TAG", D = "DESCRIPTOR";
                                                 // Initialised as year, month, day.
                                                 TDate Date{2024, 6, 1};
                                                 L.WriteTagDescriptorDate(T, D, Date);
                                               }},
                                 CommandTiming{"Cmd19WriteFinalAssemblyNumber", 1200,
                                               [](TComportHART& L) {
                                                 int32_t N = 7;
                                                 L.WriteFinalAssemblyNumber(N);
                                               }},
                                 CommandTiming{"Cmd20ReadLongTagDefault", 900,
                                               [](TComportHART& L) {
                                                 std::string T;
                                                 L.ReadLongTag(T);
                                               }},
                                 CommandTiming{"Cmd22WriteLongTag", 1200,
                                               [](TComportHART& L) {
                                                 std::string T = "LONG TAG";
                                                 L.WriteLongTag(T);
                                               }},
                                 CommandTiming{"Cmd33ReadDeviceVariablesDefault", 900,
                                               [](TComportHART& L) {
                                                 TDeviceVariable A, B, C, D;
                                                 L.ReadDeviceVariables(A, B, C, D);
                                               }},
                                 CommandTiming{"Cmd35WritePVRanges", 1200,
                                               [](TComportHART& L) {
                                                 // The unit is passed as text, here the text of code
                                                 // 49, which is "millimeters" in the unit table.
                                                 std::string U = L.UnitCodeToText(49);
                                                 float Hi = 3000, Lo = 0;
                                                 L.WritePVRanges(U, Hi, Lo);
                                               }},
                                 CommandTiming{"Cmd36SetUpperRange", 1200,
                                               [](TComportHART& L) { L.SetUpperRange(); }},
                                 CommandTiming{"Cmd37SetLowerRange", 1200,
                                               [](TComportHART& L) { L.SetLowerRange(); }},
                                 CommandTiming{"Cmd38ResetConfigurationChangedFlag", 800,
                                               [](TComportHART& L) {
                                                 uint16_t C = 0;
                                                 L.ResetConfigurationChangedFlag(C);
                                               }},
                                 CommandTiming{
                                     "Cmd40EnterExitFixedCurrentMode", 1200,
                                     [](TComportHART& L) { L.EnterExitFixedCurrentMode(F4); }},
                                 CommandTiming{"Cmd45TrimLoopCurrentZero", 1200,
                                               [](TComportHART& L) { L.TrimLoopCurrentZero(F4); }},
                                 CommandTiming{"Cmd46TrimLoopCurrentGain", 1200,
                                               [](TComportHART& L) {
                                                 // A loop current of 20, passed as a named float.
                                                 float I = 20;
                                                 L.TrimLoopCurrentGain(I);
                                               }},
                                 CommandTiming{"Cmd50ReadDynamicVariableAssignments", 1200,
                                               [](TComportHART& L) {
                                                 uint8_t P, S, T, Q;
                                                 L.ReadDynamicVariableAssignments(P, S, T, Q);
                                               }},
                                 CommandTiming{"Cmd51WriteDynamicVariableAssignments", 1200,
                                               [](TComportHART& L) {
                                                 uint8_t P = 0, S = 1, T = 2, Q = 3;
                                                 L.WriteDynamicVariableAssignments(P, S, T, Q);
                                               }},
                                 CommandTiming{"Cmd53WriteDeviceVariableUnits", 1200,
                                               [](TComportHART& L) {
                                                 std::string U = L.UnitCodeToText(49);
                                                 L.WriteDeviceVariableUnits(0, U);
                                               }},
                                 CommandTiming{"Cmd54ReadDampingValue", 1800,
                                               [](TComportHART& L) {
                                                 float D;
                                                 L.ReadDampingValue(0, D);
                                               }},
                                 CommandTiming{"Cmd55WriteDampingValue", 1200,
                                               [](TComportHART& L) { L.WriteDampingValue(0, F1); }},
                                 CommandTiming{"Cmd122StoreFactoryDefaults", 1200,
                                               [](TComportHART& L) { L.StoreFactoryDefaults(1); }},
                                 CommandTiming{"Cmd200WriteProtectionMode", 1200,
                                               [](TComportHART& L) {
                                                 bool P = false;
                                                 L.WriteProtectionMode(0, P);
                                               }},
                                 CommandTiming{"Cmd201ReadProtectionMode", 800,
                                               [](TComportHART& L) {
                                                 bool P;
                                                 L.ReadProtectionMode(P);
                                               }},
                                 CommandTiming{"Cmd202WriteAlarmSelection", 1200,
                                               [](TComportHART& L) {
                                                 uint8_t S = 1;
                                                 L.WriteAlarmSelection(S);
                                               }},
                                 CommandTiming{"Cmd204ChangePasscode", 1200,
                                               [](TComportHART& L) { L.ChangePasscode(0, 1); }},
                                 CommandTiming{"Cmd205WriteDeviceVariableOffset", 1200,
                                               [](TComportHART& L) {
                                                 std::string U = L.UnitCodeToText(49);
                                                 L.WriteDeviceVariableOffset(0, U, F0);
                                               }},
                                 CommandTiming{"Cmd206ReadDeviceVariableOffset", 800,
                                               [](TComportHART& L) {
                                                 std::string U;
                                                 float O;
                                                 L.ReadDeviceVariableOffset(0, U, O);
                                               }},
                                 CommandTiming{"Cmd207ReadDiagnosticsData", 800,
                                               [](TComportHART& L) {
                                                 TDiagnosticsData D;
                                                 L.ReadDiagnosticsData(D);
                                               }},
                                 CommandTiming{"Cmd208ReadFirmwareVersion", 800,
                                               [](TComportHART& L) {
                                                 TFirmware F;
                                                 L.ReadFirmwareVersion(F);
                                               }},
                                 CommandTiming{
                                     "Cmd209WriteDeviceVariableEnable", 800,
                                     [](TComportHART& L) { L.WriteDeviceVariableEnable(1, 1); }},
                                 CommandTiming{
                                     "Cmd210ReadDeviceVariableEnable", 800,
                                     [](TComportHART& L) { L.ReadDeviceVariableEnable(); }},
                                 CommandTiming{
                                     "Cmd211RestoreFactoryDefaults", 1200,
                                     [](TComportHART& L) { L.RestoreFactoryDefaults(); }}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Command 48 is sent by the status report of any command whose device has more status to tell.
INSTANTIATE_TEST_SUITE_P(AdditionalStatus, CommandTimeout,
                         ::testing::Values(CommandTiming{"Cmd48ReadAdditionalDeviceStatus", 800,
                                                         [](TComportHART& L) {
                                                           // One flag for each of the six outputs.
                                                           bool B[6];
                                                           L.ReadAdditionalDeviceStatus(
                                                               B[0], B[1], B[2], B[3], B[4], B[5]);
                                                         }}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- command 0 on a short address: the search, the connection and the Life List poll ---

struct PollTiming {
  // The name used for the test's name and for printing.
  const char* Name;
  // Sends command 0 on a short address in one of the three ways.
  std::function<void(TComportHART&)> Call;
};
// Prints the name instead of the std::function's bytes.
void PrintTo(const PollTiming& P, std::ostream* Out) { *Out << P.Name; }

// Holds no state: each run builds a fresh link.
class PollTimeout : public ::testing::TestWithParam<PollTiming> {};

// A slow device completes its command-0 answer at about half the polls' 1000 ms (turnaround
// delayed by 300 ms, then the 200 ms silence): the first attempt takes it. A time-out cut to a
// third ends that attempt before the answer is complete, and the request goes out again.
TEST_P(PollTimeout, AnAnswerCompleteAtHalfTheTimeoutIsTakenByTheFirstAttempt) {
  // A fresh link with no attempts set and no connection, as the poll runs on it.
  SimLink S;
  S.Line.AddDevice(OurDevice(0));
  // Only command 0 is slowed, by 300 ms, so 300 + 200 = 500 ms, half of 1000.
  S.Line.AddFault({.Kind = FaultKind::SlowAnswer, .Command = 0, .Value = 300});
  EXPECT_NO_THROW(GetParam().Call(S.Link));
  // One request: the answer was taken by the first attempt and nothing was resent.
  EXPECT_EQ(S.Line.RequestCount(), 1u);
  // The answer was not only received but also accepted: a device is addressed afterwards.
  EXPECT_FALSE(S.Link.NoDeviceAddressed());
}

// Every path that polls a short address with command 0 must keep the 1000 ms poll time-out.
INSTANTIATE_TEST_SUITE_P(
    Polls, PollTimeout,
    ::testing::Values(PollTiming{"Search", [](TComportHART& L) { L.SearchDevice(nullptr); }},
                      PollTiming{"Connect", [](TComportHART& L) { L.ConnectDevice(nullptr); }},
                      PollTiming{"LifeListPoll",
                                 [](TComportHART& L) {
                                   TDeviceIdentity Identity;
                                   L.PollAddress(0, Identity);
                                 }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- the end of an answer ---

class AnswerEnd : public ::testing::Test {
 protected:
  // Each test uses the same device and the same request frame.
  AnswerEnd() {
    S.Line.AddDevice(OurDevice(0));
    // With one attempt, every Exchange is a single attempt, so its result shows how that attempt
    // ended and not a retry.
    S.Link.SetNumberOfAttempts(1);
    // Built once and sent again by each Exchange in the test.
    S.Link.BuildShortFrame(0, Frame);
  }
  // Sends the request; empty when answered, else the exception's message.
  std::string Exchange(unsigned TimeoutMs) {
    THARTFrame Answer;
    try {
      // Only Exception is caught, so a time-out and a failed frame check can both be compared by
      // their text. Any other exception escapes and fails the test.
      S.Link.SendAndReceive(Frame, TimeoutMs, Answer);
      return "";
    } catch (const Exception& E) {
      return E.what();
    }
  }
  // The simulated line and the link under test.
  SimLink S;
  // The request frame sent by every exchange.
  std::string Frame;
};

// Bytes that begin at 100 ms before the deadline cannot be followed by 200 ms of silence in
// time: the attempt is a time-out, not an answer.
TEST_F(AnswerEnd, AnAnswerStillArrivingAtTheDeadlineIsATimeout) {
  // Once applies the fault to the next request only. The turnaround is delayed by 800 ms, so the
  // answer would need silence until 1000 ms, but the deadline falls at 900 ms.
  S.Line.AddFault(Once(FaultKind::SlowAnswer, 800));
  // The message is compared word for word, so rewording the time-out text breaks this test.
  EXPECT_EQ(Exchange(900), "Timeout: HART device does not respond");
}

// The answer ends with 200 ms without a byte: a pause of 100 ms inside it is part of the answer,
// one of 350 ms ends it early (its first half fails the frame check).
TEST_F(AnswerEnd, TwoHundredMillisecondsOfSilenceEndTheAnswer) {
  // 100 ms is under the 200 ms silence, so both halves form one answer. The 1500 ms time-out
  // leaves the pause, not the deadline, to decide the outcome.
  S.Line.AddFault(Once(FaultKind::PausedAnswer, 100));
  EXPECT_EQ(Exchange(1500), "");
  // 350 ms exceeds the 200 ms silence, so the answer is cut short after its first half.
  S.Line.AddFault(Once(FaultKind::PausedAnswer, 350));
  EXPECT_EQ(Exchange(1500), "answer inconsistent (checksum incorrect)");
  // An answer at once still costs its silence.
  const auto Start = steady_clock::now();
  // Both faults were used once, so this answer comes straight away.
  EXPECT_EQ(Exchange(1500), "");
  // The answer can only end after 200 ms of silence; 195 ms leaves 5 ms for clock granularity.
  EXPECT_GE(steady_clock::now() - Start, 195ms);
}

}  // namespace
