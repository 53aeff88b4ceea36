/*
 * Turns the graph's picture into the bytes of an image file and puts them on disk. SaveGraphImage
 * opens the target, has EncodeGraphImage build the whole file in memory, and only then writes and
 * commits it. JPEG, BMP and PNG go through QImageWriter; GIF goes through giflib, after
 * PaletteImage has reduced the picture to indexed colours. No state is kept between calls. A
 * failed encoding comes back as empty bytes, a failed save as a non-empty text.
 */
#include "graph/ui/GraphImage.h"

#include <QBuffer>
#include <QHash>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include "platform/FileWrite.h"

#include <gif_lib.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace graph {

namespace {

int appendBytes(GifFileType* gif, const GifByteType* data, int length)
{
    // giflib hands over each piece of output here; UserData is the byte array passed to EGifOpen.
    // The returned count tells giflib that the whole piece was taken.
    auto* out = static_cast<QByteArray*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(data), length);
    return length;
}

}  // namespace

// The picture in at most 256 colours, without dithering. A graph has few colours of its own (the
// background, the text, each channel's line and grid) and many faint ones where lines are smoothed:
// the most used colours form the palette, so every colour the graph draws with is kept exactly,
// and each other pixel takes the nearest of them.
QImage PaletteImage(const QImage& image, QList<QRgb>& table)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // The top byte carries no colour in RGB32, so it is forced to opaque. Equal colours then
        // share one key, here and in the second loop.
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[row[x] | 0xFF000000u];
    }
    std::vector<std::pair<qint64, QRgb>> byUse;
    byUse.reserve(static_cast<std::size_t>(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byUse.emplace_back(it.value(), it.key());
    // Most used first; equal use in colour order, so the palette does not depend on hashing.
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    table.clear();
    QHash<QRgb, int> index;
    // A colour's place in the table is its pixel value, which must fit one byte, hence the stop at
    // 256.
    for (std::size_t i = 0; i < byUse.size() && i < 256; ++i) {
        index.insert(byUse[i].second, static_cast<int>(i));
        table.push_back(byUse[i].second);
    }
    const auto nearest = [&table](QRgb c) {
        int best = 0;
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (int i = 0; i < table.size(); ++i) {
            const qint64 dr = qRed(c) - qRed(table[i]);
            const qint64 dg = qGreen(c) - qGreen(table[i]);
            const qint64 db = qBlue(c) - qBlue(table[i]);
            const qint64 d = dr * dr + dg * dg + db * db;
            // Squared distance: from red 250, red 255 is 25 away and red 240 is 100 away, so 255
            // wins. The strict comparison keeps the earlier entry on a tie, which is the more used
            // colour or, at equal use, the lower one.
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    };
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = row[x] | 0xFF000000u;
            auto it = index.constFind(c);
            // The answer is stored in index, so the search through the table runs once per colour
            // and not once per pixel.
            if (it == index.constEnd())
                it = index.insert(c, nearest(c));
            line[x] = static_cast<uchar>(it.value());
        }
    }
    return out;
}

QByteArray EncodeGif(const QImage& image)
{
    // GIF stores width and height in 16 bits each.
    if (image.isNull() || image.width() > 65535 || image.height() > 65535)
        return {};
    QList<QRgb> table;
    const QImage indexed = PaletteImage(image, table);
    if (indexed.isNull() || table.isEmpty())
        return {};
    // GIF colour tables hold a power of two, at least 2: five colours need a table of 8. The spare
    // entries stay black and no pixel refers to them.
    int size = 2;
    while (size < table.size())
        size *= 2;
    std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (qsizetype i = 0; i < table.size(); ++i) {
        colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(qRed(table[i])),
                                                static_cast<GifByteType>(qGreen(table[i])),
                                                static_cast<GifByteType>(qBlue(table[i]))};
    }
    // The exponent of the table size: 3 for 8 entries, 8 for 256.
    int bits = 1;
    while ((1 << bits) < size)
        ++bits;

    QByteArray out;
    int error = 0;
    // giflib keeps the pointer to out and writes through it until the file is closed, so out must
    // live at least that long.
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    if (!gif)
        return {};
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    // The map goes into the screen descriptor as the global table; the image descriptor passes
    // none of its own and so uses that one.
    bool ok = map && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<std::size_t>(indexed.width()));
    for (int y = 0; ok && y < indexed.height(); ++y) {
        const uchar* row = indexed.constScanLine(y);
        // EGifPutLine takes a writable line, so each row is copied out of the constant image
        // first.
        std::copy(row, row + indexed.width(), line.begin());
        ok = EGifPutLine(gif, line.data(), indexed.width()) == GIF_OK;
    }
    // Closing is needed after a failure too, because it releases gif. It also writes the end of
    // the file, so its result counts towards success.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    if (map)
        GifFreeMapObject(map);
    return ok ? out : QByteArray();
}

QByteArray EncodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray EncodeGraphImage(const QImage& image, ExportKind kind, QString* error)
{
    // Qt's own GIF support only reads, so this kind takes a separate path.
    if (kind == ExportKind::Gif) {
        const QByteArray gif = EncodeGif(image);
        if (gif.isEmpty())
            *error = QStringLiteral("The picture could not be encoded as GIF.");
        return gif;
    }
    const char* format = kind == ExportKind::Jpeg ? "JPEG" : kind == ExportKind::Bmp ? "BMP" : "PNG";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (kind == ExportKind::Jpeg)
        writer.setQuality(90);
    // JPEG and BMP carry no transparency: the graph goes on white.
    QImage picture = image;
    if (kind != ExportKind::Png && picture.hasAlphaChannel()) {
        // An opaque copy is filled white and the picture drawn over it, so half-transparent pixels
        // blend with white.
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
        painter.end();
        picture = flat;
    }
    if (!writer.write(picture)) {
        *error = writer.errorString();
        return {};
    }
    return bytes;
}

QString SaveGraphImage(const QImage& image, const QString& path, ExportKind kind)
{
    QSaveFile file(path);
    if (QString refusal; !platform::OpenSaveFile(file, refusal))
        return refusal;
    QString error;
    const QByteArray bytes = EncodeGraphImage(image, kind, &error);
    // The error text comes from whichever of the two steps failed. An empty encoding ends here,
    // before anything is written.
    if (bytes.isEmpty() || !platform::WriteAll(file, bytes, error)) {
        file.cancelWriting();
        return error;
    }
    // QSaveFile writes to a temporary file; the commit puts it in place of the target, so until
    // then an existing file stays as it was.
    if (!platform::CommitFile(file, error))
        return error;
    return {};
}

}  // namespace graph
