/*
 * The dialog lists what answers at polling addresses 0 to 15 in a grid and lets the user pick one
 * device. A Rescan or Refresh click goes through ReadyForRun: it either stops the run under way or
 * waits until the worker is free. It then installs a row handler on ThreadVeltrano and posts a
 * job. Each delivered answer reaches LifeListScanEntry or LifeListRefreshEntry, which fill the
 * grid and FAnswers and leave the running state on the row marked Last, or in JobEnded when a job
 * ends early. The form's methods use one-based grid coordinates with the headers at 0, while
 * QTableWidget indices are zero-based, hence the ±1 throughout.
 */
#include "ui/UFormMultidropLifeList.h"

#include <QEventLoop>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "ui/UApplication.h"
#include "ui/UControls.h"
#include "ui/UTextConvert.h"
#include "worker/UThreadVeltrano.h"

TFormMultidropLifeList* FormMultidropLifeList = nullptr;

namespace {

// Counts include the header column and row, so the table gets kColumns - 1 data columns and kRows
// - 1 data rows, and kColumnWidths[0] is the vertical header's width.
constexpr int kColumns = 8;  // the row header column included
constexpr int kRows = 17;    // the column header row included
constexpr int kColumnWidths[kColumns] = {24, 78, 75, 89, 70, 79, 114, 79};
const char* const kColumnTitles[kColumns] = {"",        "Tag",         "Man. ID",  "Dev. Code",
                                             "Dev. ID", "Dev. Status", "PV Value", "% of Range"};
// These are one-based grid columns; the table column is the value minus one.
constexpr int kTagColumn = 1, kManufacturerColumn = 2, kDeviceIdColumn = 4, kStatusColumn = 5,
              kPVColumn = 6;
// Room beside a cell's text.
constexpr int kCellPadding = 10;
// How often a wait for the worker looks whether its job has ended.
constexpr int kWorkerLookMs = 20;

// Status bit names in the order the balloon lists them.
const struct {
  // Bit position within FieldDeviceStatus; the list order is the display order, not the bit order.
  int Bit;
  const char* Name;
} kStatusBits[] = {{5, "Cold Start"},
                   {6, "Configuration Changed"},
                   {7, "Device Malfunction"},
                   {0, "Primary Variable Out Of Limits"},
                   {1, "Non-Primary Variable Out Of Limits"},
                   {3, "Loop Current Fixed"},
                   {2, "Loop Current Saturated"},
                   {4, "More Status Available"}};

// "128 (0x80)"; empty for 0.
QString IdText(uint16_t Id) {
  // A zero ID gives an empty cell, and an empty manufacturer cell is how the grid marks a row
  // without a device. Example: 10 gives "10 (0x0A)", since the hex part is padded to two digits.
  if (Id == 0) return {};
  return QStringLiteral("%1 (0x%2)")
      .arg(Id)
      .arg(QStringLiteral("%1").arg(Id, 2, 16, QLatin1Char('0')).toUpper());
}

// "0x" and the field device status byte; empty without a device.
QString StatusText(const TLifeListAnswer& Answer) {
  // Example: status 5 gives "0x05".
  if (Answer.ManufacturerId == 0) return {};
  return QStringLiteral("0x") + QStringLiteral("%1")
                                    .arg(Answer.Status.FieldDeviceStatus, 2, 16, QLatin1Char('0'))
                                    .toUpper();
}

// Paints each cell with the window's cell colour and alignment.
class TGridDelegate : public QStyledItemDelegate {
 public:
  explicit TGridDelegate(const TFormMultidropLifeList& Form) : FForm(Form) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::initStyleOption(Option, Index);
    // Converts the zero-based model index to grid coordinates, where index 0 belongs to the
    // headers.
    const int Col = Index.column() + 1, Row = Index.row() + 1;
    Option->backgroundBrush = FForm.StringGridDevicesGetCellColor(Col, Row);
    Option->displayAlignment = FForm.StringGridDevicesGetAlignment(Col, Row);
  }

