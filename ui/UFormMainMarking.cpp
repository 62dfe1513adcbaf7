// The main window's change marking (fields that differ from the device's last values turn pink),
// page clearing and the key filters of its edits.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <memory>

#include "hart/Exceptions.h"
#include "hart/StringTools.h"
#include "ui/UApplication.h"
#include "ui/UFormMain.h"
#include "worker/UThreadVeltrano.h"

namespace {
// Compares pointers only; a control matches only if it is one of the listed objects itself.
bool IsOneOf(const QObject* Control, std::initializer_list<const QObject*> Controls) {
  return std::find(Controls.begin(), Controls.end(), Control) != Controls.end();
}

using TKeyFilter = void (*)(char&);

// Text as typing it would enter it: each printable character through the field's filter, which
// may drop or replace it; control characters are keys, never text.
QString Filtered(const QString& Text, TKeyFilter Filter) {
  // For example, under the packed-ASCII filter, "ab'" becomes "AB": letters are upper-cased and
  // the apostrophe is dropped.
  QString Kept;
  for (const QChar Typed : Text) {
    // Characters above 0xFF, which do not fit the filter's char, and non-printable ones become 0
    // and are dropped before the filter sees them. Backspace (8) therefore never reaches a filter
    // from here.
    char Char = Typed.isPrint() && Typed.unicode() <= 0xFF ? static_cast<char>(Typed.unicode()) : 0;
    // The filter may set Char to 0, and the next line then drops it.
    if (Char != 0) Filter(Char);
    if (Char != 0) Kept += QChar(static_cast<unsigned char>(Char));
  }
  return Kept;
}

// A key that types text, by Qt's own rule for line edits: printable text, with neither Ctrl nor
// Ctrl+Shift held (Ctrl+Alt is AltGr on some keyboards). Every other key (Tab, Delete, Backspace,
// Ctrl+A, Ctrl+Z, ...) is an editing key the field handles as usual.
bool TypesText(const QKeyEvent& Key) {
  const Qt::KeyboardModifiers Held = Key.modifiers();
  // Ctrl and Ctrl+Shift combinations are shortcuts, so they are passed to the edit unfiltered.
  if (Held == Qt::ControlModifier || Held == (Qt::ControlModifier | Qt::ShiftModifier))
    return false;
  return !Key.text().isEmpty() && Key.text().front().isPrint();
}

// Pastes Text at the cursor, in place of the selection, as one step that undo takes back.
void PasteFiltered(QLineEdit& Edit, const QString& Text, TKeyFilter Filter) {
  const QString Kept = Filtered(Text, Filter);
  // insert replaces the current selection and is one undo step. A read-only edit, or text that the
  // filter empties completely, changes nothing.
  if (!Edit.isReadOnly() && !Kept.isEmpty()) Edit.insert(Kept);
}

// Lets every event reach the edit except text that the field refuses, by whatever route it comes:
// typed, pasted (keys, context menu, middle button), dropped or composed by an input method.
// True when the event was handled here.
bool FilterEditInput(QLineEdit& Edit, QEvent& Event, TKeyFilter Filter) {
  // One clipboard object serves the key paste, the context menu and the middle-button paste.
  QClipboard* Clipboard = QGuiApplication::clipboard();
  switch (Event.type()) {
    case QEvent::KeyPress: {
      const auto& Key = static_cast<const QKeyEvent&>(Event);
      // Paste is tested before TypesText, because Ctrl+V carries no text and would otherwise reach
      // the edit unfiltered.
      if (Key.matches(QKeySequence::Paste)) {
        PasteFiltered(Edit, Clipboard->text(), Filter);
        return true;
      }
      if (!TypesText(Key)) return false;
      const QString Kept = Filtered(Key.text(), Filter);
      // Text the filter leaves as it is goes to the edit in the original event.
      if (Kept == Key.text()) return false;
      // For example, 'a' typed into a packed-ASCII field is resent as a KeyPress with text "A".
      // When everything is dropped, the key is simply consumed.
      if (!Kept.isEmpty()) {
        // The filter replaced characters: type the replacements instead.
        QKeyEvent Replaced(QEvent::KeyPress, Key.key(), Key.modifiers(), Kept, Key.isAutoRepeat(),
                           static_cast<quint16>(Key.count()));
        Edit.event(&Replaced);
      }
      return true;
    }
    case QEvent::ContextMenu: {
      // Qt's own menu, with its Paste item led through the filter (Qt has wired it by name or,
      // in later versions, by pointer).
      const std::unique_ptr<QMenu> Menu(Edit.createStandardContextMenu());
      for (QAction* Item : Menu->actions())
        if (QObject::disconnect(Item, SIGNAL(triggered()), &Edit, SLOT(paste())) ||
            QObject::disconnect(Item, &QAction::triggered, &Edit, &QLineEdit::paste))
          QObject::connect(Item, &QAction::triggered, &Edit, [&Edit, Filter, Clipboard] {
            PasteFiltered(Edit, Clipboard->text(), Filter);
          });
      // A modal exec: the method returns only after the menu closes.
      Menu->exec(static_cast<const QContextMenuEvent&>(Event).globalPos());
      return true;
    }
    case QEvent::MouseButtonRelease:
      // X11 pastes the selection with the middle button.
      if (static_cast<const QMouseEvent&>(Event).button() != Qt::MiddleButton ||
          !Clipboard->supportsSelection())
        return false;
      // Without this, insert would replace the selected text instead of adding the pasted text at
      // the cursor.
      Edit.deselect();
      PasteFiltered(Edit, Clipboard->text(QClipboard::Selection), Filter);
      return true;
    case QEvent::Drop: {
      auto& Drop = static_cast<QDropEvent&>(Event);
      if (!Drop.mimeData()->hasText()) return false;
      // The filtered text travels in a stack copy of the drop event, which lives until Edit.event
      // returns.
      QMimeData Kept;
      Kept.setText(Filtered(Drop.mimeData()->text(), Filter));
      QDropEvent Copy(Drop.position(), Drop.possibleActions(), &Kept, Drop.buttons(),
                      Drop.modifiers());
      Copy.setDropAction(Drop.dropAction());
      Edit.event(&Copy);
      // The action and acceptance chosen by the edit are copied back, so the drag source learns
      // the real outcome.
      Drop.setDropAction(Copy.dropAction());
      Drop.setAccepted(Copy.isAccepted());
      return true;
    }
    case QEvent::InputMethod: {
      const auto& Composed = static_cast<const QInputMethodEvent&>(Event);
      const QString Kept = Filtered(Composed.commitString(), Filter);
      // Only the committed text is filtered; the preedit string and its attributes are passed
      // through unchanged.
      if (Kept == Composed.commitString()) return false;
      QInputMethodEvent Copy(Composed.preeditString(), Composed.attributes());
      Copy.setCommitString(Kept, Composed.replacementStart(), Composed.replacementLength());
      Edit.event(&Copy);
      return true;
    }
    default:
      return false;
  }
}
}  // namespace

