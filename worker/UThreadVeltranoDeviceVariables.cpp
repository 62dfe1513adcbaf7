// The Device Variables tab: values and units of the four device variables, offsets and damping of
// variables 0 and 1, and the mapping of device variables to PV, SV, TV and QV.

#include <array>
#include <string>

#include "hart/UComportHART.h"
#include "ui/UFormMain.h"
#include "worker/UThreadVeltrano.h"

namespace {

// Reads and writes the Device Variables tab. ReadDeviceVariables shows each of the four variable
// groups only when the device reports that variable as used. That group visibility is the state
// the offset, damping and unit reads and writes consult to skip unused variables, so it has to be
// set before them. Offsets and damping exist for variables 0 and 1, units for all four, and the PV
// to QV mapping lists are written as one set of four codes. The write job re-reads the whole tab
// when this text appears in the protocol.
const char kWriteProtectMode[] = "In Write Protect Mode";

// The controls of one device variable; offset and damping exist for variables 0 and 1 only.
struct TVariableControls {
  QObject* Group;
  QObject* Value;
  QObject* Unit;
  // This is null for variables 2 and 3, as are OffsetUnit and Damping; the loops touch these only
  // for N below kTrimmedVariables.
  QObject* Offset;
  QObject* OffsetUnit;
  QObject* Damping;
};

// Any number above 2 returns the controls of variable 3.
TVariableControls Controls(uint8_t Variable) {
  TFormMain& M = *FormMain;
  switch (Variable) {
    case 0:
      return {M.GroupBoxDV0,   M.EditDV0Value,       M.ComboBoxDV0Unit,
              M.EditDV0Offset, M.LabelDV0OffsetUnit, M.EditDV0Damping};
    case 1:
      return {M.GroupBoxDV1,   M.EditDV1Value,       M.ComboBoxDV1Unit,
              M.EditDV1Offset, M.LabelDV1OffsetUnit, M.EditDV1Damping};
    case 2:
      return {M.GroupBoxDV2, M.EditDV2Value, M.ComboBoxDV2Unit, nullptr, nullptr, nullptr};
    default:
      return {M.GroupBoxDV3, M.EditDV3Value, M.ComboBoxDV3Unit, nullptr, nullptr, nullptr};
  }
}

// PV, SV, TV, QV.
std::array<QObject*, 4> MappingLists() {
  TFormMain& M = *FormMain;
  return {M.ComboBoxDynDevPV, M.ComboBoxDynDevSV, M.ComboBoxDynDevTV, M.ComboBoxDynDevQV};
}

constexpr uint8_t kVariables = 4;
constexpr uint8_t kTrimmedVariables = 2;  // variables with offset and damping

}  // namespace

// --- Reading the tab -----------------------------------------------------------------------------

void TThreadVeltrano::JobReadDeviceVariablesTab() {
  // ReadDeviceVariables comes first because it sets the group visibility that ReadOffset and
  // ReadDamping test.
  ReadDeviceVariables();
  ReadOffset();
  ReadDamping();
  ReadDynamicVariableAssignments();
  ClearModified(nullptr);
}

// Only values and units are refreshed; offsets, damping and the mapping lists keep their contents.
void TThreadVeltrano::JobRefreshDeviceVariables() { ReadDeviceVariables(); }

void TThreadVeltrano::ReadDeviceVariables() {
  CheckTerminated();
  ShowProgress("Read Device Variables");
  std::array<TDeviceVariable, kVariables> V;
  FComportHART->ReadDeviceVariables(V[0], V[1], V[2], V[3]);
  for (uint8_t N = 0; N < kVariables; ++N) {
    const TVariableControls C = Controls(N);
    // A group hidden here is skipped by every offset, damping and unit read or write until a later
    // read shows it.
    SetVisible(C.Group, V[N].Used);
    if (!V[N].Used) continue;
    // IsNaN marks a value the device sent as not a number, which is shown as NaN instead of being
    // formatted.
    SetText(C.Value, V[N].IsNaN ? "NaN" : FloatText(V[N].Value));
    SelectComboItem(C.Unit, V[N].UnitText);
    // Each used variable's mapping text is offered as a mapping choice, and "Not Used" is added
    // after the loop.
    AddDynamicVariableChoice(FComportHART->DeviceVariableMappingText(N, false));
  }
  AddDynamicVariableChoice("Not Used");
}

void TThreadVeltrano::ReadOffset() {
  CheckTerminated();
  ShowProgress("Read Offset");
  for (uint8_t N = 0; N < kTrimmedVariables; ++N) {
    const TVariableControls C = Controls(N);
    if (!GetVisible(C.Group)) continue;
    std::string Unit;
    float Offset = 0;
    FComportHART->ReadDeviceVariableOffset(N, Unit, Offset);
    SetText(C.Offset, FloatText(Offset));
    SetText(C.OffsetUnit, Unit);
  }
}

