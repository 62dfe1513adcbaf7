#pragma once
// Finds the captions a window cuts: the text of each shown label, check box, radio button, push
// button, group box title and tab bar must fit the space its widget gives it in the widget's own
// font, with a few pixels to spare (fonts differ a little between platforms), inside what the
// widget's parents leave visible and clear of the widgets beside it.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>
#include <QtMath>

namespace captions {

// Free pixels a caption keeps at the end where it would be cut.
constexpr int kSlack = 3;

// The part of Widget's coordinates that its parents up to the window leave visible.
inline QRect VisibleArea(const QWidget* Widget) {
  QRect Area(-100000, -100000, 200000, 200000);
  QPoint Offset;
  for (const QWidget* W = Widget; !W->isWindow(); W = W->parentWidget()) {
    Offset += W->pos();
    Area &= W->parentWidget()->rect().translated(-Offset);
  }
  return Area;
}

// A shown widget drawn over Rect (in Widget's coordinates): a later sibling or a child.
inline const QWidget* Covering(const QWidget* Widget, const QRect& Rect) {
  const auto Covers = [](const QWidget* Other, const QRect& Area) {
    return !Other->isWindow() && Other->isVisibleTo(Other->parentWidget()) &&
           Other->geometry().intersects(Area);
  };
  if (const QWidget* Parent = Widget->parentWidget()) {
    const QObjectList& Siblings = Parent->children();  // in stacking order, bottom first
    for (qsizetype I = Siblings.indexOf(Widget) + 1; I < Siblings.size(); ++I) {
      const auto* Sibling = qobject_cast<const QWidget*>(Siblings[I]);
      if (Sibling && Covers(Sibling, Rect.translated(Widget->pos()))) return Sibling;
    }
  }
  for (const QWidget* Child : Widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (Covers(Child, Rect)) return Child;
  return nullptr;
}

struct TextSpace {
  QRect Space;          // where the widget lays out the text
  Qt::Alignment Align;  // how it places the text there
  int Flags;            // QFontMetrics flags: mnemonics, word wrap
  bool Rich = false;    // HTML, laid out by a text document
};

// The rectangle the text takes when laid out in Space, as the widget does.
inline QRect TextRect(const QWidget* Widget, const QString& Text, const TextSpace& S) {
  if (!S.Rich) return Widget->fontMetrics().boundingRect(S.Space, S.Flags | S.Align, Text);
  QTextDocument Document;
  Document.setDefaultFont(Widget->font());
  Document.setDocumentMargin(0);
  Document.setHtml(Text);
  if (S.Flags & Qt::TextWordWrap) Document.setTextWidth(S.Space.width());
  const QSize Size(qCeil(Document.idealWidth()), qCeil(Document.size().height()));
  return QStyle::alignedRect(Widget->layoutDirection(), S.Align, Size, S.Space);
}

// Whether Layout, or a layout inside it, holds Widget.
inline bool LayoutHolds(const QLayout* Layout, const QWidget* Widget) {
  for (int I = 0; I < Layout->count(); ++I) {
    QLayoutItem* Item = Layout->itemAt(I);
    if (Item->widget() == Widget || (Item->layout() && LayoutHolds(Item->layout(), Widget)))
      return true;
  }
  return false;
}

// The part of Space the text may take. A layout sizes its widgets in the font it runs with;
// a widget placed by hand keeps kSlack pixels free on the side where its text would be cut.
inline QRect Allowed(const QWidget* Widget, const QRect& Space, Qt::Alignment Align) {
  const QWidget* Parent = Widget->parentWidget();
  const int Slack =
      Parent && Parent->layout() && LayoutHolds(Parent->layout(), Widget) ? 0 : kSlack;
  if (Align & Qt::AlignRight) return Space.adjusted(Slack, 0, 0, 0);
  if (Align & Qt::AlignHCenter) return Space.adjusted(Slack / 2, 0, -(Slack - Slack / 2), 0);
  return Space.adjusted(0, 0, -Slack, 0);
}

// Empty when Text fits; otherwise why not.
inline QString Problem(const QWidget* Widget, const QString& Text, TextSpace S) {
  const QRect Space = S.Space;
  S.Space = Allowed(Widget, Space, S.Align);
  const QRect Taken = TextRect(Widget, Text, S);
  if (!S.Space.contains(Taken))
    return QStringLiteral("needs %1 x %2 px, has %3 x %4 of %5 x %6")
        .arg(Taken.width())
        .arg(Taken.height())
        .arg(S.Space.width())
        .arg(S.Space.height())
        .arg(Space.width())
        .arg(Space.height());
  const QRect Visible = VisibleArea(Widget);
  if (!Visible.contains(Taken))
    return QStringLiteral("cut by its parents: text at %1..%2, visible %3..%4")
        .arg(Taken.left())
        .arg(Taken.right())
        .arg(Visible.left())
        .arg(Visible.right());
  if (const QWidget* Other = Covering(Widget, Taken))
    return QStringLiteral("covered by %1").arg(Other->objectName());
  return {};
}

inline QStyleOptionButton ButtonOption(const QAbstractButton* Button) {
  QStyleOptionButton Option;
  Option.initFrom(Button);
  Option.text = Button->text();
  Option.icon = Button->icon();
  Option.iconSize = Button->iconSize();
  if (const auto* Push = qobject_cast<const QPushButton*>(Button)) {
    if (Push->autoDefault()) Option.features |= QStyleOptionButton::AutoDefaultButton;
    if (Push->isDefault()) Option.features |= QStyleOptionButton::DefaultButton;
    if (Push->isFlat()) Option.features |= QStyleOptionButton::Flat;
  }
  return Option;
}

// The label's text space: its contents less its margin; '&' marks a mnemonic only with a buddy.
inline TextSpace LabelSpace(const QLabel* Label) {
  const int Margin = Label->margin();
  const bool Rich = Label->textFormat() == Qt::RichText ||
                    (Label->textFormat() == Qt::AutoText && Qt::mightBeRichText(Label->text()));
  int Flags = Label->wordWrap() ? int(Qt::TextWordWrap) : 0;
  if (Label->buddy()) Flags |= Qt::TextShowMnemonic;
  return {Label->contentsRect().adjusted(Margin, Margin, -Margin, -Margin),
          QStyle::visualAlignment(Label->layoutDirection(), Label->alignment()), Flags, Rich};
}

inline TextSpace ButtonSpace(const QAbstractButton* Button) {
  const QStyleOptionButton Option = ButtonOption(Button);
  QStyle::SubElement Element = QStyle::SE_PushButtonContents;
  Qt::Alignment Align = Qt::AlignCenter;
  if (qobject_cast<const QCheckBox*>(Button)) Element = QStyle::SE_CheckBoxContents;
  if (qobject_cast<const QRadioButton*>(Button)) Element = QStyle::SE_RadioButtonContents;
  if (Element != QStyle::SE_PushButtonContents) Align = Qt::AlignLeft | Qt::AlignVCenter;
  return {Button->style()->subElementRect(Element, &Option, Button),
          QStyle::visualAlignment(Button->layoutDirection(), Align), Qt::TextShowMnemonic};
}

// The title's space runs from where the style puts it to the inside of the frame's right edge.
inline TextSpace GroupBoxSpace(const QGroupBox* Box) {
  QStyleOptionGroupBox Option;
  Option.initFrom(Box);
  Option.text = Box->title();
  Option.lineWidth = 1;
  Option.textAlignment = Box->alignment();
  Option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (Box->isCheckable()) Option.subControls |= QStyle::SC_GroupBoxCheckBox;
  if (Box->isFlat()) Option.features |= QStyleOptionFrame::Flat;
  const QRect Label =
      Box->style()->subControlRect(QStyle::CC_GroupBox, &Option, QStyle::SC_GroupBoxLabel, Box);
  QRect Space = Label;
  Space.setRight(Box->rect().right() - Option.lineWidth);
  return {Space, Qt::AlignLeft | Qt::AlignVCenter, Qt::TextShowMnemonic};
}

// The tabs at their own widths, from the bar's left end to its parent's right end.
inline QString TabBarProblem(const QTabBar* Bar) {
  QRect Space = VisibleArea(Bar);
  Space.setLeft(0);
  Space.setTop(0);
  Space.setHeight(Bar->height());
  const int Needed = Bar->sizeHint().width() + kSlack;
  if (Needed > Space.width())
    return QStringLiteral("tabs need %1 px, have %2 (%3 px kept free)")
        .arg(Needed)
        .arg(Space.width())
        .arg(kSlack);
  return {};
}

// One line for each cut caption of Window's shown widgets, naming the widget.
inline QStringList CutCaptions(const QWidget* Window) {
  QStringList Cut;
  const auto Report = [&Cut](const QWidget* Widget, const QString& Text, const QString& Why) {
    if (!Why.isEmpty()) Cut << QStringLiteral("%1 \"%2\": %3").arg(Widget->objectName(), Text, Why);
  };
  for (const QWidget* Widget : Window->findChildren<QWidget*>()) {
    // The status bar shows messages, not captions.
    if (!Widget->isVisibleTo(Window) || qobject_cast<const QStatusBar*>(Widget->parentWidget()))
      continue;
    if (const auto* Label = qobject_cast<const QLabel*>(Widget)) {
      if (!Label->text().isEmpty())
        Report(Label, Label->text(), Problem(Label, Label->text(), LabelSpace(Label)));
    } else if (const auto* Button = qobject_cast<const QAbstractButton*>(Widget)) {
      if (!Button->text().isEmpty() &&
          (qobject_cast<const QPushButton*>(Button) || qobject_cast<const QCheckBox*>(Button) ||
           qobject_cast<const QRadioButton*>(Button)))
        Report(Button, Button->text(), Problem(Button, Button->text(), ButtonSpace(Button)));
    } else if (const auto* Box = qobject_cast<const QGroupBox*>(Widget)) {
      if (!Box->title().isEmpty())
        Report(Box, Box->title(), Problem(Box, Box->title(), GroupBoxSpace(Box)));
    } else if (const auto* Bar = qobject_cast<const QTabBar*>(Widget)) {
      Report(Bar, QStringLiteral("tabs"), TabBarProblem(Bar));
    }
  }
  return Cut;
}

}  // namespace captions