// Surrounding blanks are ignored: " 12 " gives 12, while "" or "1.5" throws EConvertError.
int TFormMain::IntOfText(const QString& Text) {
  bool Ok = false;
  const int Value = Text.trimmed().toInt(&Ok);
  if (!Ok)
    throw EConvertError("'" + Text.toLatin1().toStdString() + "' is not a valid integer value");
  return Value;
}
// --- Change marking ----------------------------------------------------------------------------

float TFormMain::FloatOfText(const QString& Text) const {
  // Uses the system locale without group separators. For example, in a locale with a decimal comma
  // "1,5" gives 1.5f, while "1.000" is rejected.
  QLocale Locale = QLocale::system();
  Locale.setNumberOptions(QLocale::RejectGroupSeparator);
  bool Ok = false;
  const double Value = Locale.toDouble(Text.trimmed(), &Ok);
  if (!Ok)
    throw EConvertError("'" + Text.toLatin1().toStdString() +
                        "' is not a valid floating point value");
  // Parsed as double, then narrowed to float, the type of the last device values it is compared
  // with.
  return static_cast<float>(Value);
}

void TFormMain::ComboBoxChange(QWidget* Sender) {
  RunHandler([&] { CheckModified(Sender); });
}

void TFormMain::CheckBoxClick(QWidget* Sender) {
  RunHandler([&] { CheckModified(Sender); });
}

