// Change marking, accepting device values, page clearing and key filters of the main window.

#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTest>

#include "KeyboardTestSupport.h"
#include "MainWindowTestSupport.h"
#include "WindowTestMain.h"
#include "ui/UFormMain.h"

namespace {

// Fixture that builds a fresh main window for each test and puts it in the state in which change
// marking runs. The INI path does not exist, so every INI read returns its default.
class MainWindowMarking : public testing::Test {
 protected:
  void SetUp() override {
    // The keys the link admits in float fields (it builds them when it is created).
    FloatKeyChars = {'\b', '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.'};
    Form = std::make_unique<TFormMain>(nullptr, std::chrono::milliseconds(0),
                                       QStringLiteral("/nonexistent/TalvorVeltrano.ini"));
    // As after a job with an identified device of software revision 3.
    Form->EditFirmwareRev->setText("3");
    // Marking needs the page control and the Refresh button enabled and FChangeTrackingActive set.
    // NothingIsMarkedWhileMarkingIsOffOrRefreshIsDisabled shows that no mark appears without
    // Refresh or tracking.
    Form->PageControl->setEnabled(true);
    Form->ButtonRefresh->setEnabled(true);
    Form->FChangeTrackingActive = true;
  }

  // Makes Text the device value of Edit, as the worker does after a read.
  void Accept(QLineEdit* Edit, const QString& Text) {
    // Tracking is off around setText, so setting the text does not mark the field. AcceptControl
    // then records the text as the device value, and tracking comes back on so later edits are
    // compared with it.
    Form->FChangeTrackingActive = false;
    Edit->setText(Text);
    Form->AcceptControl(Edit);
    Form->FChangeTrackingActive = true;
  }

  // Only clModified counts as a mark. The unmarked colours differ by control: clWhite for line
  // edits, clBtnFace for check boxes.
  bool Marked(QWidget* Control) { return ControlColor(Control) == clModified; }

  void Show() {
    // The early return lets Focus call Show for every field without posting the connection a
    // second time.
    if (Form->isVisible()) return;
    Form->show();
    // Showing posts the window's connection to the device, which is not part of these tests.
    QCoreApplication::removePostedEvents(Form.get(), QEvent::MetaCall);
  }

  // Types Text character by character, as the keyboard does (also characters beyond ASCII).
  static void Type(const QString& Text) {
    for (const QChar Char : Text) {
      // Backspace gets Qt::Key_Backspace so the field deletes a character. Every other character
      // goes with key code 0 and only its text, so characters beyond ASCII such as "ä" reach the
      // field's filter through the event text alone.
      QKeyEvent Press(QEvent::KeyPress, Char == '\b' ? int(Qt::Key_Backspace) : 0, Qt::NoModifier,
                      QString(Char));
      // sendEvent delivers synchronously, so the field has already applied or refused the
      // character when the loop moves on.
      QApplication::sendEvent(KeyReceiver(), &Press);
    }
  }