void TThreadVeltrano::ReadDamping() {
  CheckTerminated();
  ShowProgress("Read Damping");
  for (uint8_t N = 0; N < kTrimmedVariables; ++N) {
    const TVariableControls C = Controls(N);
    if (!GetVisible(C.Group)) continue;
    float Damping = 0;
    FComportHART->ReadDampingValue(N, Damping);
    SetText(C.Damping, FloatText(Damping));
  }
}

void TThreadVeltrano::ReadDynamicVariableAssignments() {
  std::array<uint8_t, 4> Codes{};
  ReadDynamicVariableCodes(Codes[0], Codes[1], Codes[2], Codes[3]);
  const std::array<QObject*, 4> Lists = MappingLists();
  // The lists follow PV, SV, TV, QV order, matching the order of the four codes.
  for (size_t I = 0; I < Lists.size(); ++I)
    SelectDynamicVariable(Lists[I], FComportHART->DeviceVariableMappingText(Codes[I], false));
}

// --- Writing the tab -----------------------------------------------------------------------------

void TThreadVeltrano::JobWriteDeviceVariablesTab() {
  // Mapping is written first and units last, and WriteUnits ends with a re-read of values and
  // offsets.
  WriteDynamicVariableAssignments();
  WriteOffset();
  WriteDamping();
  WriteUnits();
  // A refused write leaves the user's entries in the fields: show the device's values again.
  if (ProtocolContains(kWriteProtectMode)) JobReadDeviceVariablesTab();
}

void TThreadVeltrano::WriteDynamicVariableAssignments() {
  CheckTerminated();
  const std::array<QObject*, 4> Lists = MappingLists();
  bool Marked = false;
  // One changed list is enough to send all four codes. Once Marked is true, the remaining lists
  // are not queried.
  for (QObject* List : Lists) Marked = Marked || IsModified(List);
  if (!Marked) return;
  ShowProgress("Write Dynamic Variable Assignments");
  std::array<uint8_t, 4> Codes{};
  for (size_t I = 0; I < Lists.size(); ++I)
    Codes[I] = FComportHART->DeviceVariableCodeFromText(GetComboText(Lists[I]));
  FComportHART->WriteDynamicVariableAssignments(Codes[0], Codes[1], Codes[2], Codes[3]);
  for (size_t I = 0; I < Lists.size(); ++I) {
    SelectDynamicVariable(Lists[I], FComportHART->DeviceVariableMappingText(Codes[I], false));
    ClearModified(Lists[I]);
  }
}

void TThreadVeltrano::WriteOffset() {
  CheckTerminated();
  ShowProgress("Write Device Variable Offset");
  for (uint8_t N = 0; N < kTrimmedVariables; ++N) {
    const TVariableControls C = Controls(N);
    // A hidden group or an unedited offset is skipped, and the unit label holds the offset unit
    // from the last ReadOffset.
    if (!GetVisible(C.Group) || !IsModified(C.Offset)) continue;
    std::string Unit = GetEditText(C.OffsetUnit);
    float Offset = FloatOfText(GetEditText(C.Offset));
    // Without the unit of the last read the device could not tell what the value means.
    if (!Unit.empty()) FComportHART->WriteDeviceVariableOffset(N, Unit, Offset);
    SetText(C.Offset, FloatText(Offset));
    ClearModified(C.Offset);
    SetText(C.OffsetUnit, Unit);
  }
}

void TThreadVeltrano::WriteDamping() {
  CheckTerminated();
  ShowProgress("Write Device Variable Damping");
  for (uint8_t N = 0; N < kTrimmedVariables; ++N) {
    const TVariableControls C = Controls(N);
    if (!GetVisible(C.Group) || !IsModified(C.Damping)) continue;
    // Text that cannot be parsed throws before anything is sent for this variable, though variable
    // 0's damping may already be written when variable 1's fails.
    float Damping = FloatOfText(GetEditText(C.Damping));
    FComportHART->WriteDampingValue(N, Damping);
    SetText(C.Damping, FloatText(Damping));
    ClearModified(C.Damping);
  }
}

void TThreadVeltrano::WriteUnits() {
  CheckTerminated();
  ShowProgress("Write Device Variable Units");
  bool AnyVisible = false;
  for (uint8_t N = 0; N < kVariables; ++N) {
    const TVariableControls C = Controls(N);
    if (!GetVisible(C.Group)) continue;
    // AnyVisible is set before the modified test, so the re-read below runs whenever some group is
    // shown, even when no unit changed.
    AnyVisible = true;
    if (!IsModified(C.Unit)) continue;
    std::string Unit = GetComboText(C.Unit);
    FComportHART->WriteDeviceVariableUnits(N, Unit);
    // After the write the list is reselected with the unit text and its mark is cleared.
    SelectComboItem(C.Unit, Unit);
    ClearModified(C.Unit);
  }
  // Values and offsets in the units now in force.
  if (AnyVisible) {
    ReadDeviceVariables();
    ReadOffset();
  }
}