void TFormMain::EditOnChange(QWidget* Sender) {
  // Edits are checked only while Refresh is enabled, which excludes Maintenance and a running
  // diagnostics read.
  if (ButtonRefresh->isEnabled()) RunHandler([&] { CheckModified(Sender); });
}

void TFormMain::CheckModified(QWidget* Control) {
  // Tracking is off while a page is cleared and read, so contents set by the program are not
  // marked.
  if (!FChangeTrackingActive) return;
  // The firmware revision is parsed for every control, so a non-integer revision field makes
  // IntOfText throw before any marking.
  const int FirmwareRevision = IntOfText(EditFirmwareRev->text());
  const auto Combo = [&](int Last) {
    MarkComboModified(Control, Last, static_cast<QComboBox*>(Control)->currentIndex());
  };
  const auto Check = [&](bool Last) {
    MarkCheckBoxModified(Control, Last, static_cast<QCheckBox*>(Control)->isChecked());
  };
  const auto Text = [&](const QString& Last) {
    MarkTextModified(Control, Last, static_cast<QLineEdit*>(Control)->text());
  };
  const auto Float = [&](float Last) {
    const QString Current = static_cast<QLineEdit*>(Control)->text();
    // An empty field or a lone "-" counts as 0, so typing "-2" does not throw at its first
    // character.
    const float New = (Current.isEmpty() || Current == "-") ? 0.0f : FloatOfText(Current);
    MarkFloatModified(Control, New, Last);
  };

  if (Control == ComboBoxPollingAddress)
    Combo(FLastPollingAddress);
  else if (Control == ComboBoxPVAlarmSelection)
    Combo(FLastAlarmSelection);
  else if (Control == ComboBoxDynDevPV)
    Combo(FLastDynamicVariable[0]);
  else if (Control == ComboBoxDynDevSV)
    Combo(FLastDynamicVariable[1]);
  else if (Control == ComboBoxDynDevTV)
    Combo(FLastDynamicVariable[2]);
  else if (Control == ComboBoxDynDevQV)
    Combo(FLastDynamicVariable[3]);
  else if (Control == ComboBoxDV0Unit) {
    // Device-variable units, offsets and damping are marked only while their group box would be
    // visible within the window.
    if (GroupBoxDV0->isVisibleTo(this)) Combo(FLastDVUnit[0]);
  } else if (Control == ComboBoxDV1Unit) {
    if (GroupBoxDV1->isVisibleTo(this)) Combo(FLastDVUnit[1]);
  } else if (Control == ComboBoxDV2Unit) {
    if (GroupBoxDV2->isVisibleTo(this)) Combo(FLastDVUnit[2]);
  } else if (Control == ComboBoxDV3Unit) {
    if (GroupBoxDV3->isVisibleTo(this)) Combo(FLastDVUnit[3]);
  } else if (Control == CheckBoxLoopCurrentMode)
    Check(FLastLoopCurrentMode);
  else if (Control == CheckBoxProtectionMode)
    Check(FLastProtectionMode);
  else if (Control == EditTag)
    Text(FLastTag);
  else if (Control == EditLongTag)
    Text(FLastLongTag);
  else if (Control == EditDescriptor)
    Text(FLastDescriptor);
  else if (Control == EditMessage)
    Text(FLastMessage);
  else if (Control == EditDate)
    Text(FLastDate);
  else if (Control == EditFinalAssemblyNo)
    Text(FLastFinalAssemblyNo);
  else if (IsOneOf(Control, {MaskEditOldPasscode, MaskEditNewPasscode1, MaskEditNewPasscode2}))
    Text(QString());
  else if (Control == EditPVUpperRangeValue)
    Float(FLastPVUpperRange);
  else if (Control == EditPVLowerRangeValue)
    Float(FLastPVLowerRange);
  else if (Control == EditDV0Offset) {
    if (GroupBoxDV0->isVisibleTo(this)) Float(FLastDVOffset[0]);
  } else if (Control == EditDV0Damping) {
    if (GroupBoxDV0->isVisibleTo(this)) Float(FLastDVDamping[0]);
  } else if (Control == EditDV1Offset) {
    if (GroupBoxDV1->isVisibleTo(this)) Float(FLastDVOffset[1]);
  } else if (Control == EditDV1Damping) {
    if (GroupBoxDV1->isVisibleTo(this)) Float(FLastDVDamping[1]);
  } else if (IsOneOf(Control, {CheckBoxEnableDV1, CheckBoxEnableDV2, CheckBoxEnableDV3})) {
    // The DV enable boxes are tracked only from firmware revision 3 on.
    if (FirmwareRevision >= 3) {
      const int Index = Control == CheckBoxEnableDV1 ? 0 : Control == CheckBoxEnableDV2 ? 1 : 2;
      Check(FLastEnableDV[Index]);
      if (Control == CheckBoxEnableDV1) {
        // DV3 can be enabled only while DV1 is checked; unchecking DV1 also unchecks DV3.
        CheckBoxEnableDV3->setEnabled(CheckBoxEnableDV1->isChecked());
        if (!CheckBoxEnableDV1->isChecked()) CheckBoxEnableDV3->setChecked(false);
      }
    }
  }
  // Save is enabled exactly when some field of the active page still carries the mark.
  ButtonSave->setEnabled(IsAnyModified());
}