  std::unique_ptr<TFormMain> Form;
};

// Each case accepts a device value, types a different text, and expects the mark and an enabled
// Save button. It then types the device value back and expects clWhite and a disabled Save. The
// comparison is on the text: "01.02.2009" against "1.2.2009" is marked although both name the same
// day.
TEST_F(MainWindowMarking, TextFieldIsMarkedWhileItDiffersFromTheDeviceValueAndSaveFollows) {
  struct Case {
    QLineEdit* Edit;
    const char* DeviceValue;
    const char* Typed;
  };
  const Case Cases[] = {{Form->EditTag, "TANK1", "TANK2"},
                        {Form->EditTag, "TANK1", "tank1"},  // letter case counts
                        {Form->EditLongTag, "long", "longer"},
                        {Form->EditDescriptor, "D", ""},
                        {Form->EditMessage, "M", "N"},
                        {Form->EditDate, "01.02.2009", "1.2.2009"},
                        {Form->EditFinalAssemblyNo, "815", "816"}};
  for (const Case& C : Cases) {
    // The trace names the field and the typed text, since the same field appears in several cases.
    SCOPED_TRACE(C.Edit->objectName().toStdString() + " " + C.Typed);
    Accept(C.Edit, C.DeviceValue);
    EXPECT_FALSE(Marked(C.Edit));
    C.Edit->setText(C.Typed);
    EXPECT_TRUE(Marked(C.Edit));
    EXPECT_TRUE(Form->ButtonSave->isEnabled());
    C.Edit->setText(C.DeviceValue);
    EXPECT_EQ(ControlColor(C.Edit), clWhite);
    // Save goes off again because no other field on the page holds a mark.
    EXPECT_FALSE(Form->ButtonSave->isEnabled());
  }
}

// Either gate alone suppresses marking: tracking off for "B", then Refresh disabled with tracking
// back on for "C".
TEST_F(MainWindowMarking, NothingIsMarkedWhileMarkingIsOffOrRefreshIsDisabled) {
  Accept(Form->EditTag, "A");
  Form->FChangeTrackingActive = false;
  Form->EditTag->setText("B");
  EXPECT_FALSE(Marked(Form->EditTag));
  Form->FChangeTrackingActive = true;
  Form->ButtonRefresh->setEnabled(false);
  Form->EditTag->setText("C");
  EXPECT_FALSE(Marked(Form->EditTag));
  EXPECT_FALSE(Form->ButtonSave->isEnabled());
}

// The range field is compared by value as a 32-bit float, not as text. "100.000" and "1e2" both
// parse to 100 and stay unmarked. A float near 100 has a spacing of about 7.6e-6, so "100.0001"
// becomes a different float and is marked, as is "99.999". "-" and "" hold no number and count as
// changed.
TEST_F(MainWindowMarking, RangeFieldComparesAs32BitFloat) {
  Form->PageControl->setCurrentIndex(TFormMain::PageAnalogOutput);
  Accept(Form->EditPVUpperRangeValue, "100");
  struct Case {
    const char* Text;
    bool Marked;
  };
  for (const Case C : {Case{"100.000", false}, Case{"-", true}, Case{"", true},
                       Case{"100.0001", true}, Case{"1e2", false}, Case{"99.999", true}}) {
    SCOPED_TRACE(C.Text);
    Form->EditPVUpperRangeValue->setText(C.Text);
    EXPECT_EQ(Marked(Form->EditPVUpperRangeValue), C.Marked);
    EXPECT_EQ(Form->ButtonSave->isEnabled(), C.Marked);
  }
}

// "5" marks the field first. The text "1.2.3" then fails to parse: it shows one message box with
// the application's display name as caption, and it leaves the mark and Save as they were.
TEST_F(MainWindowMarking, TextThatIsNoNumberShowsTheConversionErrorAndKeepsTheMark) {
  Form->PageControl->setCurrentIndex(TFormMain::PageAnalogOutput);
  Accept(Form->EditPVLowerRangeValue, "0");
  Form->EditPVLowerRangeValue->setText("5");
  ASSERT_TRUE(Marked(Form->EditPVLowerRangeValue));
  // Boxes collects the text and caption of each message box shown while it lives.
  TBoxAnswerer Boxes;
  Form->EditPVLowerRangeValue->setText("1.2.3");
  ASSERT_EQ(Boxes.Texts.size(), 1);
  EXPECT_EQ(Boxes.Texts[0], "'1.2.3' is not a valid floating point value.");
  EXPECT_EQ(Boxes.Captions[0], QApplication::applicationDisplayName());
  EXPECT_TRUE(Marked(Form->EditPVLowerRangeValue));
  EXPECT_TRUE(Form->ButtonSave->isEnabled());
}

// Passcode fields have no device value to compare with. Any non-empty text marks them and clearing
// removes the mark. The protection code field is never marked and leaves Save off.
TEST_F(MainWindowMarking, PasscodeFieldsAreMarkedWhenNotEmptyExceptTheProtectionCode) {
  Form->PageControl->setCurrentIndex(TFormMain::PageOthers);
  for (QLineEdit* Edit : {static_cast<QLineEdit*>(Form->MaskEditOldPasscode),
                          static_cast<QLineEdit*>(Form->MaskEditNewPasscode1),
                          static_cast<QLineEdit*>(Form->MaskEditNewPasscode2)}) {
    Edit->setText("12");
    EXPECT_TRUE(Marked(Edit)) << Edit->objectName().toStdString();
    EXPECT_TRUE(Form->ButtonSave->isEnabled());
    Edit->clear();
    EXPECT_FALSE(Marked(Edit));
  }
  Form->MaskEditPasswcodeProtectionCode->setText("12");
  EXPECT_FALSE(Marked(Form->MaskEditPasswcodeProtectionCode));
  EXPECT_FALSE(Form->ButtonSave->isEnabled());
}

TEST_F(MainWindowMarking, ComboBoxChosenByTheUserIsMarkedUnlessItsGroupIsHidden) {
  // The window must be visible for PickWithKeys to choose by keyboard.
  Show();
  // Choosing entry 1 differs from the accepted entry and marks the box. One step back returns to
  // the accepted entry and removes the mark.
  PickWithKeys(Form->ComboBoxPollingAddress, 1);
  EXPECT_EQ(Form->ComboBoxPollingAddress->currentIndex(), 1);
  EXPECT_TRUE(Marked(Form->ComboBoxPollingAddress));
  PickWithKeys(Form->ComboBoxPollingAddress, -1);
  EXPECT_FALSE(Marked(Form->ComboBoxPollingAddress));

  // Emitting activated stands in for a user's choice. With GroupBoxDV1 hidden, the choice in its
  // unit box leaves no mark, while DV0's visible group is marked.
  Form->PageControl->setCurrentIndex(TFormMain::PageDeviceVariables);
  Form->GroupBoxDV1->hide();
  emit Form->ComboBoxDV1Unit->activated(0);
  EXPECT_FALSE(Marked(Form->ComboBoxDV1Unit));
  Form->ComboBoxDV0Unit->setCurrentIndex(1);
  emit Form->ComboBoxDV0Unit->activated(1);
  EXPECT_TRUE(Marked(Form->ComboBoxDV0Unit));
}

// Both check boxes are enabled, then checked with tracking off, and AcceptPage records them as
// device values. Clearing DV1 afterwards marks it, and also disables and clears DV3, which is
// marked because it now differs from its device value.
TEST_F(MainWindowMarking, EnableCheckBoxesFollowTheRevisionAndDV1GovernsDV3) {
  Form->PageControl->setCurrentIndex(TFormMain::PageOthers);
  Form->CheckBoxEnableDV1->setEnabled(true);
  Form->CheckBoxEnableDV3->setEnabled(true);
  Form->FChangeTrackingActive = false;
  Form->CheckBoxEnableDV1->setChecked(true);
  Form->CheckBoxEnableDV3->setChecked(true);
  Form->AcceptPage();
  Form->FChangeTrackingActive = true;

  Form->CheckBoxEnableDV1->setChecked(false);
  EXPECT_TRUE(Marked(Form->CheckBoxEnableDV1));
  EXPECT_FALSE(Form->CheckBoxEnableDV3->isEnabled());
  EXPECT_FALSE(Form->CheckBoxEnableDV3->isChecked());
  EXPECT_TRUE(Marked(Form->CheckBoxEnableDV3));
  Form->CheckBoxEnableDV1->setChecked(true);
  // Checking DV1 again gives it clBtnFace. DV3 is enabled again but stays unchecked, so it keeps
  // differing from its device value.
  EXPECT_EQ(ControlColor(Form->CheckBoxEnableDV1), clBtnFace);
  EXPECT_TRUE(Form->CheckBoxEnableDV3->isEnabled());
  EXPECT_FALSE(Form->CheckBoxEnableDV3->isChecked());

  // With software revision 2, checking DV2 leaves no mark.
  Form->EditFirmwareRev->setText("2");
  Form->CheckBoxEnableDV2->setChecked(true);
  EXPECT_FALSE(Marked(Form->CheckBoxEnableDV2));
}

// AcceptPage takes device values only from the fields of the current page. The "NaN" in the upper
// range is not stored, so FLastPVUpperRange keeps the 100 accepted before. The lower range takes
// 2.5. The tag on the identification page stays unaccepted.
TEST_F(MainWindowMarking, AcceptPageTakesTheFieldsOfTheActivePageOnly) {
  Form->PageControl->setCurrentIndex(TFormMain::PageAnalogOutput);
  Accept(Form->EditPVUpperRangeValue, "100");
  Accept(Form->EditPVLowerRangeValue, "0");
  Form->FChangeTrackingActive = false;
  Form->EditPVUpperRangeValue->setText("NaN");  // the device reported no number
  Form->EditPVLowerRangeValue->setText("2.5");
  Form->EditTag->setText("OTHER");
  Form->AcceptPage();
  Form->FChangeTrackingActive = true;
  EXPECT_EQ(Form->FLastPVUpperRange, 100.0f);
  EXPECT_EQ(Form->FLastPVLowerRange, 2.5f);
  EXPECT_EQ(Form->FLastTag, QString());

  // On the maintenance page AcceptPage still leaves the tag alone, and no mark remains on that
  // page.
  Form->PageControl->setCurrentIndex(TFormMain::PageMaintenance);
  Form->AcceptPage();
  EXPECT_EQ(Form->FLastTag, QString());
  EXPECT_FALSE(Form->IsAnyModified());
}

// IsAnyModified looks at the marks of the current page, including fields inside a hidden group.
// After switching to the identification page it reports nothing.
TEST_F(MainWindowMarking, MarkOnAHiddenFieldOfTheActivePageCounts) {
  Form->PageControl->setCurrentIndex(TFormMain::PageDeviceVariables);
  Form->EditDV1Damping->setText("3");
  ASSERT_TRUE(Marked(Form->EditDV1Damping));
  Form->GroupBoxDV1->hide();
  EXPECT_TRUE(Form->IsAnyModified());
  Form->PageControl->setCurrentIndex(TFormMain::PageIdentification);
  EXPECT_FALSE(Form->IsAnyModified());
}

// Damping is compared as a number. "2" equals the accepted "2.000" and removes the mark, while
// "2.5" sets it.
TEST_F(MainWindowMarking, DampingWrittenAndEditedBackStaysWhite) {
  Form->PageControl->setCurrentIndex(TFormMain::PageDeviceVariables);
  Accept(Form->EditDV1Damping, "2.000");
  Form->EditDV1Damping->setText("2.5");
  EXPECT_TRUE(Marked(Form->EditDV1Damping));
  Form->EditDV1Damping->setText("2");
  EXPECT_FALSE(Marked(Form->EditDV1Damping));
}

// ClearPage resets one page's controls to their empty or default values. It is called with
// tracking off, as during a new read.
TEST_F(MainWindowMarking, ClearPageEmptiesEachTabAsItIsReadAgain) {
  Form->FChangeTrackingActive = false;
  Form->EditTag->setText("X");
  SetControlColor(Form->EditTag, clModified);
  Form->ComboBoxPollingAddress->setCurrentIndex(5);
  Form->CheckBoxLoopCurrentMode->setChecked(true);
  // On the identification page it also sets line edits back to clWhite.
  Form->ClearPage(TFormMain::PageIdentification);
  EXPECT_EQ(Form->EditTag->text(), "");
  EXPECT_EQ(ControlColor(Form->EditTag), clWhite);
  EXPECT_EQ(Form->ComboBoxPollingAddress->currentIndex(), 0);
  EXPECT_FALSE(Form->CheckBoxLoopCurrentMode->isChecked());

  Form->ComboBoxDynDevPV->addItem("DV0");
  Form->EditDV0Offset->setText("1.5");
  SetControlColor(Form->EditDV0Offset, clModified);
  // On the device-variables page the units return to their defaults, offsets and damping to "0",
  // and the dynamic PV list is emptied.
  Form->ClearPage(TFormMain::PageDeviceVariables);
  for (QComboBox* Unit : {Form->ComboBoxDV0Unit, Form->ComboBoxDV1Unit, Form->ComboBoxDV3Unit})
    EXPECT_EQ(Unit->currentText(), "millimeters");
  EXPECT_EQ(Form->ComboBoxDV2Unit->currentText(), QString::fromUtf8("\u00b0C"));
  for (QLineEdit* Edit :
       {Form->EditDV0Offset, Form->EditDV0Damping, Form->EditDV1Offset, Form->EditDV1Damping})
    EXPECT_EQ(Edit->text(), "0");
  EXPECT_EQ(Form->ComboBoxDynDevPV->count(), 0);
  EXPECT_EQ(ControlColor(Form->EditDV0Offset), clModified);  // colours unchanged

  Form->CheckBoxEnableDV0->setChecked(false);
  Form->CheckBoxEnableDV2->setEnabled(true);
  Form->CheckBoxEnableDV2->setChecked(true);
  Form->MaskEditOldPasscode->setText("1");
  // On the Others page DV0 ends checked and disabled, DV2 ends unchecked and disabled, and the
  // passcode is emptied.
  Form->ClearPage(TFormMain::PageOthers);
  EXPECT_TRUE(Form->CheckBoxEnableDV0->isChecked());
  EXPECT_FALSE(Form->CheckBoxEnableDV0->isEnabled());
  EXPECT_FALSE(Form->CheckBoxEnableDV2->isChecked());
  EXPECT_FALSE(Form->CheckBoxEnableDV2->isEnabled());
  EXPECT_EQ(Form->MaskEditOldPasscode->text(), "");

  Form->AdvProgressBarQualityQuotient->setValue(7);
  Form->EditDV0ValueDiagnostic->hide();
  Form->AdvEditHeadTemp->setText("20.0");
  // On the diagnostics page the quality bar returns to 50, not 0, the hidden DV0 value field is
  // shown again, and the head temperature is emptied.
  Form->ClearPage(TFormMain::PageDiagnostics);
  EXPECT_EQ(Form->AdvProgressBarQualityQuotient->value(), 50);
  EXPECT_FALSE(Form->EditDV0ValueDiagnostic->isHidden());
  EXPECT_EQ(Form->AdvEditHeadTemp->text(), "");
}

// Each filter takes the typed character by reference and rewrites it in place; 0 means the key is
// refused. The packed filter uppercases letters and refuses "'", "`", CR and 0xE4. The Latin
// filter keeps printable Latin-1 including 0xA0 but refuses control codes such as 0x01, 0x7F and
// 0x9F. The digit filter keeps only digits. All three keep backspace.
TEST(MainWindowKeyFilters, KeepOrReplaceTypedCharacters) {
  using Filter = void (*)(char&);
  struct Case {
    Filter Handler;
    char In;
    char Out;
  };
  // These assignments to a plain function pointer compile only because the filters are static
  // members.
  const Filter Packed = &TFormMain::EditKeyPressPackedAscii;
  const Filter Latin = &TFormMain::EditKeyPressLatin;
  const Filter Digits = &TFormMain::EditKeyPressIntPositiv;
  const Case Cases[] = {
      {Packed, 'a', 'A'},  {Packed, 'z', 'Z'},      {Packed, '_', '_'},   {Packed, ' ', ' '},
      {Packed, '\'', 0},   {Packed, '`', 0},        {Packed, '\b', '\b'}, {Packed, '\r', 0},
      {Packed, '\xE4', 0}, {Latin, '\xE4', '\xE4'}, {Latin, '~', '~'},    {Latin, '\x7F', 0},
      {Latin, '\x9F', 0},  {Latin, '\xA0', '\xA0'}, {Latin, '\b', '\b'},  {Latin, '\x01', 0},
      {Digits, '7', '7'},  {Digits, 'a', 0},        {Digits, '-', 0},     {Digits, '\b', '\b'},
  };
  for (const Case& C : Cases) {
    char Key = C.In;
    C.Handler(Key);
    // The input is printed as an unsigned number, since bytes such as 0xE4 or 0x7F do not print
    // readably.
    EXPECT_EQ(Key, C.Out) << "in " << int(static_cast<unsigned char>(C.In));
  }
}

// --- Editing keys and pasted text in filtered fields

struct FieldOnPage {
  const char* Name;
  int Page;
};
// Fields with a key filter, spread over four pages; each entry names the page to show before the
// field can take focus.
const FieldOnPage kFilteredFields[] = {
    {"EditTag", TFormMain::PageIdentification},
    {"EditDescriptor", TFormMain::PageIdentification},
    {"EditMessage", TFormMain::PageIdentification},
    {"EditLongTag", TFormMain::PageIdentification},
    {"EditFinalAssemblyNo", TFormMain::PageIdentification},
    {"EditPVUpperRangeValue", TFormMain::PageAnalogOutput},
    {"EditDV0Damping", TFormMain::PageDeviceVariables},
    {"MaskEditNewPasscode1", TFormMain::PageOthers},
    {"MaskEditPasswcodeProtectionCode", TFormMain::PageOthers},
};

// Reuses the marking fixture, so the fields are typed into with tracking active.
class FilteredFieldKeys : public MainWindowMarking {
 protected:
  // Shows the field's page and clicks into the field.
  QLineEdit* Focus(const FieldOnPage& Field) {
    // The page is chosen before Show, so the field sits on the visible page when it is clicked.
    Form->PageControl->setCurrentIndex(Field.Page);
    Show();
    // findChild looks the field up by object name. A name that matches no QLineEdit gives null.
    auto* Edit = Form->findChild<QLineEdit*>(Field.Name);
    ClickInto(Edit);
    return Edit;
  }

