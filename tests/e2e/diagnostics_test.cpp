// The Diagnostics tab: firmware, sensor diagnostics and live device variables read in a cycle
// while the tab is open; and the windows adapted to the family of the device found.

#include <QDir>
#include <QProgressBar>
#include <QRegularExpression>
#include <optional>

#include "e2e/ProgramFixture.h"
#include "e2e/RequestLog.h"
#include "hart/UComportHARTUnits.h"

namespace e2e {
namespace {

constexpr uint16_t kMalven = 128;
constexpr uint16_t kPestravo = 129;
const char kTimeout[] = "Timeout: HART device does not respond";
// The cycle's timer, the quiet time that ends every answer on the link, and the reads waited for
// (the pauses between them are measured).
constexpr int64_t kCycleMs = 2000;
constexpr int64_t kAnswerSilenceMs = 200;
constexpr unsigned kCycleReads = 9;

class DiagnosticsTest : public ProgramTest {
 protected:
  sim::SimDevice& AddFamily(uint16_t DeviceType) {
    sim::DeviceConfig Config;
    Config.DeviceType = DeviceType;
    Config.DeviceId = 815;
    return AddDevice(Config);
  }
  // The commands the device was sent since the log was last cleared, in order.
  std::vector<int> Sent() { return SentCommands(Line()); }
  // Leaves the tab and comes back: the tab is read anew.
  static void ReadTabAgain() {
    PickTab(TFormMain::PageMaintenance);
    PickTab(TFormMain::PageDiagnostics);
  }
  // Waits until a further request of Command has been answered and the job has ended.
  void WaitForRead(sim::SimDevice& Device, uint8_t Command) {
    const unsigned Before = Device.CommandCount(Command);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Device.CommandCount(Command) > Before; }, 10000));
    WaitIdle();
  }
};

bool Shown(const QWidget* Control) { return Control->isVisibleTo(FormMain->TabDiagnostics); }

// A quiet spell: a cycle still running would read within it.
void WaitLongerThanOneCycle() { QTest::qWait(2600); }

TEST_F(DiagnosticsTest, MalvenReadsFirmwareDiagnosticsAndVariablesUntilTheTabIsLeft) {
  sim::SimDevice& Device = AddFamily(kMalven);
  Device.SetDiagnosticsData({255, 255, 150, 50, 99, 1000.0f, 24.5f, 19.0f});
  Start();
  TFormMain& M = *FormMain;
  // Not a number in the first answer's head temperature only.
  Line().AddFault({sim::FaultKind::NaNFloat, 207, 1, 10});
  Line().ClearRequests();
  PickTab(TFormMain::PageDiagnostics);

  EXPECT_EQ(Sent(), (std::vector<int>{208, 207, 33}));
  EXPECT_EQ(M.EditDeviceIDDiagnostics->text(), "815");
  EXPECT_EQ(M.AdvEditFirmwareVersion->text(), "3.1.0");
  EXPECT_EQ(M.AdvProgressBarQualityQuotient->value(), 100);
  EXPECT_EQ(M.AdvEditStartLevel->text(), "3.30");
  EXPECT_EQ(M.AdvEditDampingLength->text(), "150");
  EXPECT_EQ(M.AdvEditPulseDuration->text(), "50.00");
  EXPECT_EQ(M.AdvEditPulseHeight->text(), "99");
  EXPECT_EQ(M.AdvEditHeadTemp->text(), "NaN");
  EXPECT_EQ(M.AdvEditTubeTemp->text(), "19.0");
  const QRegularExpression Value("^\\d+\\.\\d{3}$");
  for (QLineEdit* Edit : {M.EditDV0ValueDiagnostic, M.EditDV1ValueDiagnostic})
    EXPECT_TRUE(Value.match(Edit->text()).hasMatch()) << Edit->text().toStdString();
  EXPECT_EQ(M.LabelDV0UnitDiagnostics->text(),
            QString::fromStdString(HartUnits::UnitCodeToText(49)));
  // The interface layer is switched off: not used, so "NaN" and the unit label kept.
  EXPECT_EQ(M.EditDV3ValueDiagnostic->text(), "NaN");
  EXPECT_EQ(M.LabelDV3UnitDiagnostics->text(), "");
  EXPECT_FALSE(M.ButtonRefresh->isEnabled());
  EXPECT_TRUE(M.TimerDiagnostics->isActive());

  // The cycle: diagnostics and variables again, without the firmware.
  Line().ClearRequests();
  WaitForRead(Device, 33);
  EXPECT_EQ(Sent(), (std::vector<int>{207, 33}));
  EXPECT_EQ(M.AdvEditHeadTemp->text(), "24.5");
  EXPECT_TRUE(M.TimerDiagnostics->isActive());

  PickTab(TFormMain::PageMaintenance);
  EXPECT_FALSE(M.TimerDiagnostics->isActive());
  Line().ClearRequests();
  WaitLongerThanOneCycle();
  EXPECT_TRUE(Sent().empty()) << "the cycle ended with the tab";
}