void TFormMain::MarkTextModified(QWidget* Control, const QString& Old, const QString& New) {
  // TAdvEdit controls are never coloured here, even though they are QLineEdits.
  if (!qobject_cast<QLineEdit*>(Control) || qobject_cast<TAdvEdit*>(Control)) return;
  SetControlColor(Control, Old != New ? clModified : clWhite);
}

void TFormMain::MarkCheckBoxModified(QWidget* Control, bool Old, bool New) {
  if (!qobject_cast<QCheckBox*>(Control)) return;
  // Unmarked check boxes go back to the button-face colour, not white.
  SetControlColor(Control, Old != New ? clModified : clBtnFace);
}

void TFormMain::MarkComboModified(QWidget* Control, int Old, int New) {
  if (!qobject_cast<QComboBox*>(Control)) return;
  SetControlColor(Control, Old != New ? clModified : clWhite);
}

// New comes before Old here, the reverse of the other Mark methods.
void TFormMain::MarkFloatModified(QWidget* Control, float New, float Old) {
  if (!qobject_cast<TLMDEdit*>(Control) && !qobject_cast<TPBEdit*>(Control)) return;
  SetControlColor(Control, New != Old ? clModified : clWhite);
}

void TFormMain::AcceptControl(QWidget* Control) {
  // The mark is cleared first; TMaskEdit and TAdvEdit edits keep whatever colour they have.
  if (qobject_cast<QCheckBox*>(Control))
    SetControlColor(Control, clBtnFace);
  else if (qobject_cast<QComboBox*>(Control) ||
           (qobject_cast<QLineEdit*>(Control) && !qobject_cast<TMaskEdit*>(Control) &&
            !qobject_cast<TAdvEdit*>(Control)))
    SetControlColor(Control, clWhite);

  const auto Index = [&] {
    return static_cast<uint16_t>(static_cast<QComboBox*>(Control)->currentIndex());
  };
  const auto Checked = [&] { return static_cast<QCheckBox*>(Control)->isChecked(); };
  const auto Text = [&] { return static_cast<QLineEdit*>(Control)->text(); };
  // Reads the control's text as a float; text that is not a number throws EConvertError.
  const auto Float = [&] { return FloatOfText(Text()); };

  if (Control == ComboBoxPollingAddress)
    FLastPollingAddress = Index();
  else if (Control == ComboBoxPVAlarmSelection)
    FLastAlarmSelection = Index();
  else if (Control == ComboBoxDV0Unit)
    FLastDVUnit[0] = Index();
  else if (Control == ComboBoxDV1Unit)
    FLastDVUnit[1] = Index();
  else if (Control == ComboBoxDV2Unit)
    FLastDVUnit[2] = Index();
  else if (Control == ComboBoxDV3Unit)
    FLastDVUnit[3] = Index();
  else if (Control == ComboBoxDynDevPV)
    FLastDynamicVariable[0] = Index();
  else if (Control == ComboBoxDynDevSV)
    FLastDynamicVariable[1] = Index();
  else if (Control == ComboBoxDynDevTV)
    FLastDynamicVariable[2] = Index();
  else if (Control == ComboBoxDynDevQV)
    FLastDynamicVariable[3] = Index();
  else if (Control == CheckBoxLoopCurrentMode)
    FLastLoopCurrentMode = Checked();
  else if (Control == CheckBoxProtectionMode)
    FLastProtectionMode = Checked();
  else if (Control == CheckBoxEnableDV1)
    FLastEnableDV[0] = Checked();
  else if (Control == CheckBoxEnableDV2)
    FLastEnableDV[1] = Checked();
  else if (Control == CheckBoxEnableDV3)
    FLastEnableDV[2] = Checked();
  else if (Control == EditTag)
    FLastTag = Text();
  else if (Control == EditLongTag)
    FLastLongTag = Text();
  else if (Control == EditDescriptor)
    FLastDescriptor = Text();
  else if (Control == EditMessage)
    FLastMessage = Text();
  else if (Control == EditDate)
    FLastDate = Text();
  else if (Control == EditFinalAssemblyNo)
    FLastFinalAssemblyNo = Text();
  else if (Control == EditPVUpperRangeValue) {
    // A range shown as "NaN" leaves the last value unchanged instead of failing in FloatOfText.
    if (Text() != "NaN") FLastPVUpperRange = Float();
  } else if (Control == EditPVLowerRangeValue) {
    if (Text() != "NaN") FLastPVLowerRange = Float();
  } else if (Control == EditDV0Offset)
    FLastDVOffset[0] = Float();
  else if (Control == EditDV1Offset)
    FLastDVOffset[1] = Float();
  else if (Control == EditDV0Damping)
    FLastDVDamping[0] = Float();
  else if (Control == EditDV1Damping)
    FLastDVDamping[1] = Float();
  // Re-evaluates the mark and the Save button against the new last value; while tracking is off
  // this returns at once.
  CheckModified(Control);
}

