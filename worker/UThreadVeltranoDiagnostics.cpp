// The Diagnostics tab's jobs: firmware version, sensor diagnostics and live device variables, read
// again and again by the main window's diagnostics timer.

#include <cmath>
#include <string>

#include "hart/UComportHART.h"
#include "ui/UFormMain.h"
#include "worker/UFloatText.h"
#include "worker/UThreadVeltrano.h"

namespace {

constexpr uint8_t kMalven = 1;

std::string TemperatureText(float Value, bool IsNaN) {
  return IsNaN ? std::string("NaN") : FixedText(Value, 1);
}

// Microseconds: the duration counts time-base units of a millisecond each. A time base of zero
// or not a number (also an answer without data) gives no duration: it shows as "NaN".
std::string PulseDurationText(const TDiagnosticsData& D) {
  if (D.PulseTimeBaseNaN || D.PulseTimeBase == 0.0f) return "NaN";
  const double Duration = D.PulseDuration / (D.PulseTimeBase / 1000.0);
  return std::isfinite(Duration) ? FixedText(Duration, 2) : std::string("NaN");
}

}  // namespace

void TThreadVeltrano::JobReadDiagnosticsTab() {
  ReadFirmwareVersion();
  ReadDiagnostics();
  // Armed only after a read that succeeded: a failure ends the cycle.
  FArmDiagnostics = true;
}

void TThreadVeltrano::JobRefreshDiagnostics() {
  ReadDiagnostics();
  FArmDiagnostics = true;
}

void TThreadVeltrano::ReadFirmwareVersion() {
  CheckTerminated();
  ShowProgress("Read Firmware Version");
  TFirmware Firmware;
  FComportHART->ReadFirmwareVersion(Firmware);
  SetText(FormMain->EditDeviceIDDiagnostics, GetEditText(FormMain->EditDeviceID));
  SetText(FormMain->AdvEditFirmwareVersion, Firmware.Text);
}

void TThreadVeltrano::ReadDiagnostics() {
  CheckTerminated();
  TFormMain& Form = *FormMain;
  if (FComportHART->FDeviceFamily == kMalven) {
    ShowProgress("Read Diagnostics Data");
    TDiagnosticsData Data;
    FComportHART->ReadDiagnosticsData(Data);
    ShowDiagnosticsData(Data);
  }
  ShowProgress("Read Device Variables");
  TDeviceVariable DV0, DV1, DV2, DV3;
  FComportHART->ReadDeviceVariables(DV0, DV1, DV2, DV3);
  ShowDiagnosticsVariable(DV0, Form.EditDV0ValueDiagnostic, Form.LabelDV0UnitDiagnostics);
  ShowDiagnosticsVariable(DV1, Form.EditDV1ValueDiagnostic, Form.LabelDV1UnitDiagnostics);
  ShowDiagnosticsVariable(DV3, Form.EditDV3ValueDiagnostic, Form.LabelDV3UnitDiagnostics);
}

void TThreadVeltrano::ShowDiagnosticsData(const TDiagnosticsData& D) {
  TFormMain& Form = *FormMain;
  SetProgressPosition(Form.AdvProgressBarQualityQuotient,
                      static_cast<int32_t>(D.QualityQuotient * 100 / 255.0));
  SetText(Form.AdvEditStartLevel, FixedText(D.StartLevel * 3.3 / 255, 2));
  SetText(Form.AdvEditDampingLength, std::to_string(D.DampingLength));
  SetText(Form.AdvEditPulseDuration, PulseDurationText(D));
  SetText(Form.AdvEditPulseHeight, std::to_string(D.PulseHeight));
  SetText(Form.AdvEditHeadTemp, TemperatureText(D.HeadTemperature, D.HeadTemperatureNaN));
  SetText(Form.AdvEditTubeTemp, TemperatureText(D.TubeTemperature, D.TubeTemperatureNaN));
}

// A variable that is not used shows "NaN" and keeps the unit last shown.
void TThreadVeltrano::ShowDiagnosticsVariable(const TDeviceVariable& Variable, QObject* Value,
                                              QObject* Unit) {
  if (!Variable.Used) {
    SetText(Value, "NaN");
    return;
  }
  SetText(Value, Variable.IsNaN ? std::string("NaN") : FixedText(Variable.Value, 3));
  SetText(Unit, Variable.UnitText);
}