// Each read of the cycle comes a whole cycle length after the previous read ended, and that end
// lies at least one answer silence after its last answer began: the quiet time on the line before
// each read can be longer on a loaded machine, never shorter. A PESTRAVO's read is one exchange,
// so the reads end at ever other fractions of a second, where a timer that rounds its ticks to
// them would come early.
TEST_F(DiagnosticsTest, EachReadOfTheCycleFollowsAWholeCycleLengthAfterThePreviousOneEnded) {
  sim::SimDevice& Device = AddFamily(kPestravo);
  Start();
  PickTab(TFormMain::PageDiagnostics);
  QTemporaryDir Dir;
  const std::string Log = Dir.filePath(QStringLiteral("line.log")).toStdString();
  Line().LogTo(Log);
  const unsigned Before = Device.CommandCount(33);
  ASSERT_TRUE(ServeUntil([&] { return Device.CommandCount(33) >= Before + kCycleReads; },
                         kCycleReads * (kCycleMs + 5000)));
  PickTab(TFormMain::PageMaintenance);
  const std::vector<int64_t> Pauses = PausesBefore(ReadLog(Log), 33);
  ASSERT_GE(Pauses.size(), kCycleReads - 1);
  for (size_t I = 0; I < Pauses.size(); ++I)
    EXPECT_GE(Pauses[I], kCycleMs + kAnswerSilenceMs) << "before read " << I + 2;
}

// The Identification tab is not read when it is shown, so no Refresh stops the cycle's timer:
// the cycle itself must see that its tab has gone.
TEST_F(DiagnosticsTest, LeavingForTheIdentificationTabEndsTheCycle) {
  sim::SimDevice& Device = AddFamily(kMalven);
  Start();
  TFormMain& M = *FormMain;
  PickTab(TFormMain::PageDiagnostics);
  WaitForRead(Device, 33);
  // The user clicks into a field of the tab and goes on to the next tab, the first, by keys.
  QTest::mouseClick(M.AdvEditFirmwareVersion, Qt::LeftButton);
  QWidget* Focus = QApplication::focusWidget();
  ASSERT_NE(Focus, nullptr);
  Line().ClearRequests();
  QTest::keyClick(Focus, Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_EQ(M.PageControl->currentIndex(), TFormMain::PageIdentification);
  for (int Cycle = 0; Cycle < 3; ++Cycle) WaitLongerThanOneCycle();
  EXPECT_EQ(Sent(), std::vector<int>{}) << "the cycle ended with the tab";
}

TEST_F(DiagnosticsTest, AFailedReadEndsTheCycle) {
  AddFamily(kMalven);
  Start();
  PickTab(TFormMain::PageDiagnostics);
  Line().AddFault({sim::FaultKind::Silence, 207, 1});
  Dialogs().Expect(kTimeout, "OK");
  Line().ClearRequests();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Sent().empty(); }, 10000)) << "the cycle's read";
  WaitIdle();
  EXPECT_FALSE(FormMain->TimerDiagnostics->isActive());
  Line().ClearRequests();
  WaitLongerThanOneCycle();
  EXPECT_TRUE(Sent().empty()) << "no read after the failed one";
}

struct FormulaCase {
  const char* Name;
  sim::Diagnostics Data;
  std::optional<sim::Fault> Fault;
  int Quality;
  const char* StartLevel;
  const char* PulseDuration;
};