// With ForMarks, the Others page also lists the passcode edits: they count for IsAnyModified but
// have no last value for AcceptPage to store.
QList<QWidget*> TFormMain::PageFields(int PageIndex, bool ForMarks) const {
  switch (PageIndex) {
    case PageIdentification:
      return {ComboBoxPollingAddress,
              CheckBoxLoopCurrentMode,
              EditTag,
              EditLongTag,
              EditDescriptor,
              EditMessage,
              EditDate,
              EditFinalAssemblyNo};
    case PageAnalogOutput:
      return {ComboBoxPVAlarmSelection, EditPVUpperRangeValue, EditPVLowerRangeValue};
    case PageDeviceVariables:
      return {ComboBoxDV0Unit,  EditDV0Offset,    EditDV0Damping,   ComboBoxDV1Unit,
              EditDV1Offset,    EditDV1Damping,   ComboBoxDV2Unit,  ComboBoxDV3Unit,
              ComboBoxDynDevPV, ComboBoxDynDevSV, ComboBoxDynDevTV, ComboBoxDynDevQV};
    case PageOthers:
      if (ForMarks)
        return {MaskEditOldPasscode,    MaskEditNewPasscode1, MaskEditNewPasscode2,
                CheckBoxProtectionMode, CheckBoxEnableDV1,    CheckBoxEnableDV2,
                CheckBoxEnableDV3};
      return {CheckBoxProtectionMode, CheckBoxEnableDV1, CheckBoxEnableDV2, CheckBoxEnableDV3};
    // Maintenance and Diagnostics have no fields, so IsAnyModified is false there and AcceptPage
    // does nothing.
    default:
      return {};
  }
}

