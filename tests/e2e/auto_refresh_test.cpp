// Auto refresh: while its tab is shown and nothing there is marked, the main window's timer has
// the live values read again, and nothing else; switched off, nothing is polled.

#include "e2e/ProgramFixture.h"
#include "e2e/RequestLog.h"

namespace e2e {
namespace {

using Commands = std::vector<int>;

// The menu sets 5 s; the tests shorten the tick so that several pass quickly.
constexpr int kTickMs = 150;
// The menu's shortest interval, and the quiet time that ends every answer on the link.
constexpr int64_t kIntervalMs = 5000;
constexpr int64_t kAnswerSilenceMs = 200;
// Refreshes waited for; the pauses between them are measured.
constexpr size_t kRefreshes = 4;

class AutoRefreshTest : public ProgramTest {
 protected:
  sim::SimDevice& StartOnTab(int Page) {
    sim::SimDevice& Device = AddDevice();
    Start();
    PickTab(Page);
    return Device;
  }

  static void SwitchOn() {
    FormMain->MenuSettingsAutoRefreshSec5->trigger();
    EXPECT_EQ(FormMain->TimerRefresh->interval(), 5000);
    FormMain->TimerRefresh->setInterval(kTickMs);
    FormMain->TimerRefresh->start();
  }

  static void SwitchOff() {
    FormMain->MenuSettingsAutoRefreshDisabled->trigger();
    WaitIdle();
  }

  // Waits until the log holds Count commands (or a few ticks have passed with fewer).
  std::vector<int> Polled(size_t Count) {
    (void)QTest::qWaitFor([&] { return SentCommands(Line()).size() >= Count; },
                          20 * kTickMs + 10000);
    return SentCommands(Line());
  }
};

struct TabCase {
  const char* Name;
  int Page;
  Commands Refresh;  // the commands of one refresh; none: the tab is not refreshed
};
void PrintTo(const TabCase& Case, std::ostream* Out) { *Out << Case.Name; }

class AutoRefreshTabTest : public AutoRefreshTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(AutoRefreshTabTest, PollsOnlyTheLiveValuesOfItsTabUntilSwitchedOff) {
  const TabCase& Case = GetParam();
  sim::SimDevice& Device = StartOnTab(Case.Page);
  TFormMain& M = *FormMain;
  const QString Caption = M.GroupBoxPV->title();
  const int Choices = M.ComboBoxDynDevSV->count();
  // Range values that changed in the device stay unseen: auto refresh does not read them.
  sim::Settings S = Device.State();
  S.UpperRange = 3000;
  Device.SetState(S);
  const QString Upper = M.EditPVUpperRangeValue->text();
  Line().ClearRequests();

  SwitchOn();
  if (Case.Refresh.empty()) {
    QTest::qWait(5 * kTickMs);
    EXPECT_TRUE(SentCommands(Line()).empty());
  } else {
    const std::vector<int> Sent = Polled(3 * Case.Refresh.size());
    ASSERT_GE(Sent.size(), 3 * Case.Refresh.size());
    for (size_t I = 0; I < Sent.size(); ++I)
      EXPECT_EQ(Sent[I], Case.Refresh[I % Case.Refresh.size()]) << "command " << I;
  }
  SwitchOff();
  EXPECT_EQ(M.GroupBoxPV->title(), Caption);
  EXPECT_EQ(M.EditPVUpperRangeValue->text(), Upper);
  EXPECT_EQ(M.ComboBoxDynDevSV->count(), Choices) << "the mapping lists are filled once";
  EXPECT_FALSE(M.IsAnyModified());

  Line().ClearRequests();
  QTest::qWait(5 * kTickMs);
  EXPECT_TRUE(SentCommands(Line()).empty()) << "switched off, nothing is polled";
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, AutoRefreshTabTest,
    ::testing::Values(TabCase{"AnalogOutput", TFormMain::PageAnalogOutput, {1, 14, 2}},
                      TabCase{"DeviceVariables", TFormMain::PageDeviceVariables, {33}},
                      TabCase{"Identification", TFormMain::PageIdentification, {}},
                      TabCase{"Others", TFormMain::PageOthers, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Every tick comes a whole interval after the end of the previous refresh, and that end lies at
// least one answer silence after its last answer began: the quiet time on the line before each
// refresh can be longer on a loaded machine, never shorter. The log starts after the tab was
// read: the first refresh, which follows the switching on, has no pause before it.
TEST_F(AutoRefreshTest, EachRefreshFollowsAWholeIntervalAfterThePreviousOneEnded) {
  sim::SimDevice& Device = StartOnTab(TFormMain::PageDeviceVariables);
  QTemporaryDir Dir;
  const std::string Log = Dir.filePath(QStringLiteral("line.log")).toStdString();
  Line().LogTo(Log);
  const unsigned Before = Device.CommandCount(33);
  FormMain->MenuSettingsAutoRefreshSec5->trigger();
  ASSERT_TRUE(ServeUntil([&] { return Device.CommandCount(33) >= Before + kRefreshes; },
                         kRefreshes * (kIntervalMs + 5000)));
  SwitchOff();
  const std::vector<int64_t> Pauses = PausesBefore(ReadLog(Log), 33);
  ASSERT_GE(Pauses.size(), kRefreshes - 1);
  for (size_t I = 0; I < Pauses.size(); ++I)
    EXPECT_GE(Pauses[I], kIntervalMs + kAnswerSilenceMs) << "before refresh " << I + 2;
}

TEST_F(AutoRefreshTest, AMarkedFieldHoldsThePollingUntilItIsSaved) {
  StartOnTab(TFormMain::PageAnalogOutput);
  TFormMain& M = *FormMain;
  Retype(M.EditPVUpperRangeValue, "3500");
  Line().ClearRequests();

  SwitchOn();
  QTest::qWait(5 * kTickMs);
  EXPECT_TRUE(SentCommands(Line()).empty());
  EXPECT_EQ(M.EditPVUpperRangeValue->text(), "3500");

  Click(M.ButtonSave);
  const std::vector<int> Sent = Polled(4);
  ASSERT_GE(Sent.size(), 4u);
  EXPECT_EQ(Commands(Sent.begin(), Sent.begin() + 4), (Commands{35, 1, 14, 2}));
  SwitchOff();
}

}  // namespace
}  // namespace e2e
