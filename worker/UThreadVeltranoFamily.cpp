// The adaptation of the windows to the device family found: captions, visibility and positions of
// the controls that show device variables, diagnostics and status flags.

#include <string>

#include "hart/UComportHART.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormMain.h"
#include "worker/UThreadVeltrano.h"

namespace {

// Family codes compared with the link's FDeviceFamily. AdaptToDeviceFamily treats every code but
// kMalven as the non-MALVEN layout, while DoAdaptToDeviceFamily only acts on these two.
constexpr uint8_t kMalven = 1;
constexpr uint8_t kPestravo = 2;

// Rows of the DV0 and DV1 group boxes: labels sit 4 pixels below their edits' top.
constexpr int kOffsetRowTop = 44;
// In the MALVEN layout the damping row sits 24 pixels below the offset row. In the PESTRAVO layout
// it takes kOffsetRowTop instead.
constexpr int kDampingRowTop = 68;
constexpr int kLabelDrop = 4;
// Without the offset row, the DV0 and DV1 group boxes shrink by 31 pixels, from 105 to 74.
constexpr int kMalvenGroupHeight = 105;
constexpr int kPestravoGroupHeight = 74;

// Only the vertical position changes; the control keeps its x.
void MoveTo(QWidget* Control, int Top) { Control->move(Control->x(), Top); }

// Example: Top 44 puts the edits at y 44 and their labels at y 48.
void PlaceRow(int Top, std::initializer_list<QWidget*> Labels,
              std::initializer_list<QWidget*> Edits) {
  for (QWidget* Label : Labels) MoveTo(Label, Top + kLabelDrop);
  for (QWidget* Edit : Edits) MoveTo(Edit, Top);
}

}  // namespace

// Family is only used for visibility here. DoAdaptToDeviceFamily reads FComportHART->FDeviceFamily
// itself, so the two agree only when the caller passes that same value, as IdentifyDevice does.
void TThreadVeltrano::AdaptToDeviceFamily(uint8_t Family) {
  const bool M = Family == kMalven;
  TFormMain& Form = *FormMain;
  const TComportHART& Link = *FComportHART;
  for (QObject* Control : std::initializer_list<QObject*>{
           Form.LabelDV0Offset, Form.EditDV0Offset, Form.LabelDV0OffsetUnit, Form.LabelDV1Offset,
           Form.EditDV1Offset, Form.LabelDV1OffsetUnit})
    SetVisible(Control, M);
  // FormDeviceStatus is checked before use because it may be null. The dry warning is the one flag
  // shown only for non-MALVEN devices.
  if (FormDeviceStatus) {
    SetVisible(FormDeviceStatus->CheckBoxLowVoltageError, M);
    SetVisible(FormDeviceStatus->CheckBoxDryWarning, !M);
    SetVisible(FormDeviceStatus->CheckBoxMeasureError, M);
    SetVisible(FormDeviceStatus->CheckBoxErrorCountError, M);
  }
  QObject* const EnableBoxes[] = {Form.CheckBoxEnableDV0, Form.CheckBoxEnableDV1,
                                  Form.CheckBoxEnableDV2, Form.CheckBoxEnableDV3};
  QObject* const Groups[] = {Form.GroupBoxDV0, Form.GroupBoxDV1, Form.GroupBoxDV2,
                             Form.GroupBoxDV3};
  // Example: Code 2 gives the check box caption "DV2 (" + name + ")" and the group box the other
  // form of the name.
  for (uint8_t Code = 0; Code < 4; ++Code) {
    const std::string DV = "DV" + std::to_string(Code);
    SetCaption(EnableBoxes[Code], DV + " (" + Link.DeviceVariableName(Code, true) + ")");
    SetCaption(Groups[Code], Link.DeviceVariableName(Code, false));
  }
  // Positions and sizes are changed by calling the widgets directly rather than through the Set…
  // helpers. That work is therefore handed to Synchronize as one block.
  Synchronize([this] { DoAdaptToDeviceFamily(); });
  SetVisible(Form.LabelDiagnosticsFirmwareHint, M);
  SetCaption(Form.LabelDV0Diagnostics, "DV0 - " + Link.DeviceVariableName(0, true));
  SetCaption(Form.LabelDV1Diagnostics, "DV1 - " + Link.DeviceVariableName(1, true));
  SetCaption(Form.LabelDV3Diagnostics, "DV3 - " + Link.DeviceVariableName(3, true));
  // The DV0 diagnostics row stays visible for every family. DV1, DV3 and the sensor diagnostics
  // controls appear only for MALVEN, matching ReadDiagnostics, which reads diagnostics data only
  // for that family.
  for (QObject* Control : std::initializer_list<QObject*>{
           Form.LabelDV1Diagnostics, Form.EditDV1ValueDiagnostic, Form.LabelDV1UnitDiagnostics,
           Form.LabelDV3UnitDiagnostics, Form.EditDV3ValueDiagnostic, Form.LabelDV3Diagnostics,
           Form.Label46, Form.AdvEditHeadTemp, Form.AdvEditTubeTemp,
           Form.AdvProgressBarQualityQuotient, Form.Label41, Form.Label42, Form.AdvEditStartLevel,
           Form.AdvEditDampingLength, Form.AdvEditPulseHeight, Form.Label44,
           Form.AdvEditPulseDuration})
    SetVisible(Control, M);
}

// A PESTRAVO has no offsets: its damping row moves up into the offset row's place.
void TThreadVeltrano::DoAdaptToDeviceFamily() {
  if (Terminated()) return;
  TFormMain& Form = *FormMain;
  const uint8_t Family = FComportHART->FDeviceFamily;
  // For an unknown family the layout is left as it was, although the visibility above has already
  // switched to the non-MALVEN set.
  if (Family != kMalven && Family != kPestravo) return;
  const bool M = Family == kMalven;
  // Only MALVEN needs the offset row placed; for other families those controls are hidden.
  if (M)
    PlaceRow(kOffsetRowTop,
             {Form.LabelDV0Offset, Form.LabelDV0OffsetUnit, Form.LabelDV1Offset,
              Form.LabelDV1OffsetUnit},
             {Form.EditDV0Offset, Form.EditDV1Offset});
  PlaceRow(M ? kDampingRowTop : kOffsetRowTop,
           {Form.LabelDV0Damping, Form.LabelDV0DampingUnit, Form.LabelDV1Damping,
            Form.LabelDV1DampingUnit},
           {Form.EditDV0Damping, Form.EditDV1Damping});
  // Both groups get the height of the family's layout.
  for (QWidget* Group : {Form.GroupBoxDV0, Form.GroupBoxDV1})
    Group->resize(Group->width(), M ? kMalvenGroupHeight : kPestravoGroupHeight);
}