  // Sends the platform's own key sequence for the standard action, so the tests need no fixed key
  // combinations.
  static void Shortcut(QKeySequence::StandardKey Key) {
    QTest::keySequence(KeyReceiver(), QKeySequence(Key));
  }
};

TEST_F(FilteredFieldKeys, TypingGoesThroughTheFieldsFilters) {
  QLineEdit* Edit = Focus({"EditTag", TFormMain::PageIdentification});
  // The tag filter uppercases "a", "b" and "c" and drops "'" and "ä".
  Type(QString::fromUtf8("ab'c\u00e4"));
  EXPECT_EQ(Edit->text(), "ABC");
  Edit = Focus({"EditLongTag", TFormMain::PageIdentification});
  Type(QString::fromUtf8("a\u00e4\u20ac"));
  EXPECT_EQ(Edit->text(), QString::fromUtf8("a\u00e4"));
  Edit = Focus({"MaskEditOldPasscode", TFormMain::PageOthers});
  Type("12a3");
  EXPECT_EQ(Edit->text(), "123");
  Edit = Focus({"EditPVUpperRangeValue", TFormMain::PageAnalogOutput});
  // The float filter refuses "x" and "e". Backspace then removes the "5", so "-1x.5e\b" leaves
  // "-1.".
  Type("-1x.5e\b");
  EXPECT_EQ(Edit->text(), "-1.");
}

TEST_F(FilteredFieldKeys, EditingKeysWorkAsInAnyField) {
  for (const FieldOnPage& Field : kFilteredFields) {
    SCOPED_TRACE(Field.Name);
    QLineEdit* Edit = Focus(Field);
    // Qt neither copies nor undoes in a passcode field.
    const bool Hidden = Edit->echoMode() == QLineEdit::Password;
    // Clearing first makes the keys below start from exactly "123" in every field.
    Edit->clear();
    TypeKeys("123");

    Shortcut(QKeySequence::SelectAll);
    EXPECT_EQ(Edit->selectedText(), "123");
    QApplication::clipboard()->setText("9");
    Shortcut(QKeySequence::Copy);
    // The clipboard is preset to "9", so a passcode field that does not copy leaves "9" there.
    EXPECT_EQ(QApplication::clipboard()->text(), Hidden ? "9" : "123");
    PressKey(Qt::Key_Delete);
    EXPECT_EQ(Edit->text(), "");
    if (Hidden) {
      // A passcode field cannot undo, so "123" is typed again to reach the same state.
      TypeKeys("123");
    } else {
      Shortcut(QKeySequence::Undo);
      EXPECT_EQ(Edit->text(), "123");
    }

    // Home and Delete remove "1", End and Backspace remove "3", and "2" is left.
    PressKey(Qt::Key_Home);
    PressKey(Qt::Key_Delete);
    PressKey(Qt::Key_End);
    PressKey(Qt::Key_Backspace);
    EXPECT_EQ(Edit->text(), "2");

    PressSelectAll();
    EXPECT_EQ(Edit->selectedText(), "2");
    if (!Hidden) {
      Shortcut(QKeySequence::Cut);
      EXPECT_EQ(Edit->text(), "");
      EXPECT_EQ(QApplication::clipboard()->text(), "2");
      Shortcut(QKeySequence::Paste);
      EXPECT_EQ(Edit->text(), "2");
    }

    // Tab and Shift+Tab must still move focus, so the filter does not swallow them.
    PressKey(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), Edit) << "Tab moves on";
    PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Edit) << "Shift+Tab comes back";
  }
}

