/*
 * Checks the multidrop life-list dialog: a grid of one header row and sixteen polling-address
 * rows, how scan and refresh answers fill its cells, columns and window that grow to fit long
 * values, the highlighted row, the device-status balloon, and how the current row enables the
 * select button or accepts the dialog on double-click. Cells counts the header row and the address
 * column, so Cells row R and column C are widget row R-1 and column C-1.
 */
#include "ui/UFormMultidropLifeList.h"

#include <QHeaderView>
#include <QTest>

#include "WindowTestMain.h"
#include "ui/UControls.h"
#include "ui/UTextConvert.h"

namespace {

// A complete answer with fixed identity values, so that expected row texts can be written out as
// constants; only the address and the field-device status byte vary.
TLifeListAnswer Device(int Address, uint8_t Status = 0) {
  TLifeListAnswer A;
  A.PollingAddress = Address;
  A.Tag = "LT-10\xB0";
  A.ManufacturerId = 42;
  A.DeviceType = 128;
  A.DeviceId = 1193046;
  A.Status.FieldDeviceStatus = Status;
  A.PVText = "1.250 m";
  A.PercentText = "12.500";
  return A;
}

// An answer with no device at the address; Scan sets Last only for address 15.
TLifeListAnswer Empty(int Address, bool Last = false) {
  TLifeListAnswer A;
  A.PollingAddress = Address;
  A.Last = Last;
  return A;
}

class LifeList : public testing::Test {
 protected:
  TFormMultidropLifeList Form;
  // The seven data cells of a grid row, leaving out the address column 0.
  QStringList Row(int R) {
    QStringList Texts;
    for (int C = 1; C < 8; ++C) Texts << Form.Cells(C, R);
    return Texts;
  }
  // Sends one answer per address 0 to 15, empty unless Special holds one for that address; a later
  // Special entry for the same address wins, and Last is forced to true at address 15 only,
  // whatever Special carried.
  void Scan(std::initializer_list<TLifeListAnswer> Special) {
    for (int A = 0; A < 16; ++A) {
      TLifeListAnswer Answer = Empty(A, A == 15);
      for (const TLifeListAnswer& S : Special)
        if (S.PollingAddress == A) Answer = S, Answer.Last = A == 15;
      Form.LifeListScanEntry(Answer);
    }
  }
};

TEST_F(LifeList, GridHasItsHeadersAndWidths) {
  EXPECT_EQ(Form.windowTitle(), "Multidrop - Life List");
  const QStringList Titles = {"",        "Tag",         "Man. ID",  "Dev. Code",
                              "Dev. ID", "Dev. Status", "PV Value", "% of Range"};
  for (int C = 0; C < 8; ++C) EXPECT_EQ(Form.Cells(C, 0), Titles[C]);
  // Address column: Cells row 1 shows address 0 and row 16 shows address 15.
  for (int R = 1; R <= 16; ++R) EXPECT_EQ(Form.Cells(0, R), QString::number(R - 1));
  // Widths of widget columns 0 to 6, which are Cells columns 1 to 7; columns 0 and 5 may be wider
  // than listed, the others must match exactly.
  const int Widths[] = {78, 75, 89, 70, 79, 114, 79};
  EXPECT_GE(Form.StringGridDevices->columnWidth(0), Widths[0]);
  for (int C = 1; C < 5; ++C) EXPECT_EQ(Form.StringGridDevices->columnWidth(C), Widths[C]);
  EXPECT_GE(Form.StringGridDevices->columnWidth(5), Widths[5]);
  EXPECT_EQ(Form.StringGridDevices->columnWidth(6), Widths[6]);
  EXPECT_EQ(Form.StringGridDevices->rowHeight(0), 21);
  EXPECT_FALSE(Form.ButtonSelectDevice->isEnabled());
  // Only the horizontal part of the alignment is compared: the tag is left aligned and the other
  // six data columns are right aligned.
  EXPECT_EQ(Form.StringGridDevicesGetAlignment(1, 3) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  for (int C : {2, 3, 4, 5, 6, 7})
    EXPECT_EQ(Form.StringGridDevicesGetAlignment(C, 3) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST_F(LifeList, ScanShowsTheDeviceRowsAndSelectsTheFirstDevice) {
  // Address 9 differs from the standard device: status 0x41 is shown as two hex digits,
  // manufacturer 7 as "7 (0x07)", and the PV text "NaN" as given.
  TLifeListAnswer Odd = Device(9, 0x41);
  Odd.ManufacturerId = 7;
  Odd.PVText = "NaN";
  TLifeListAnswer Broken = Device(12);
  Broken.Inconsistent = true;
  Scan({Device(3), Odd, Broken});
  for (int R = 1; R <= 16; ++R) {
    QStringList Expected(7, QString());
    if (R == 4)
      Expected = {"LT-10\u00B0", "42 (0x2A)", "128 (0x80)", "1193046", "0x00", "1.250 m", "12.500"};
    if (R == 10)
      Expected = {"LT-10\u00B0", "7 (0x07)", "128 (0x80)", "1193046", "0x41", "NaN", "12.500"};
    // An inconsistent scan answer fills only the tag cell with a message and leaves the other
    // cells of row 13, address 12, empty.
    if (R == 13) Expected[0] = "Inconsistent answer";
    EXPECT_EQ(Row(R), Expected) << "row " << R;
  }
  // currentRow is a widget row, so 3 is address 3, the first address that answered with a device.
  EXPECT_EQ(Form.StringGridDevices->currentRow(), 3);
  EXPECT_TRUE(Form.ButtonSelectDevice->isEnabled());
  // Selecting a row without a device disables the selection.
  Form.StringGridDevices->selectRow(0);
  // Widget row 0 is address 0, which got an empty answer.
  EXPECT_FALSE(Form.ButtonSelectDevice->isEnabled());
}

TEST_F(LifeList, ALongValueWidensItsColumnAndTheWindowSoThatItShowsWhole) {
  const QFontMetrics Metrics = Form.StringGridDevices->fontMetrics();
  // Fits checks a Cells column against its widget column one to the left, and needs the column
  // strictly wider than the text's pixel advance.
  const auto Fits = [&](int Col, const QString& Text) {
    return Form.StringGridDevices->columnWidth(Col - 1) > Metrics.horizontalAdvance(Text);
  };
  // A typical long PV text already fits before any scan.
  EXPECT_TRUE(Fits(6, "1235.000 millimeters"));
  const int Width = Form.width();
  TLifeListAnswer Long = Device(2);
  Long.PVText = "4294967296.000 feet in sixteenths";
  Long.Tag = "WWWWWWWW";
  Scan({Long});
  EXPECT_TRUE(Fits(6, Latin1(Long.PVText)));
  EXPECT_TRUE(Fits(1, "WWWWWWWW"));
  // The window widens with its columns, and the grid is exactly as wide as its columns plus the
  // vertical header and both frame borders.
  EXPECT_GT(Form.width(), Width);
  EXPECT_EQ(Form.StringGridDevices->width(), Form.StringGridDevices->horizontalHeader()->length() +
                                                 Form.StringGridDevices->verticalHeader()->width() +
                                                 2 * Form.StringGridDevices->frameWidth());
}

TEST_F(LifeList, RefreshUpdatesValuesButNotTheIds) {
  Scan({Device(0), Device(1)});
  // The refresh of address 0 carries a new tag, status, PV and DeviceId 99; the row takes the
  // first three but keeps DeviceId 1193046 from the scan.
  TLifeListAnswer Again = Device(0, 0x10);
  Again.Tag = "NEW";
  Again.DeviceId = 99;
  Again.PVText = "2.000 m";
  Form.LifeListRefreshEntry(Again);
  EXPECT_EQ(Row(1), QStringList({"NEW", "42 (0x2A)", "128 (0x80)", "1193046", "0x10", "2.000 m",
                                 "12.500"}));
  TLifeListAnswer Failed = Device(1);
  Failed.Inconsistent = true;
  // A failed refresh writes "General Error" over the tag and blanks status, PV and percent, while
  // the ids from the scan stay.
  Form.LifeListRefreshEntry(Failed);
  EXPECT_EQ(Row(2),
            QStringList({"General Error", "42 (0x2A)", "128 (0x80)", "1193046", "", "", ""}));
}

TEST_F(LifeList, TheHighlightedRowIsYellow) {
  const QColor Normal = Form.StringGridDevicesGetCellColor(3, 5);
  // All seven data columns of the row turn yellow, while row 4 keeps the colour it had.
  Form.SetHighlightRow(5);
  for (int C = 1; C < 8; ++C)
    EXPECT_EQ(Form.StringGridDevicesGetCellColor(C, 5), ToQColor(clYellow));
  EXPECT_EQ(Form.StringGridDevicesGetCellColor(3, 4), Normal);
  // -1 clears the highlight and gives back the colour read before it was set.
  Form.SetHighlightRow(-1);
  EXPECT_EQ(Form.StringGridDevicesGetCellColor(3, 5), Normal);
  EXPECT_NE(Normal, ToQColor(clYellow));
}

TEST_F(LifeList, TheStatusBalloonNamesTheSetBits) {
  // 0x50 has two bits set and yields two names; 0xFF yields all eight, separated by \r. Rows 3 and
  // 4 are addresses 2 and 3.
  Scan({Device(2, 0x50), Device(3, 0xFF)});
  struct Case {
    int Col, Row;
    QString Text;
  } Cases[] = {
      {5, 3, "Configuration Changed\rMore Status Available"},
      {5, 4,
       "Cold Start\rConfiguration Changed\rDevice Malfunction\rPrimary Variable Out Of Limits\r"
       "Non-Primary Variable Out Of Limits\rLoop Current Fixed\rLoop Current Saturated\r"
       "More Status Available"},
      {4, 3, ""},
      {5, 1, ""}};
  // The title is "Device Status" for every cell; the text is empty off the status column and on
  // row 1, address 0, which has no device.
  for (const Case& C : Cases) {
    QString Title, Text;
    Form.StringGridDevicesCellBalloon(C.Col, C.Row, Title, Text);
    EXPECT_EQ(Title, "Device Status");
    EXPECT_EQ(Text, C.Text) << C.Col << "," << C.Row;
  }
}

TEST_F(LifeList, DoubleClickSelectsOnlyADeviceRow) {
  Scan({Device(3)});
  Form.show();
  Form.StringGridDevices->selectRow(0);
  // Double-clicking the empty row at address 0 leaves the dialog open.
  QTest::mouseDClick(
      Form.StringGridDevices->viewport(), Qt::LeftButton, {},
      Form.StringGridDevices->visualItemRect(Form.StringGridDevices->item(0, 1)).center());
  EXPECT_TRUE(Form.isVisible());
  const QPoint DeviceCell =
      Form.StringGridDevices->visualItemRect(Form.StringGridDevices->item(3, 1)).center();
  // A single click first makes address 3 the current row, then the double-click on it accepts and
  // closes the dialog.
  QTest::mouseClick(Form.StringGridDevices->viewport(), Qt::LeftButton, {}, DeviceCell);
  QTest::mouseDClick(Form.StringGridDevices->viewport(), Qt::LeftButton, {}, DeviceCell);
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(Form.result(), QDialog::Accepted);
}

}  // namespace