 private:
  const TFormMultidropLifeList& FForm;
};

}  // namespace

TFormMultidropLifeList::TFormMultidropLifeList(QWidget* Parent) : QDialog(Parent) {
  setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QTableWidget& Grid = *StringGridDevices;
  Grid.setColumnCount(kColumns - 1);
  Grid.setRowCount(kRows - 1);
  QStringList Titles, Addresses;
  for (int Col = 1; Col < kColumns; ++Col) Titles << QString::fromLatin1(kColumnTitles[Col]);
  for (int Address = 0; Address < kRows - 1; ++Address) Addresses << QString::number(Address);
  Grid.setHorizontalHeaderLabels(Titles);
  Grid.setVerticalHeaderLabels(Addresses);
  Grid.verticalHeader()->setFixedWidth(kColumnWidths[0]);
  Grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Grid.verticalHeader()->setDefaultSectionSize(21);
  Grid.verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  Grid.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Grid.horizontalHeader()->setFixedHeight(21);
  // Frame, row header and all columns are summed, so the grid shows every column without
  // scrolling.
  int Width = 2 * Grid.frameWidth() + kColumnWidths[0];
  for (int Col = 1; Col < kColumns; ++Col) {
    // The design widths, wider where the system font needs it for a usual long text; a longer
    // value widens its column when it arrives (FitColumn).
    int Column = kColumnWidths[Col];
    if (Col == kTagColumn)
      Column = std::max(Column, TextWidth(QStringLiteral("Inconsistent answer")));
    if (Col == kPVColumn)
      Column = std::max(Column, TextWidth(QStringLiteral("-9999.000 millimeters")));
    Grid.setColumnWidth(Col - 1, Column);
    Width += Column;
  }
  // Every cell gets an item, so item() in Cells and SetCells never returns null for a data cell.
  for (int Row = 0; Row < Grid.rowCount(); ++Row)
    for (int Col = 0; Col < Grid.columnCount(); ++Col) Grid.setItem(Row, Col, new QTableWidgetItem);
  Grid.setItemDelegate(new TGridDelegate(*this));
  // 17 rows of 21 pixels, the header row included.
  Grid.setFixedSize(Width, 2 * Grid.frameWidth() + kRows * 21);
  // Routes the viewport's tooltip events to eventFilter, which shows the status balloon.
  Grid.viewport()->installEventFilter(this);
  // The dialog keeps the size its layout needs; FitColumn repeats this step when a column grows.
  setFixedSize(sizeHint().expandedTo(minimumSize()));

  // Each entry carries its address from the start, so the copy handed to the worker by a refresh
  // has them even before any scan.
  for (int Address = 0; Address < 16; ++Address) FAnswers[Address].PollingAddress = Address;
  connect(&Grid, &QTableWidget::itemSelectionChanged, this, [this] { UpdateSelectButton(); });
  connect(&Grid, &QTableWidget::cellDoubleClicked, this, [this] { StringGridDevicesDblClick(); });
  connect(ButtonRescan, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonRescanClick(); }); });
  connect(ButtonRefresh, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonRefreshClick(); }); });
  connect(ButtonSelectDevice, &QPushButton::clicked, this, [this] { ButtonSelectDeviceClick(); });
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Example: Cells(2, 1) reads table item (0, 1), the manufacturer of address 0.
QString TFormMultidropLifeList::Cells(int Col, int Row) const {
  if (Row == 0) return QString::fromLatin1(kColumnTitles[Col]);
  if (Col == 0) return QString::number(Row - 1);
  return StringGridDevices->item(Row - 1, Col - 1)->text();
}

// Texts go into consecutive columns starting at FromCol, and each one may widen its column.
void TFormMultidropLifeList::SetCells(int Row, int FromCol, const QStringList& Texts) {
  for (int I = 0; I < Texts.size(); ++I) {
    StringGridDevices->item(Row - 1, FromCol + I - 1)->setText(Texts[I]);
    FitColumn(FromCol + I, Texts[I]);
  }
}