void TFormMain::AcceptPage() {
  for (QWidget* Control : PageFields(PageControl->currentIndex(), false)) AcceptControl(Control);
}

bool TFormMain::IsAnyModified() const {
  for (const QWidget* Control : PageFields(PageControl->currentIndex(), true))
    if (ControlColor(Control) == clModified) return true;
  return false;
}

// --- Page clearing -------------------------------------------------------------------------------

void TFormMain::ClearPage(int PageIndex) {
  // Empties an edit or label; White also clears a change mark by painting the control white.
  const auto Empty = [](QWidget* Control, bool White) {
    if (auto* Edit = qobject_cast<QLineEdit*>(Control)) Edit->clear();
    if (auto* Label = qobject_cast<QLabel*>(Control)) Label->clear();
    if (White) SetControlColor(Control, clWhite);
  };
  const auto Uncheck = [](QCheckBox* Box) {
    Box->setChecked(false);
    // Also resets the check box to the button-face colour, removing any mark.
    SetControlColor(Box, clBtnFace);
  };
  switch (PageIndex) {
    case PageIdentification:
      for (QWidget* Edit :
           {static_cast<QWidget*>(EditTag), static_cast<QWidget*>(EditLongTag),
            static_cast<QWidget*>(EditDescriptor), static_cast<QWidget*>(EditMessage),
            static_cast<QWidget*>(EditDate), static_cast<QWidget*>(EditFinalAssemblyNo)})
        Empty(Edit, true);
      // The polling address combo goes back to its first entry, unmarked.
      ComboBoxPollingAddress->setCurrentIndex(0);
      SetControlColor(ComboBoxPollingAddress, clWhite);
      Uncheck(CheckBoxLoopCurrentMode);
      break;
    case PageAnalogOutput:
      // Read-only values and unit labels are emptied without touching their colour.
      for (QWidget* Control :
           {static_cast<QWidget*>(EditPrimaryVariableValue),
            static_cast<QWidget*>(LabelPrimaryVariableUnit), static_cast<QWidget*>(EditLoopCurrent),
            static_cast<QWidget*>(EditPercentOfRange), static_cast<QWidget*>(EditPVUpperRangeValue),
            static_cast<QWidget*>(LabelPVUpperRangeUnit),
            static_cast<QWidget*>(EditPVLowerRangeValue),
            static_cast<QWidget*>(LabelPVLowerRangeUnit)})
        Empty(Control, false);
      ComboBoxPVAlarmSelection->setCurrentIndex(0);
      SetControlColor(ComboBoxPVAlarmSelection, clWhite);
      break;
    case PageDeviceVariables:
      for (QLineEdit* Edit : {EditDV0Value, EditDV1Value, EditDV2Value, EditDV3Value})
        Edit->clear();
      // The dynamic variable combos lose all their items, not just the selection.
      for (QComboBox* Combo :
           {ComboBoxDynDevPV, ComboBoxDynDevSV, ComboBoxDynDevTV, ComboBoxDynDevQV})
        Combo->clear();
      // DV0, DV1 and DV3 units go to index 4 and DV2 to index 0, while offsets and damping show
      // "0".
      for (QComboBox* Combo : {ComboBoxDV0Unit, ComboBoxDV1Unit, ComboBoxDV3Unit})
        Combo->setCurrentIndex(4);
      ComboBoxDV2Unit->setCurrentIndex(0);
      for (QLineEdit* Edit : {EditDV0Offset, EditDV0Damping, EditDV1Offset, EditDV1Damping})
        Edit->setText(QStringLiteral("0"));
      break;
    case PageOthers:
      for (QWidget* Edit : {MaskEditOldPasscode, MaskEditNewPasscode1, MaskEditNewPasscode2})
        Empty(Edit, true);
      MaskEditPasswcodeProtectionCode->clear();
      EditConfigurationChangeCounter->clear();
      Uncheck(CheckBoxProtectionMode);
      // DV0 is shown checked but cannot be changed, while DV1 to DV3 are unchecked and disabled.
      CheckBoxEnableDV0->setEnabled(false);
      CheckBoxEnableDV0->setChecked(true);
      for (QCheckBox* Box : {CheckBoxEnableDV1, CheckBoxEnableDV2, CheckBoxEnableDV3}) {
        Box->setEnabled(false);
        Uncheck(Box);
      }
      break;
    case PageDiagnostics:
      for (QWidget* Control :
           {static_cast<QWidget*>(AdvEditFirmwareVersion), static_cast<QWidget*>(AdvEditStartLevel),
            static_cast<QWidget*>(AdvEditDampingLength),
            static_cast<QWidget*>(AdvEditPulseDuration), static_cast<QWidget*>(AdvEditPulseHeight),
            static_cast<QWidget*>(AdvEditHeadTemp), static_cast<QWidget*>(AdvEditTubeTemp),
            static_cast<QWidget*>(EditDV0ValueDiagnostic),
            static_cast<QWidget*>(EditDV1ValueDiagnostic),
            static_cast<QWidget*>(EditDV3ValueDiagnostic),
            static_cast<QWidget*>(LabelDV0UnitDiagnostics),
            static_cast<QWidget*>(LabelDV1UnitDiagnostics),
            static_cast<QWidget*>(LabelDV3UnitDiagnostics)})
        Empty(Control, false);
      // The quality bar is reset to 50, and the DV0 row is made visible again in case a previous
      // read hid it.
      AdvProgressBarQualityQuotient->setValue(50);
      for (QWidget* Control : {static_cast<QWidget*>(LabelDV0Diagnostics),
                               static_cast<QWidget*>(EditDV0ValueDiagnostic),
                               static_cast<QWidget*>(LabelDV0UnitDiagnostics)})
        Control->setVisible(true);
      break;
    default:
      break;
  }
}

