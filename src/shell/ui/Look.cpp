/*
 * Supplies what the program's windows share in looks: the application style, the sans font, the
 * conversion between twips and pixels, pictures painted in code, and the lookup of controls by
 * name and index. Two features pass their state through dynamic properties:
 * LetKeysReachGreyedItems sets a flag on a menu that the installed style reads back, and SetIndex
 * stores the number that IndexOf and Member look for. The pictures are painted afresh on each
 * call, and they, like the fonts, need the application object to exist first.
 */
#include "shell/ui/Look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

namespace look {

namespace {

// The platform's style with a visible keyboard focus on push buttons: a dotted frame inside the
// button that has the focus, drawn over whatever the style itself draws for it (Fusion draws its
// faint focus fill only once the window has seen a Tab, and nothing before).
constexpr char kGreyedReachable[] = "greyedItemsReachable";

class FocusFrameStyle : public QProxyStyle {
public:
    FocusFrameStyle() { setObjectName(QStringLiteral("quorvexStyle")); }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // The widget can be null, so it is tested before its property is read. A menu without the
        // property yields an invalid value, which counts as false, and keeps the base style's
        // answer.
        if (hint == SH_Menu_AllowActiveAndDisabled && widget && widget->property(kGreyedReachable).toBool())
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element != CE_PushButton || !(option->state & State_HasFocus) || !(option->state & State_Enabled))
            return;
        // drawRect with a pen of 1 covers one pixel more than the rectangle's width, hence -2
        // against 1: a focus rectangle 60 wide starting at 0 gives a frame over pixels 1 to 58,
        // one free on each side.
        const QRect frame = subElementRect(SE_PushButtonFocusRect, option, widget).adjusted(1, 1, -2, -2);
        if (frame.width() < 4 || frame.height() < 4)
            return;
        // The painter belongs to the caller, so its pen, brush and hints are put back afterwards.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(frame);
        painter->restore();
    }
};

}  // namespace

void InstallStyle()
{
    // The object name set in the constructor marks the style as installed, so a repeated call
    // changes nothing. setStyle takes ownership of the new object.
    if (QApplication::style() && QApplication::style()->objectName() == QLatin1String("quorvexStyle"))
        return;
    QApplication::setStyle(new FocusFrameStyle);
}

// Has an effect only under the style from InstallStyle, which reads the property whenever it is
// asked for the menu hint.
void LetKeysReachGreyedItems(QWidget* menu) { menu->setProperty(kGreyedReachable, true); }

QString SansFamily()
{
    // Worked out once, on the first call, and kept for the run; a later change of the system font
    // is not picked up.
    static const QString family = [] {
        QFont probe;
        probe.setStyleHint(QFont::SansSerif);
        const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        return general.isEmpty() ? probe.defaultFamily() : general;
    }();
    return family;
}