// A paste runs through the same filter as typing. Tab, newline, the space in "4 711", letters in
// digit fields, "e" in the float field and characters outside Latin-1 are dropped. The read-only
// counter takes nothing.
TEST_F(FilteredFieldKeys, PastedTextPassesTheSameFilterAsTypedText) {
  struct Case {
    const char* Field;
    int Page;
    const char* Pasted;
    const char* Result;
  };
  const Case Cases[] = {
      {"EditTag", TFormMain::PageIdentification, "ab'c\u00e4\td", "ABCD"},
      {"EditMessage", TFormMain::PageIdentification, "tank 1\n", "TANK 1"},
      {"EditLongTag", TFormMain::PageIdentification,
       "a\u00e4\u20ac\x7f"
       "b",
       "a\u00e4b"},
      {"EditFinalAssemblyNo", TFormMain::PageIdentification, "12a-3", "123"},
      {"EditPVUpperRangeValue", TFormMain::PageAnalogOutput, "-1x.5e", "-1.5"},
      {"MaskEditOldPasscode", TFormMain::PageOthers, "4 711", "4711"},
      {"EditConfigurationChangeCounter", TFormMain::PageOthers, "abc", ""},  // read-only
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Field);
    QLineEdit* Edit = Focus({C.Field, C.Page});
    Edit->clear();
    QApplication::clipboard()->setText(QString::fromUtf8(C.Pasted));
    Shortcut(QKeySequence::Paste);
    EXPECT_EQ(Edit->text(), QString::fromUtf8(C.Result));
  }

  // With "AB" and the cursor at 1, pasting "x'y" inserts the filtered "XY" at the cursor and gives
  // "AXYB". The paste marks the tag, and a single undo restores "AB".
  QLineEdit* Tag = Focus({"EditTag", TFormMain::PageIdentification});
  Tag->setText("AB");
  Tag->setCursorPosition(1);
  QApplication::clipboard()->setText("x'y");
  PressKey(Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Tag->text(), "AXYB") << "pasted at the cursor";
  EXPECT_TRUE(Marked(Tag));
  Shortcut(QKeySequence::Undo);
  EXPECT_EQ(Tag->text(), "AB") << "one step undoes the paste";
}

