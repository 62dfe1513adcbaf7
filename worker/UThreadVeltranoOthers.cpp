// The Others tab: configuration change counter and its flag, write protection, passcode change
// and the enabling of the optional device variables.

#include <string>

#include "hart/UComportHART.h"
#include "ui/UControls.h"
#include "ui/UFormMain.h"
#include "worker/UFloatText.h"
#include "worker/UThreadVeltrano.h"

namespace {

const char kWriteProtectMode[] = "In Write Protect Mode";
const char kPasscodeWrong[] = "Passcode Wrong";

constexpr uint8_t kMalven = 1;
constexpr uint8_t kNotPresent = 250;  // enable code of a device variable the device lacks
constexpr int32_t kMaxPasscode = 0xFFFF;

// A passcode entry: empty fails with EmptyMessage, else it must be an integer.
int32_t PasscodeOf(const std::string& Text, const char* EmptyMessage) {
  if (Text.empty()) throw Exception(EmptyMessage);
  return IntegerOfText(Text);
}

// Name is the field's label ("Old Passcode"); the range is that of the 16-bit passcode.
void CheckPasscodeRange(const std::string& Name, int32_t Value) {
  if (Value < 0) throw Exception(Name + " less than 0.");
  if (Value > kMaxPasscode) throw Exception(Name + " greater than 65535 (0xFFFF).");
}

}  // namespace

int32_t TThreadVeltrano::FirmwareRevision() {
  return IntegerOfText(GetEditText(FormMain->EditFirmwareRev));
}

// --- Reading the tab -----------------------------------------------------------------------------

void TThreadVeltrano::JobReadOthersTab() {
  ReadConfigurationChangeCounter();
  ReadProtectionMode();
  ReadDeviceVariableEnable();
  ClearModified(nullptr);
}

void TThreadVeltrano::ReadProtectionMode() {
  CheckTerminated();
  bool Protected = false;
  FComportHART->ReadProtectionMode(Protected);
  SetCheckedClean(FormMain->CheckBoxProtectionMode, Protected);
}

void TThreadVeltrano::ReadDeviceVariableEnable() {
  CheckTerminated();
  TFormMain& M = *FormMain;
  QObject* const Boxes[] = {M.CheckBoxEnableDV0, M.CheckBoxEnableDV1, M.CheckBoxEnableDV2,
                            M.CheckBoxEnableDV3};
  // Old MALVEN firmware knows no enables.
  if (FirmwareRevision() < 3 && FComportHART->FDeviceFamily == kMalven) {
    for (QObject* Box : Boxes) {
      SetEnabled(Box, false);
      SetCheckedClean(Box, false);
    }
    return;
  }
  ShowProgress("Read Device Variable Enable");
  const std::array<uint8_t, 4> Code = FComportHART->ReadDeviceVariableEnable();
  // Variables 0 and 2 are always on and cannot be switched.
  SetEnabled(M.CheckBoxEnableDV0, false);
  SetCheckedClean(M.CheckBoxEnableDV0, true);
  SetEnabled(M.CheckBoxEnableDV1, Code[1] != kNotPresent);
  SetCheckedClean(M.CheckBoxEnableDV1, Code[1] == 1);
  SetEnabled(M.CheckBoxEnableDV2, false);
  SetCheckedClean(M.CheckBoxEnableDV2, Code[2] == 1);
  SetEnabled(M.CheckBoxEnableDV3, Code[3] != kNotPresent);
  SetCheckedClean(M.CheckBoxEnableDV3, Code[3] == 1);
  // Variable 3 works only with variable 1.
  if (Code[1] == 0) SetEnabled(M.CheckBoxEnableDV3, false);
}

// --- Writing the tab -----------------------------------------------------------------------------