int TFormMultidropLifeList::TextWidth(const QString& Text) const {
  return StringGridDevices->fontMetrics().horizontalAdvance(Text) + kCellPadding;
}

// Widens column Col, and the window with it, until Text shows whole.
void TFormMultidropLifeList::FitColumn(int Col, const QString& Text) {
  QTableWidget& Grid = *StringGridDevices;
  const int Width = Grid.columnWidth(Col - 1);
  const int Needed = TextWidth(Text);
  // Columns only ever widen; a shorter text leaves the width as it is.
  if (Needed <= Width) return;
  Grid.setColumnWidth(Col - 1, Needed);
  // The grid grows by the same amount, so no scrollbar appears. Example: a column 89 wide that
  // needs 120 makes the grid 31 pixels wider.
  Grid.setFixedWidth(Grid.width() + Needed - Width);
  setFixedSize(sizeHint().expandedTo(minimumSize()));
}

QColor TFormMultidropLifeList::StringGridDevicesGetCellColor(int, int Row) const {
  // FHighlightRow is a grid row, so row 1 highlights address 0.
  if (FHighlightRow != -1 && Row == FHighlightRow) return ToQColor(clYellow);
  return palette().color(QPalette::Base);
}

Qt::Alignment TFormMultidropLifeList::StringGridDevicesGetAlignment(int Col, int) const {
  return (Col == kTagColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

void TFormMultidropLifeList::StringGridDevicesCellBalloon(int Col, int Row, QString& Title,
                                                          QString& Text) const {
  Title = QStringLiteral("Device Status");
  Text.clear();
  // Only data rows 1 to 16 of the status column have a balloon; they map to FAnswers 0 to 15.
  if (Col != kStatusColumn || Row < 1 || Row > 16) return;
  const uint8_t Status = FAnswers[Row - 1].Status.FieldDeviceStatus;
  for (const auto& Bit : kStatusBits)
    if ((Status >> Bit.Bit) & 1) Text += QString::fromLatin1(Bit.Name) + QLatin1Char('\r');
  Text = Text.trimmed();
}

void TFormMultidropLifeList::SetHighlightRow(int8_t Row) {
  FHighlightRow = Row;
  StringGridDevices->viewport()->update();
}

TLifeListAnswer TFormMultidropLifeList::Blanked(const TLifeListAnswer& Answer, const char* Tag) {
  // Only the address and the Last flag survive, so the blanked row still lands in its own row and
  // can still end the run. Every other field takes TLifeListAnswer's defaults.
  TLifeListAnswer Empty;
  Empty.PollingAddress = Answer.PollingAddress;
  Empty.Last = Answer.Last;
  Empty.Tag = Tag;
  return Empty;
}

void TFormMultidropLifeList::LifeListScanEntry(TLifeListAnswer Answer) {
  // The answer is blanked before the range check, which relies on the address the blanked copy
  // keeps.
  if (Answer.Inconsistent) Answer = Blanked(Answer, "Inconsistent answer");
  if (Answer.PollingAddress < 0 || Answer.PollingAddress > 15) return;
  const int Row = Answer.PollingAddress + 1;
  const bool Device = Answer.ManufacturerId != 0;
  SetCells(Row, kTagColumn,
           {Latin1(Answer.Tag), IdText(Answer.ManufacturerId), IdText(Answer.DeviceType),
            Device ? QString::number(Answer.DeviceId) : QString()});
  FAnswers[Answer.PollingAddress] = Answer;
  SetCells(Row, kStatusColumn,
           {StatusText(Answer), Latin1(Answer.PVText), Latin1(Answer.PercentText)});
  // The first device found becomes the selection.
  const int Selected = SelectedRow();
  // The selection moves only when nothing is selected or the selected row has no manufacturer, so
  // later devices never take it from the first.
  if ((Selected < 1 || Cells(kManufacturerColumn, Selected).isEmpty()) && Device)
    StringGridDevices->selectRow(Row - 1);
  if (Answer.Last) SetScanning(false);
}

void TFormMultidropLifeList::LifeListRefreshEntry(TLifeListAnswer Answer) {
  if (Answer.Inconsistent) Answer = Blanked(Answer, "General Error");
  if (Answer.PollingAddress < 0 || Answer.PollingAddress > 15) return;
  const int Row = Answer.PollingAddress + 1;
  FAnswers[Answer.PollingAddress] = Answer;
  // A refresh rewrites only the tag and status columns; the manufacturer, device code and device
  // ID cells keep what the scan found.
  SetCells(Row, kTagColumn, {Latin1(Answer.Tag)});
  SetCells(Row, kStatusColumn,
           {StatusText(Answer), Latin1(Answer.PVText), Latin1(Answer.PercentText)});
  if (Answer.Last) SetRefreshing(false);
}

void TFormMultidropLifeList::SetScanning(bool Active) {
  FScanning = Active;
  // ReadyForRun tells a stop click from a start click by this caption, so both must stay in step.
  ButtonRescan->setText(Active ? QStringLiteral("Stop") : QStringLiteral("Rescan"));
  ButtonRefresh->setEnabled(!Active);
  // Close is disabled during the run, and done() also refuses to close while scanning.
  ButtonClose->setEnabled(!Active);
  UpdateSelectButton();
  SetHighlightRow(-1);
}

void TFormMultidropLifeList::SetRefreshing(bool Active) {
  FRefreshing = Active;
  ButtonRefresh->setText(Active ? QStringLiteral("Stop") : QStringLiteral("Refresh"));
  ButtonRescan->setEnabled(!Active);
  ButtonClose->setEnabled(!Active);
  UpdateSelectButton();
  SetHighlightRow(-1);
}

int TFormMultidropLifeList::SelectedRow() const {
  const QList<QTableWidgetSelectionRange> Ranges = StringGridDevices->selectedRanges();
  // Grid row of the first selected range, or -1 with no selection.
  return Ranges.isEmpty() ? -1 : Ranges.first().topRow() + 1;
}

void TFormMultidropLifeList::UpdateSelectButton() {
  const int Row = SelectedRow();
  // A row can be chosen only while no run is active and its device ID cell is filled, which
  // excludes empty and blanked rows.
  ButtonSelectDevice->setEnabled(Row >= 1 && !Cells(kDeviceIdColumn, Row).isEmpty() && !FScanning &&
                                 !FRefreshing);
}

void TFormMultidropLifeList::ButtonSelectDeviceClick() {
  // The window closes with OK even when addressing the device fails; the error box says why.
  const int Row = SelectedRow();
  if (Row >= 1 && WaitForIdleWorker())
    RunHandler([Row] { ThreadVeltrano->SelectLifeListDevice(static_cast<uint8_t>(Row - 1)); });
  accept();
}

// A run's button reads "Stop" while the run is under way: its click stops the run. Otherwise
// true once the worker is free for a new run.
bool TFormMultidropLifeList::ReadyForRun(const QPushButton& Button, const QString& IdleCaption) {
  if (!ThreadVeltrano) return false;
  if (Button.text() != IdleCaption) {
    // Abort is asked for, and the false return keeps the caller from starting a new run.
    ThreadVeltrano->Abort();
    return false;
  }
  return WaitForIdleWorker();
}

void TFormMultidropLifeList::ButtonRescanClick() {
  if (!ReadyForRun(*ButtonRescan, QStringLiteral("Rescan"))) return;
  // The handler is set on every run, so each answer reaches the entry method of the run that asked
  // for it.
  ThreadVeltrano->OnLifeListAnswer = [this](TLifeListAnswer Answer) { LifeListScanEntry(Answer); };
  // The running state is set before the job is posted, so a Last row delivered afterwards is what
  // ends it.
  SetScanning(true);
  ThreadVeltrano->PostJob(&TThreadVeltrano::JobScanLifeList);
}

void TFormMultidropLifeList::ButtonRefreshClick() {
  if (!ReadyForRun(*ButtonRefresh, QStringLiteral("Refresh"))) return;
  ThreadVeltrano->OnLifeListAnswer = [this](TLifeListAnswer Answer) {
    LifeListRefreshEntry(Answer);
  };
  SetRefreshing(true);
  // The worker gets the current answers, addresses included, as the list to refresh.
  ThreadVeltrano->FLifeList = FAnswers;
  ThreadVeltrano->PostJob(&TThreadVeltrano::JobRefreshLifeList);
}

// A job the main window posted (auto refresh) may still run, and the link serves one exchange at
// a time: wait for its end, the window painting but taking no input. False without a worker.
bool TFormMultidropLifeList::WaitForIdleWorker() {
  if (ThreadVeltrano && !ThreadVeltrano->Suspended()) {
    // While FWaiting is set, done() refuses to close the dialog.
    FWaiting = true;
    setEnabled(false);
    QEventLoop Loop;
    QTimer Look;
    // The timer looks every kWorkerLookMs milliseconds and quits the loop once the worker is
    // suspended or gone.
    connect(&Look, &QTimer::timeout, &Loop, [&Loop] {
      if (!ThreadVeltrano || ThreadVeltrano->Suspended()) Loop.quit();
    });
    Look.start(kWorkerLookMs);
    // The loop may have run a timer that posted another job after its quit: look again.
    while (ThreadVeltrano && !ThreadVeltrano->Suspended()) Loop.exec();
    setEnabled(true);
    FWaiting = false;
  }
  // True even when no wait was needed, as long as a worker exists.
  return ThreadVeltrano != nullptr;
}

void TFormMultidropLifeList::JobEnded() {
  // Both flags are checked, since either run may have ended without delivering its Last row.
  if (FScanning) SetScanning(false);
  if (FRefreshing) SetRefreshing(false);
}

void TFormMultidropLifeList::StringGridDevicesDblClick() {
  // A double click does just what the Select button would, and only when it is enabled.
  if (ButtonSelectDevice->isEnabled()) ButtonSelectDevice->click();
}

void TFormMultidropLifeList::showEvent(QShowEvent* Event) {
  // Any highlight left from an earlier opening is cleared.
  SetHighlightRow(-1);
  QDialog::showEvent(Event);
  // Each opening scans until a device was chosen; a window-system re-show is no opening.
  if (!Event->spontaneous() && !FDeviceSelected) RunHandler([this] { ButtonRescanClick(); });
}

void TFormMultidropLifeList::done(int Result) {
  // Every close request, including Close, Escape and the accept after a selection, is ignored
  // during a scan or a wait for the worker.
  if (FScanning || FWaiting) return;
  QDialog::done(Result);
}

bool TFormMultidropLifeList::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == StringGridDevices->viewport() && Event->type() == QEvent::ToolTip) {
    auto* Help = static_cast<QHelpEvent*>(Event);
    const QModelIndex Index = StringGridDevices->indexAt(Help->pos());
    QString Title, Text;
    if (Index.isValid())
      StringGridDevicesCellBalloon(Index.column() + 1, Index.row() + 1, Title, Text);
    if (Text.isEmpty()) {
      // A cell without balloon text hides any tooltip still shown.
      QToolTip::hideText();
    } else {
      QToolTip::showText(Help->globalPos(),
                         QStringLiteral("<b>%1</b><br>%2").arg(Title, Text.replace('\r', "<br>")),
                         StringGridDevices);
    }
    // The event is consumed, so Qt's default item tooltip never shows over the grid.
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}
