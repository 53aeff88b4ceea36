#pragma once

// Text in a font turned by an angle: the titles beside the graph's value axes (90 degrees,
// reading upward, on the left; 270 degrees, reading downward, on the right). Each call makes its
// own font of the face and character height asked for and leaves the painter's font, pen and
// transformation as they were.

#include <QPointF>
#include <QString>

class QPainter;

namespace RotatedText {

// The length of Text along its baseline in the font Face of character (em) height Size device
// units, turned by Angle degrees counter-clockwise; 0 for an empty text or a size below 1.
float RotatedTextWidth(QPainter& surface, const QString& text, const QString& face, qint16 size, float angle);

// Prints Text so that At is the top-left corner of its first character cell turned with the text:
// at 90 degrees it runs upward from At with the tops of its characters facing left (occupying x to
// x + Size, y - length to y); at 270 degrees downward with the tops facing right (x - Size to x,
// y to y + length).
void PrintRotatedText(QPainter& surface, QPointF at, const QString& text, const QString& face, qint16 size,
                      float angle);

}  // namespace RotatedText
