// Every caption of the program's smaller windows is shown whole: the Device Status window as it
// starts, and the About window for each brand the program can carry. The main window, and the
// Device Status window as each device family changes it, are checked in the end-to-end tests.

#include <gmock/gmock.h>
#include <pty.h>
#include <unistd.h>

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "CaptionCheck.h"
#include "WindowTestMain.h"
#include "ui/UFormAbout.h"
#include "ui/UFormCOMPortChooser.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormDirectCommand.h"
#include "ui/UFormLoopTest.h"
#include "ui/UFormMultidropLifeList.h"
#include "ui/UFormProtokoll.h"

namespace {

// The cut captions of the shown Window. With VELTRANO_SCREENSHOTS set to a folder, the window is
// saved there for a look.
QStringList CutWhileShown(QWidget& Window, const QString& Name) {
  Window.show();
  QApplication::processEvents();
  const QString Folder = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
  if (!Folder.isEmpty()) Window.grab().save(QDir(Folder).filePath(Name + ".png"));
  return captions::CutCaptions(&Window);
}

template <typename Form>
QStringList CutOf(const QString& Name) {
  Form Window;
  return CutWhileShown(Window, Name);
}

QStringList CutOfAbout(const QString& Title) {
  const QString Before = QApplication::applicationDisplayName();
  QApplication::setApplicationDisplayName(Title);
  TFormAbout Window;
  const QStringList Cut = CutWhileShown(Window, Title + " About");
  QApplication::setApplicationDisplayName(Before);
  return Cut;
}

// The chooser as the program opens it: modal, a port and its device path shown.
QStringList CutOfComPortChooser(const QString& Name) {
  int Master = -1, Slave = -1;
  char Path[128] = {};
  EXPECT_EQ(openpty(&Master, &Slave, Path, nullptr, nullptr), 0);
  TFormCOMPortChooser Window;
  const std::string Dir = testing::TempDir();
  Window.PortMap = [&] { return TComPortMap({{3, Path}}, Dir, Dir); };
  QStringList Cut;
  QTimer::singleShot(0, &Window, [&] {
    Cut = CutWhileShown(Window, Name);
    Window.reject();
  });
  Window.ChooseComPort(20, 3);
  close(Slave);
  close(Master);
  return Cut;
}

template <typename Control>
Control* Place(QWidget* Parent, const QString& Text, const QRect& Geometry) {
  auto* Made = new Control(Text, Parent);
  Made->setGeometry(Geometry);
  return Made;
}

// The check itself: each way a caption can be cut is found, and a caption that fits passes.
TEST(CaptionCheck, FindsEachWayACaptionIsCut) {
  const QFontMetrics Metrics(QApplication::font());
  // A label placed by hand this wide holds "Damping" with the pixels it must keep free.
  const int Fit = Metrics.size(0, QStringLiteral("Damping")).width() + captions::kSlack;
  const QRect Row(0, 0, Fit, 17);
  const struct {
    const char* Name;
    bool Cut;
    std::function<void(QWidget*)> Build;
  } Cases[] = {
      {"label that fits", false, [&](QWidget* W) { Place<QLabel>(W, "Damping", Row); }},
      {"label a pixel short", true,
       [&](QWidget* W) { Place<QLabel>(W, "Damping", Row.adjusted(0, 0, -1, 0)); }},
      {"mnemonic of a label with a buddy", false,
       [&](QWidget* W) {
         Place<QLabel>(W, "&Damping", Row)->setBuddy(new QLineEdit(W));
         W->findChild<QLineEdit*>()->move(0, 50);  // beside, not over the text
       }},
      {"ampersand shown by a label without a buddy", true,
       [&](QWidget* W) { Place<QLabel>(W, "&Damping", Row); }},
      {"check box beside its indicator", true,
       [&](QWidget* W) { Place<QCheckBox>(W, "Damping", Row); }},
      {"push button within its frame", true,
       [&](QWidget* W) { Place<QPushButton>(W, "Damping", Row); }},
      {"group box as wide as its title", true,
       [&](QWidget* W) { Place<QGroupBox>(W, "Damping", Row.adjusted(0, 0, 0, 40)); }},
      {"label wider than its parent", true,
       [&](QWidget* W) {
         auto* Parent = new QWidget(W);
         Parent->setGeometry(Row.adjusted(0, 0, -4, 0));
         Place<QLabel>(Parent, "Damping", Row);
       }},
      {"label under a later sibling", true,
       [&](QWidget* W) {
         Place<QLabel>(W, "Damping", Row);
         new QLineEdit(W);  // at the window's top left, over the text
       }},
      {"word-wrapped label one line high", true,
       [&](QWidget* W) { Place<QLabel>(W, "Damping Damping", Row)->setWordWrap(true); }},
      {"word-wrapped label two lines high", false,
       [&](QWidget* W) {
         Place<QLabel>(W, "Damping Damping", Row.adjusted(0, 0, 0, Metrics.lineSpacing()))
             ->setWordWrap(true);
       }},
      {"rich text label a pixel short", true,
       [&](QWidget* W) {
         Place<QLabel>(W, "<a href=\"x\">Damping</a>", Row.adjusted(0, 0, -1, 0));
       }},
      {"label sized by a layout", false,
       [&](QWidget* W) { (new QHBoxLayout(W))->addWidget(new QLabel("Damping", W)); }},
  };
  for (const auto& Case : Cases) {
    QWidget Window;
    Window.resize(300, 100);
    Case.Build(&Window);
    Window.show();
    QApplication::processEvents();
    const QStringList Cut = captions::CutCaptions(&Window);
    EXPECT_EQ(!Cut.isEmpty(), Case.Cut) << Case.Name << ": " << Cut.join(", ").toStdString();
  }
}

TEST(WindowCaptions, EveryWindowShowsItsCaptionsWhole) {
  const struct {
    const char* Name;
    std::function<QStringList(const QString&)> Cut;
  } Cases[] = {
      {"Device Status", CutOf<TFormDeviceStatus>},
      {"Response", CutOf<TFormProtokoll>},
      {"Loop Test", CutOf<TFormLoopTest>},
      {"Life List", CutOf<TFormMultidropLifeList>},
      {"Direct Command", CutOf<TFormDirectCommand>},
      {"COM Port", CutOfComPortChooser},
      {"Qem Veltrano", CutOfAbout},
      {"Talvor Veltrano", CutOfAbout},
      {"Veltrano", CutOfAbout},
  };
  for (const auto& Case : Cases)
    EXPECT_THAT(Case.Cut(Case.Name), ::testing::IsEmpty()) << Case.Name;
}

}  // namespace
