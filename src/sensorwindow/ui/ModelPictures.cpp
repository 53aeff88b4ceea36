/*
 * Draws a 16 by 16 icon from a model code: the code gives a kind, the kind gives both colour and
 * mark, and the white mark is painted over the body.
 */
#include "sensorwindow/ui/ModelPictures.h"

#include "sensorwindow/SensorTree.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace ModelPictures {

namespace {
QColor body(SensorTree::Kind kind)
{
    using Kind = SensorTree::Kind;
    switch (kind) {
    case Kind::Logger:
        return {30, 130, 70};
    case Kind::RadioBox:
    case Kind::RadioHost:
    case Kind::RadioRemote:
        return {210, 110, 20};
    case Kind::Unknown:
        return {120, 120, 120};
    case Kind::Level:
    case Kind::Conductivity:
    case Kind::PhIseRedox:
    case Kind::Multi:
        // The sensor kinds share the colour returned after the switch.
        break;
    }
    return {40, 90, 170};
}
}  // namespace

QIcon Picture(qint32 modelCode)
{
    const SensorTree::Kind kind = SensorTree::KindOf(modelCode);
    const QString mark = SensorTree::KindMark(kind);
    const QColor colour = body(kind);
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(160));
    p.setBrush(colour);
    // The half-pixel offsets put the one-pixel outline on whole pixels: 1.5 to 14.5 across covers
    // 1 to 15.
    p.drawRoundedRect(QRectF(1.5, 0.5, 13, 15), 3, 3);
    QFont f = p.font();
    // A mark of two or more characters needs the smaller type to fit.
    f.setPixelSize(mark.size() > 1 ? 8 : 10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, mark);
    return QIcon(pm);
}

}  // namespace ModelPictures