void TThreadVeltrano::JobWriteOthersTab() {
  ChangePasscode();
  QObject* Protection = FormMain->CheckBoxProtectionMode;
  // The enables are written while the device is unprotected.
  if (GetChecked(Protection) && IsModified(Protection)) {
    WriteDeviceVariableEnable();
    WriteProtectionMode();
  } else {
    WriteProtectionMode();
    WriteDeviceVariableEnable();
  }
  // A refused write leaves the user's entries in the fields: show the device's state again.
  if (ProtocolContains(kWriteProtectMode) || ProtocolContains(kPasscodeWrong)) {
    JobReadOthersTab();
    return;
  }
  ReadConfigurationChangeCounter();
  JobReadOthersTab();
}

void TThreadVeltrano::ChangePasscode() {
  CheckTerminated();
  TFormMain& M = *FormMain;
  QObject* const Fields[] = {M.MaskEditOldPasscode, M.MaskEditNewPasscode1, M.MaskEditNewPasscode2};
  if (!IsModified(Fields[0]) && !IsModified(Fields[1]) && !IsModified(Fields[2])) return;
  const int32_t Old = PasscodeOf(GetEditText(Fields[0]), "Old Passcode is empty.");
  const int32_t New = PasscodeOf(GetEditText(Fields[1]), "New Passcode is empty.");
  const int32_t Verify = PasscodeOf(GetEditText(Fields[2]), "Verify Passcode is empty.");
  CheckPasscodeRange("Old Passcode", Old);
  if (Verify != New) throw Exception("New Passcode and the verify Passcode does not match.");
  CheckPasscodeRange("New Passcode", New);
  if (Confirm("If the passcode is changed and the passcode gets lost while the transducer is in "
              "Write Protection Mode it will not be possible to do any configuration any more.") !=
      mrYes)
    return;
  ShowProgress("Change Password");
  FComportHART->ChangePasscode(static_cast<uint16_t>(Old), static_cast<uint16_t>(New));
  for (QObject* Field : Fields) {
    SetEditText(Field, "");
    SetColor(Field, clWhite, false);
  }
}

void TThreadVeltrano::WriteProtectionMode() {
  CheckTerminated();
  QObject* Protection = FormMain->CheckBoxProtectionMode;
  QObject* Passcode = FormMain->MaskEditPasswcodeProtectionCode;
  if (!IsModified(Protection)) return;
  ShowProgress("Write Protection Mode");
  const int32_t Code = PasscodeOf(GetEditText(Passcode), "Please enter the passcode.");
  // Sent as 16 bits: a larger number would silently become another passcode.
  CheckPasscodeRange("Passcode", Code);
  bool On = GetChecked(Protection);
  if (On && Confirm("If the passcode is changed to something different from the default value and "
                    "the passcode gets lost while the transducer is in Write Protection Mode it "
                    "will not be possible to do any configuration any more.") != mrYes)
    return;
  FComportHART->WriteProtectionMode(static_cast<uint16_t>(Code), On);
  SetEditText(Passcode, "");
  ClearModified(Protection);
}

void TThreadVeltrano::WriteDeviceVariableEnable() {
  CheckTerminated();
  if (FirmwareRevision() < 3) return;
  ShowProgress("Write Read Device Variable Enable");
  TFormMain& M = *FormMain;
  QObject* const Boxes[] = {M.CheckBoxEnableDV1, M.CheckBoxEnableDV2, M.CheckBoxEnableDV3};
  for (uint8_t N = 1; N <= 3; ++N) {
    QObject* Box = Boxes[N - 1];
    if (IsModified(Box) && GetEnabled(Box))
      FComportHART->WriteDeviceVariableEnable(N, GetChecked(Box) ? 1 : 0);
  }
}

// --- The configuration-changed flag --------------------------------------------------------------

void TThreadVeltrano::JobResetConfigurationChangedFlag() {
  CheckTerminated();
  QObject* Counter = FormMain->EditConfigurationChangeCounter;
  uint16_t Value = static_cast<uint16_t>(IntegerOfText(GetEditText(Counter)));
  FComportHART->ResetConfigurationChangedFlag(Value);
  PutFieldText(Counter, std::to_string(Value));
}