TEST_F(DiagnosticsTest, FormulasAndUnreadablePulseDurations) {
  const FormulaCase Cases[] = {
      {"Quality128", {128, 0, 1, 50, 1, 1000.0f, 20, 20}, {}, 50, "0.00", "50.00"},
      {"Quality1", {1, 128, 1, 21, 1, 0.5f, 20, 20}, {}, 0, "1.66", "42000.00"},
      // The time base alone decides: zero, not a number, or no data at all shows no duration.
      {"TimeBaseZero", {200, 10, 1, 50, 1, 0.0f, 20, 20}, {}, 78, "0.13", "NaN"},
      {"TimeBaseNaN",
       {200, 10, 1, 50, 1, 1.0f, 20, 20},
       sim::Fault{sim::FaultKind::NaNFloat, 207, 1, 6},
       78,
       "0.13",
       "NaN"},
      {"AnswerWithoutData",
       {200, 10, 1, 50, 1, 1.0f, 20, 20},
       sim::Fault{sim::FaultKind::ShortAnswer, 207, 1, 0},
       0,
       "0.00",
       "NaN"},
  };
  sim::SimDevice& Device = AddFamily(kMalven);
  Start();
  TFormMain& M = *FormMain;
  for (const FormulaCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Device.SetDiagnosticsData(Case.Data);
    if (Case.Fault) Line().AddFault(*Case.Fault);
    ReadTabAgain();
    EXPECT_EQ(M.AdvProgressBarQualityQuotient->value(), Case.Quality);
    EXPECT_EQ(M.AdvEditStartLevel->text(), Case.StartLevel);
    EXPECT_EQ(M.AdvEditPulseDuration->text(), Case.PulseDuration);
  }
}

TEST_F(DiagnosticsTest, PestravoGetsNoDiagnosticsCommandAndShowsOnlyItsLevel) {
  sim::SimDevice& Device = AddFamily(kPestravo);
  Start();
  TFormMain& M = *FormMain;
  Line().ClearRequests();
  PickTab(TFormMain::PageDiagnostics);
  WaitForRead(Device, 33);
  EXPECT_EQ(Sent(), (std::vector<int>{208, 33, 33}));
  EXPECT_EQ(M.LabelDV0Diagnostics->text(), "DV0 - Level");
  EXPECT_TRUE(Shown(M.EditDV0ValueDiagnostic));
  EXPECT_NE(M.EditDV0ValueDiagnostic->text(), "NaN");
  EXPECT_EQ(M.EditDV1ValueDiagnostic->text(), "NaN") << "not used";
  for (QWidget* Hidden : std::initializer_list<QWidget*>{
           M.EditDV1ValueDiagnostic, M.EditDV3ValueDiagnostic, M.LabelDV1Diagnostics,
           M.LabelDV3Diagnostics, M.AdvProgressBarQualityQuotient, M.AdvEditHeadTemp,
           M.AdvEditPulseDuration, M.Label41, M.Label42, M.Label44, M.Label46})
    EXPECT_FALSE(Shown(Hidden)) << Hidden->objectName().toStdString();
}

// --- Family adaptation -------------------------------------------------------------------------

struct FamilyCase {
  const char* Name;
  uint16_t DeviceType;
  std::array<const char*, 4> EnableCaptions;
  std::array<const char*, 4> GroupCaptions;
  std::array<const char*, 3> DiagnosticsCaptions;  // DV0, DV1, DV3
  int DampingTop;                                  // top of the damping edits
  int GroupHeight;
};
void PrintTo(const FamilyCase& Case, std::ostream* Out) { *Out << Case.Name; }

class FamilyTest : public DiagnosticsTest, public ::testing::WithParamInterface<FamilyCase> {};

// With VELTRANO_SCREENSHOTS set to a folder, the tab is saved there for a look.
void Screenshot(QWidget* Tab, const QString& Name) {
  const QString Folder = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
  if (!Folder.isEmpty()) FormMain->grab().save(QDir(Folder).filePath(Name + ".png"));
  Q_UNUSED(Tab);
}

