#include "shell/ui/Look.h"

#include "link/Colors.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include <cmath>

namespace look {

QString SansFamily()
{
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

int Px(double twips) { return int(std::lround(twips / 15.0)); }
int Tw(int pixels) { return pixels * 15; }

QPixmap ProgramPicture()
{
    const int w = Px(5250);
    const int h = Px(3750);
    QPixmap picture(w, h);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(232, 241, 248));
    sky.setColorAt(1.0, QColor(250, 252, 255));
    p.fillRect(0, 0, w, h, sky);

    // The left half: a well casing reaching down into water, a sensor hanging on its cable.
    const double water = h * 0.42;
    QLinearGradient deep(0, water, 0, h);
    deep.setColorAt(0.0, QColor(120, 170, 210));
    deep.setColorAt(1.0, QColor(40, 90, 150));
    QPainterPath surface;
    surface.moveTo(0, water);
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
    p.drawLine(cableX, 12, cableX, h - 70);
    p.setPen(QPen(QColor(40, 40, 50), 1));
    p.setBrush(QColor(200, 205, 215));
    p.drawRoundedRect(QRectF(cableX - 7, h - 72, 14, 44), 6, 6);

    // Level marks beside the casing.
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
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
    p.drawLine(w / 2, 50, w - 16, 50);
    p.end();
    return picture;
}

QColor ToQColor(std::uint32_t colour, const QPalette& palette)
{
    if (Colors::IsSystemRole(colour)) {
        switch (colour) {
        case Colors::ButtonFace: return palette.color(QPalette::Button);
        case Colors::ButtonText: return palette.color(QPalette::ButtonText);
        case Colors::WindowBackground: return palette.color(QPalette::Base);
        case Colors::WindowText: return palette.color(QPalette::WindowText);
        default: return palette.color(QPalette::Window);
        }
    }
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

QWidget* Member(const QObject* parent, const QString& name, int index)
{
    for (QWidget* w : parent->findChildren<QWidget*>(name))
        if (IndexOf(w) == index)
            return w;
    return nullptr;
}

int IndexOf(const QObject* control)
{
    const QVariant v = control->property("index");
    return v.isValid() ? v.toInt() : -1;
}

void SetIndex(QObject* control, int index) { control->setProperty("index", index); }

}  // namespace look