TEST_F(FilteredFieldKeys, ContextMenuDropAndInputMethodTakeTheSameRoute) {
  QLineEdit* Tag = Focus({"EditTag", TFormMain::PageIdentification});
  QApplication::clipboard()->setText("m'n");
  Tag->clear();
  // The zero-delay timer fires once the context menu is open and its event loop runs. It triggers
  // the entry whose text starts with "&Paste" and closes the menu; without a menu it does nothing.
  QTimer::singleShot(0, [] {
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!Menu) return;
    for (QAction* Item : Menu->actions())
      if (Item->text().startsWith("&Paste")) Item->trigger();
    Menu->close();
  });
  QContextMenuEvent Menu(QContextMenuEvent::Mouse, QPoint(5, 5), Tag->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(Tag, &Menu);
  EXPECT_EQ(Tag->text(), "MN");

  Tag->clear();
  QMimeData Dragged;
  Dragged.setText("d'r");
  // A drop needs the enter event first, or the field would not accept the drop that follows.
  QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Dragged, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Tag, &Enter);
  QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Dragged, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Tag, &Drop);
  EXPECT_EQ(Tag->text(), "DR");

  Tag->clear();
  QInputMethodEvent Composed;
  // An input-method commit is filtered too: "ä" is refused and "i" becomes "I".
  Composed.setCommitString(QString::fromUtf8("\u00e4i"));
  QApplication::sendEvent(Tag, &Composed);
  EXPECT_EQ(Tag->text(), "I");
}

