#include "graph/ui/RotatedText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace RotatedText {

namespace {

QFont rotatedFont(const QString& face, qint16 size)
{
    QFont font(face);
    font.setPixelSize(size);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// The angle in whole tenths of a degree, as the font's escapement keeps it.
double escapement(float angle) { return std::nearbyint(double(angle) * 10.0) / 10.0; }

}  // namespace

float RotatedTextWidth(QPainter& surface, const QString& text, const QString& face, qint16 size, float angle)
{
    (void)angle;  // a turned font keeps its advance along the baseline
    if (text.isEmpty() || size < 1 || !surface.device())
        return 0;
    const QFontMetricsF metrics(rotatedFont(face, size), surface.device());
    return static_cast<float>(metrics.horizontalAdvance(text));
}

void PrintRotatedText(QPainter& surface, QPointF at, const QString& text, const QString& face, qint16 size,
                      float angle)
{
    if (text.isEmpty() || size < 1 || !surface.device())
        return;
    surface.save();
    const QFont font = rotatedFont(face, size);
    surface.setFont(font);
    surface.translate(at);
    // The painter turns clockwise for positive angles (y grows downward).
    surface.rotate(-escapement(angle));
    // The cell's top-left corner is the reference point; the baseline lies one ascent below.
    const QFontMetricsF metrics(font, surface.device());
    surface.drawText(QPointF(0, metrics.ascent()), text);
    surface.restore();
}

}  // namespace RotatedText