TEST_P(FamilyTest, CaptionsVisibilityAndPositionsFollowTheFamily) {
  const FamilyCase& Case = GetParam();
  AddFamily(Case.DeviceType);
  Start();
  TFormMain& M = *FormMain;
  const bool IsMalven = Case.DeviceType == kMalven;
  const QCheckBox* Enable[] = {M.CheckBoxEnableDV0, M.CheckBoxEnableDV1, M.CheckBoxEnableDV2,
                               M.CheckBoxEnableDV3};
  const QGroupBox* Groups[] = {M.GroupBoxDV0, M.GroupBoxDV1, M.GroupBoxDV2, M.GroupBoxDV3};
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(Enable[I]->text(), Case.EnableCaptions[I]);
    EXPECT_EQ(Groups[I]->title(), Case.GroupCaptions[I]);
  }
  EXPECT_EQ(M.LabelDV0Diagnostics->text(), Case.DiagnosticsCaptions[0]);
  EXPECT_EQ(M.LabelDV1Diagnostics->text(), Case.DiagnosticsCaptions[1]);
  EXPECT_EQ(M.LabelDV3Diagnostics->text(), Case.DiagnosticsCaptions[2]);

  for (QWidget* Offset : std::initializer_list<QWidget*>{M.EditDV0Offset, M.LabelDV1OffsetUnit})
    EXPECT_EQ(Offset->isVisibleTo(M.TabDeviceVariables), IsMalven);
  EXPECT_EQ(M.EditDV1Damping->y(), Case.DampingTop);
  EXPECT_EQ(M.LabelDV0Damping->y(), Case.DampingTop + 4);
  EXPECT_EQ(M.GroupBoxDV1->height(), Case.GroupHeight);
  TFormDeviceStatus& Status = *FormDeviceStatus;
  EXPECT_EQ(Status.CheckBoxLowVoltageError->isVisibleTo(&Status), IsMalven);
  EXPECT_EQ(Status.CheckBoxMeasureError->isVisibleTo(&Status), IsMalven);
  EXPECT_EQ(Status.CheckBoxErrorCountError->isVisibleTo(&Status), IsMalven);
  EXPECT_EQ(Status.CheckBoxDryWarning->isVisibleTo(&Status), !IsMalven);

  PickTab(TFormMain::PageDeviceVariables);
  Screenshot(M.TabDeviceVariables, QStringLiteral("%1-device-variables").arg(Case.Name));
  PickTab(TFormMain::PageDiagnostics);
  EXPECT_EQ(Shown(M.AdvEditPulseDuration), IsMalven);
  EXPECT_TRUE(Shown(M.EditDV0ValueDiagnostic));
  Screenshot(M.TabDiagnostics, QStringLiteral("%1-diagnostics").arg(Case.Name));
}

INSTANTIATE_TEST_SUITE_P(
    Families, FamilyTest,
    ::testing::Values(
        FamilyCase{"Malven",
                   kMalven,
                   {"DV0 (Float 1)", "DV1 (Float 2)", "DV2 (Temperature)", "DV3 (Interface Layer)"},
                   {" Float 1 - Device Variable 0 ", " Float 2 - Device Variable 1 ",
                    " Temperature - Device Variable 2 ", " Interface Layer - Device Variable 3 "},
                   {"DV0 - Float 1", "DV1 - Float 2", "DV3 - Interface Layer"},
                   68,
                   105},
        FamilyCase{"Pestravo",
                   kPestravo,
                   {"DV0 (Level)", "DV1 (Not Used)", "DV2 (Not Used)", "DV3 (Not Used)"},
                   {" Level - Device Variable 0 ", "Not Used", "Not Used", "Not Used"},
                   {"DV0 - Level", "DV1 - Not Used", "DV3 - Not Used"},
                   44,
                   74},
        // Another type of the maker: no names; the layout stays as it was.
        FamilyCase{"OtherType",
                   5,
                   {"DV0 ()", "DV1 ()", "DV2 ()", "DV3 ()"},
                   {"", "", "", ""},
                   {"DV0 - ", "DV1 - ", "DV3 - "},
                   68,
                   105}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(DiagnosticsTest, AMalvenFoundAfterAPestravoGetsItsRowsBack) {
  AddFamily(kPestravo);
  sim::DeviceConfig Malven;
  Malven.PollingAddress = 1;
  AddDevice(Malven);
  Start();
  TFormMain& M = *FormMain;
  ASSERT_EQ(M.GroupBoxDV0->height(), 74);

  Line().AddFault({sim::FaultKind::Silence, -1, -1, 0, false, 0});
  Dialogs().Expect("No supported HART device found on address 0!", "Scan 1 - 15");
  M.MenuRescan->trigger();
  WaitIdle();
  EXPECT_EQ(M.EditDeviceCode->text(), "128 (0x80)");
  EXPECT_EQ(M.GroupBoxDV0->height(), 105);
  EXPECT_EQ(M.EditDV0Offset->y(), 44);
  EXPECT_EQ(M.EditDV0Damping->y(), 68);
  EXPECT_EQ(M.LabelDV1DampingUnit->y(), 72);
  EXPECT_TRUE(M.EditDV0Offset->isVisibleTo(M.TabDeviceVariables));
  EXPECT_EQ(M.GroupBoxDV0->title(), " Float 1 - Device Variable 0 ");
}

}  // namespace
}  // namespace e2e