// --- Key filters -------------------------------------------------------------------------------

void TFormMain::EditKeyPressPackedAscii(char& Key) {
  // Lower-case letters are folded first, so 'q' passes as 'Q'. Only backspace (8) and codes 0x20
  // to 0x5F except the apostrophe 0x27 are kept.
  if (Key >= 'a' && Key <= 'z') Key = static_cast<char>(Key - 'a' + 'A');
  const auto Code = static_cast<unsigned char>(Key);
  if (!(Code == 8 || (Code >= 0x20 && Code <= 0x5F && Code != 0x27))) Key = 0;
}

void TFormMain::EditKeyPressLatin(char& Key) {
  const auto Code = static_cast<unsigned char>(Key);
  // Keeps backspace, printable ASCII and codes from 0xA0 up; control codes and 0x7F to 0x9F are
  // dropped. The cast makes high bytes compare as 0xA0 and above even where char is signed.
  if (!(Code == 8 || (Code >= 0x20 && Code <= 0x7E) || Code >= 0xA0)) Key = 0;
}

void TFormMain::EditKeyPressIntPositiv(char& Key) {
  // Only backspace and the digits 0 to 9 are kept; a minus sign or a decimal point is dropped.
  if (!(Key == 8 || (Key >= '0' && Key <= '9'))) Key = 0;
}

void TFormMain::EditKeyPressFloat(char& Key) {
  // Any character not in FloatKeyChars is dropped.
  if (!FloatKeyChars.count(Key)) Key = 0;
}

bool TFormMain::eventFilter(QObject* Watched, QEvent* Event) {
  const auto Filter = FKeyFilters.constFind(Watched);
  // Only objects registered in FKeyFilters reach FilterEditInput; each is treated as a QLineEdit.
  if (Filter != FKeyFilters.constEnd() &&
      FilterEditInput(*static_cast<QLineEdit*>(Watched), *Event, *Filter))
    return true;
  // A double-click anywhere on the status bar, its panels or the lamp calls the same handler.
  if (Event->type() == QEvent::MouseButtonDblClick &&
      (Watched == LMDStatusBar || Watched == LMDStatusPanel0 ||
       Watched == LMDPanelStatusIndicator || Watched == LMDStatusPanel1)) {
    RunHandler([this] { LMDStatusBarDblClick(); });
    return true;
  }
  // All other events go the usual way through the base class.
  return QMainWindow::eventFilter(Watched, Event);
}