QFont SansFont(double points)
{
    QFont font(SansFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

// Rounds to the nearest pixel, halves away from zero: 135 twips give 9, 2648 give 177. Going back
// with Tw restores only multiples of 15, as 177 pixels are 2655 twips.
int Px(double twips) { return int(std::lround(twips / 15.0)); }
int Tw(int pixels) { return pixels * 15; }

QPixmap ProgramPicture()
{
    // The size comes to 350 by 250 pixels. frmSplash derives its own size and the place of its
    // contact lines from it.
    const int w = Px(5250);
    const int h = Px(3750);
    QPixmap picture(w, h);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(232, 241, 248));
    sky.setColorAt(1.0, QColor(250, 252, 255));
    // Has to cover the whole pixmap, whose content is undefined when new.
    p.fillRect(0, 0, w, h, sky);

    // The left half: a well casing reaching down into water, a sensor hanging on its cable.
    const double water = h * 0.42;
    QLinearGradient deep(0, water, 0, h);
    deep.setColorAt(0.0, QColor(120, 170, 210));
    deep.setColorAt(1.0, QColor(40, 90, 150));
    QPainterPath surface;
    surface.moveTo(0, water);
    // The surface swings 4 pixels either way about the water level; the two bottom corners then
    // close it into an area that can be filled.
    for (int x = 0; x <= w / 2; x += 4)
        surface.lineTo(x, water + 4 * std::sin(x / 14.0));
    surface.lineTo(w / 2, h);
    surface.lineTo(0, h);
    surface.closeSubpath();
    p.fillPath(surface, deep);

    const int casingLeft = w / 8;
    const int casingRight = w / 8 + 44;
    p.setPen(QPen(QColor(90, 90, 100), 3));
    p.drawLine(casingLeft, 24, casingLeft, h - 16);
    p.drawLine(casingRight, 24, casingRight, h - 16);
    const int cableX = (casingLeft + casingRight) / 2;
    p.setPen(QPen(QColor(30, 30, 30), 2));
    // The cable ends at h - 70, 2 pixels inside the sensor's body, which is drawn afterwards and
    // covers the end.
    p.drawLine(cableX, 12, cableX, h - 70);
    p.setPen(QPen(QColor(40, 40, 50), 1));
    p.setBrush(QColor(200, 205, 215));
    p.drawRoundedRect(QRectF(cableX - 7, h - 72, 14, 44), 6, 6);

    // Level marks beside the casing.
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    // Six marks 22 pixels apart, from y = 119 to 229; those with even i are 18 pixels long, the
    // others 8.
    for (int i = 0; i < 6; ++i) {
        const double y = water + 14 + i * 22;
        p.drawLine(QPointF(casingRight + 10, y), QPointF(casingRight + (i % 2 ? 18 : 28), y));
    }

    // The right half: the program's name; the texts go below it.
    QFont title = SansFont(24);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(25, 60, 110));
    p.drawText(QRect(w / 2, 4, w / 2 - 8, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvex"));
    p.setPen(QPen(QColor(25, 60, 110), 2));
    // The splash window's topmost text starts at 900 twips, 60 pixels; less the picture's margin
    // of 9 that is 51 in here, so moving this rule down would run it into the text.
    p.drawLine(w / 2, 50, w - 16, 50);
    p.end();
    return picture;
}

namespace {

// A sheet of paper with a folded corner.
void drawPage(QPainter& p, const QRectF& r)
{
    // The fold takes 5 pixels of the top right corner. The white brush and grey pen stay set on
    // the painter, so callers choose their own for what follows.
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - 5, r.top());
    page.lineTo(r.right(), r.top() + 5);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setPen(QPen(QColor(70, 70, 80), 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawLine(QPointF(r.right() - 5, r.top()), QPointF(r.right() - 5, r.top() + 5));
    p.drawLine(QPointF(r.right() - 5, r.top() + 5), QPointF(r.right(), r.top() + 5));
}

void drawArrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // Without a direction there is no head to draw, and the division below would be by zero.
    if (len <= 0)
        return;
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    QPolygonF head;
    // The tip lies 2 beyond the end point and the base 4 behind it, 4 to each side: an arrow from
    // (12, 2) to (12, 14) gets its tip at (12, 16) and its base corners at (8, 10) and (16, 10).
    head << to + u * 2 << to - u * 4 + n * 4 << to - u * 4 - n * 4;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

}  // namespace

// The key is compared exactly, case included; an unknown one gives a fully transparent icon, not a
// null one. Many coordinates end in .5 so that an antialiased line of width 1 fills whole pixels
// instead of blurring over two.
QIcon ToolbarIcon(const QString& key)
{
    const int size = 24;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(30, 90, 160);
    const QColor green(40, 140, 60);
    const QColor dark(60, 60, 70);
    if (key == QLatin1String("New")) {
        drawPage(p, QRectF(5.5, 2.5, 13, 19));
        p.setPen(QPen(QColor(230, 160, 20), 1.6));
        const QPointF c(17, 7);
        // Four lines through c, 45 degrees apart, make a star of eight rays.
        for (int i = 0; i < 4; ++i) {
            const double a = i * 3.14159265 / 4;
            p.drawLine(c + QPointF(4 * std::cos(a), 4 * std::sin(a)), c - QPointF(4 * std::cos(a), 4 * std::sin(a)));
        }
    } else if (key == QLatin1String("Open")) {
        p.setPen(QPen(QColor(150, 110, 30), 1));
        p.setBrush(QColor(240, 200, 90));
        p.drawRoundedRect(QRectF(2.5, 6.5, 19, 13), 1.5, 1.5);
        p.setBrush(QColor(250, 220, 120));
        QPolygonF flap;
        flap << QPointF(4.5, 10.5) << QPointF(22.5, 10.5) << QPointF(20.5, 19.5) << QPointF(2.5, 19.5);
        p.drawPolygon(flap);
    } else if (key == QLatin1String("Save")) {
        p.setPen(QPen(QColor(20, 50, 100), 1));
        p.setBrush(blue);
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 3.5, 11, 7));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(7.5, 14.5, 9, 6));
    } else if (key == QLatin1String("Print")) {
        drawPage(p, QRectF(7.5, 2.5, 9, 8));
        p.setPen(QPen(dark, 1));
        p.setBrush(QColor(190, 190, 200));
        p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 15.5, 11, 6));
        p.setPen(QPen(green, 1.5));
        p.drawPoint(QPointF(18, 12));
    } else if (key == QLatin1String("SensorWin")) {
        p.setPen(QPen(dark, 1.5));
        p.drawLine(QPointF(12, 1), QPointF(12, 8));
        p.setPen(QPen(QColor(40, 40, 50), 1));
        p.setBrush(QColor(200, 205, 215));
        p.drawRoundedRect(QRectF(8.5, 8.5, 7, 13), 3, 3);
        p.setPen(QPen(blue, 1.3));
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock: this arc runs
        // from 100 to 260 degrees and bulges left, the next from -80 to 80 and bulges right.
        p.drawArc(QRectF(2, 9, 6, 10), 100 * 16, 160 * 16);
        p.drawArc(QRectF(16, 9, 6, 10), -80 * 16, 160 * 16);
    } else if (key == QLatin1String("SessionWin")) {
        p.setPen(QPen(dark, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.setPen(QPen(blue, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 12), QPointF(12, 6));
        p.drawLine(QPointF(12, 12), QPointF(16, 14));
    } else if (key == QLatin1String("Upload")) {
        p.setPen(QPen(dark, 1));
        p.setBrush(QColor(210, 215, 225));
        QPolygonF tray;
        tray << QPointF(2.5, 15.5) << QPointF(21.5, 15.5) << QPointF(21.5, 21.5) << QPointF(2.5, 21.5);
        p.drawPolygon(tray);
        drawArrow(p, QPointF(12, 2), QPointF(12, 14), green);
    } else if (key == QLatin1String("DataWin")) {
        p.setPen(QPen(dark, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 4.5, 19, 15));
        p.setBrush(QColor(190, 210, 235));
        p.drawRect(QRectF(2.5, 4.5, 19, 4));
        // Gives rows at 12.5 and 16; the next, 19.5, would fall on the lower border.
        for (double y = 12.5; y < 19; y += 3.5)
            p.drawLine(QPointF(2.5, y), QPointF(21.5, y));
        p.drawLine(QPointF(9.5, 4.5), QPointF(9.5, 19.5));
        p.drawLine(QPointF(15.5, 4.5), QPointF(15.5, 19.5));
    } else if (key == QLatin1String("GraphWin")) {
        p.setPen(QPen(dark, 1.2));
        p.drawLine(QPointF(3.5, 2.5), QPointF(3.5, 20.5));
        p.drawLine(QPointF(3.5, 20.5), QPointF(21.5, 20.5));
        p.setPen(QPen(QColor(200, 50, 40), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPolygonF line;
        line << QPointF(5, 16) << QPointF(9, 11) << QPointF(13, 14) << QPointF(17, 6) << QPointF(21, 9);
        p.drawPolyline(line);
    } else if (key == QLatin1String("Export")) {
        drawPage(p, QRectF(2.5, 2.5, 12, 18));
        p.setPen(QPen(QColor(40, 130, 60), 1));
        for (double y = 8.5; y < 18; y += 3)
            p.drawLine(QPointF(5, y), QPointF(12, y));
        drawArrow(p, QPointF(10, 14), QPointF(21, 14), blue);
    }
    p.end();
    return QIcon(pm);
}

QWidget* Member(const QObject* parent, const QString& name, int index)
{
    // The search goes through all descendants, not just direct children, and the first match wins.
    // An index of -1 finds a control that was never given one.
    for (QWidget* w : parent->findChildren<QWidget*>(name))
        if (IndexOf(w) == index)
            return w;
    return nullptr;
}

int IndexOf(const QObject* control)
{
    const QVariant v = control->property("index");
    // -1 keeps a control without an index apart from member 0 of an array.
    return v.isValid() ? v.toInt() : -1;
}

void SetIndex(QObject* control, int index) { control->setProperty("index", index); }

}  // namespace look