// A field shows its text in full when the text's width plus both frame widths plus 4 pixels fits
// the field's width.
TEST_F(MainWindowMarking, IdentityFieldsAndTabCaptionsShowInFull) {
  Form->ensurePolished();
  const auto ShowsInFull = [](const QLineEdit* Edit) {
    const int Frame = Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Edit);
    return Edit->fontMetrics().horizontalAdvance(Edit->text()) + 2 * Frame + 4 <= Edit->width();
  };
  // The widest texts of an 8-bit maker code, a 16-bit device type and a 24-bit device id.
  const std::pair<QLineEdit*, const char*> Widest[] = {{Form->EditManufacturerID, "255 (0xFF)"},
                                                       {Form->EditDeviceCode, "65535 (0xFFFF)"},
                                                       {Form->EditDeviceID, "16777215"}};
  for (const auto& [Edit, Text] : Widest) {
    Edit->setText(Text);
    EXPECT_TRUE(ShowsInFull(Edit)) << Text;
  }
  // The whole tab bar, at the size it asks for, must fit the page control, so no caption is cut.
  EXPECT_LE(Form->PageControl->tabBar()->sizeHint().width(), Form->PageControl->width())
      << "the tab bar squeezes captions it has no room for";
}

TEST_F(MainWindowMarking, IdentityHintsNameTheMakerAndTheFamily) {
  // The maker hint is set from the first code shown, and it is still in place after the text
  // changes to "17 (0x11)".
  Form->EditManufacturerID->setText(QString::number(kTalvorManufacturerCode) + " (0x2A)");
  EXPECT_EQ(Form->EditManufacturerID->toolTip(), "Talvor GmbH");
  Form->EditManufacturerID->setText("17 (0x11)");
  EXPECT_EQ(Form->EditManufacturerID->toolTip(), "Talvor GmbH");
  struct Case {
    const char* Code;
    const char* Hint;
  };
  // The cases run in order on one field, so each expectation follows the one before it.
  for (const Case C : {Case{"128 (0x80)", "MALVEN"}, Case{"129 (0x81)", "PESTRAVO"},
                       Case{"130 (0x82)", "PESTRAVO"}, Case{"", ""}, Case{"130 (0x82)", ""}}) {
    Form->EditDeviceCode->setText(C.Code);
    EXPECT_EQ(Form->EditDeviceCode->toolTip(), C.Hint) << C.Code;
  }
}

}  // namespace
