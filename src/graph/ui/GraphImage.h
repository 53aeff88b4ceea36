#pragma once

// Writes the graph's picture as a JPEG, GIF, BMP or PNG file, whole or not at all.

#include "graph/GraphExport.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace graph {

// Saves Image to Path in the format of Kind (not the report). The text of the failure, or an
// empty text when the file was written.
QString SaveGraphImage(const QImage& image, const QString& path, ExportKind kind);

// Image in the format of Kind (not the report), as SaveGraphImage writes it; empty with Error set
// when it cannot be encoded.
QByteArray EncodeGraphImage(const QImage& image, ExportKind kind, QString* error);

// The picture in at most 256 colours, without dithering: the most used colours (every colour a
// graph draws with) kept exactly in Table, every other pixel given the nearest of them.
QImage PaletteImage(const QImage& image, QList<QRgb>& table);

// The picture as GIF bytes (palette of at most 256 colours, padded to a power of two); empty
// when it cannot be encoded.
QByteArray EncodeGif(const QImage& image);

// The picture as PNG bytes.
QByteArray EncodePng(const QImage& image);

}  // namespace graph
