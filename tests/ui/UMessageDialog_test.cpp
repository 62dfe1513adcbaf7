/*
 * Checks that message boxes get the dialog's caption, an icon by kind, a single button, and text
 * whose \r and \r\n line breaks are turned into \n. Answer closes each box from inside its modal
 * loop and returns what the box showed.
 */
#include "ui/UMessageDialog.h"

#include <QAbstractButton>
#include <QTimer>

#include "WindowTestMain.h"

namespace {

struct TShownBox {
  QString Caption, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  int Buttons = 0;
};

// Runs Show, answers the box it opens with OK and reports what the box showed.
template <typename F>
TShownBox Answer(F Show) {
  TShownBox Seen;
  // The timer fires only once Show has entered the box's modal loop, so the active modal widget is
  // the box; Seen outlives the lambda because Show returns only after the click.
  QTimer::singleShot(0, [&Seen] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(Box, nullptr);
    Seen = {Box->windowTitle(), Box->text(), Box->icon(), static_cast<int>(Box->buttons().size())};
    Box->button(QMessageBox::Ok)->click();
  });
  Show();
  return Seen;
}

TEST(MessageDialog, BoxesCarryCaptionIconAndTextWithLineBreaks) {
  TMessageDialog Dialog;
  EXPECT_EQ(Dialog.Caption(), "Qem Veltrano");
  Dialog.SetCaption("Qem Veltrano V1.0.0.1");
  // "\r\r" becomes two newlines and "\r\n" one; the markup stays in the text as written.
  const std::string Message = "COM port is already open.\r\rBe sure <b>x</b>\r\nend \xB0";
  const QString Shown = "COM port is already open.\n\nBe sure <b>x</b>\nend \u00B0";

  TShownBox Error = Answer([&] { Dialog.ShowError(Message); });
  EXPECT_EQ(Error.Caption, "Qem Veltrano V1.0.0.1");
  EXPECT_EQ(Error.Icon, QMessageBox::Critical);
  EXPECT_EQ(Error.Text, Shown);
  EXPECT_EQ(Error.Buttons, 1);

  TShownBox Info = Answer([&] { Dialog.ShowInfo(QString("No COM port was selected.")); });
  EXPECT_EQ(Info.Caption, "Qem Veltrano V1.0.0.1");
  EXPECT_EQ(Info.Icon, QMessageBox::Information);

  TShownBox Captioned =
      Answer([&] { Dialog.ShowInfoWithCaption("less than 1.", "Veltrano - Ini-File"); });
  EXPECT_EQ(Captioned.Caption, "Veltrano - Ini-File");
  EXPECT_EQ(Captioned.Icon, QMessageBox::Information);
}

}  // namespace
