#include "graph/ui/GraphImage.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <gif_lib.h>

#include <vector>

namespace graph {

namespace {

int appendBytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<QByteArray*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(data), length);
    return length;
}

}  // namespace

QByteArray EncodeGif(const QImage& image)
{
    if (image.isNull() || image.width() > 65535 || image.height() > 65535)
        return {};
    // Qt keeps the exact colours of a picture of up to 256 of them and otherwise chooses a
    // palette of its own; a graph has few colours, so it is rarely needed.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    if (indexed.isNull())
        return {};
    const QList<QRgb> table = indexed.colorTable();
    int size = 2;
    while (size < table.size())
        size *= 2;
    std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (qsizetype i = 0; i < table.size(); ++i) {
        colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(qRed(table[i])),
                                                static_cast<GifByteType>(qGreen(table[i])),
                                                static_cast<GifByteType>(qBlue(table[i]))};
    }
    int bits = 1;
    while ((1 << bits) < size)
        ++bits;

    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    if (!gif)
        return {};
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    bool ok = map && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<std::size_t>(indexed.width()));
    for (int y = 0; ok && y < indexed.height(); ++y) {
        const uchar* row = indexed.constScanLine(y);
        std::copy(row, row + indexed.width(), line.begin());
        ok = EGifPutLine(gif, line.data(), indexed.width()) == GIF_OK;
    }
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

QString SaveGraphImage(const QImage& image, const QString& path, ExportKind kind)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (kind == ExportKind::Gif) {
        const QByteArray gif = EncodeGif(image);
        if (gif.isEmpty()) {
            file.cancelWriting();
            return QStringLiteral("The picture could not be encoded as GIF.");
        }
        file.write(gif);
    } else {
        const char* format = kind == ExportKind::Jpeg ? "JPEG" : kind == ExportKind::Bmp ? "BMP" : "PNG";
        QImageWriter writer(&file, format);
        if (kind == ExportKind::Jpeg)
            writer.setQuality(90);
        // JPEG and BMP carry no transparency: the graph goes on white.
        QImage picture = image;
        if (kind != ExportKind::Png && picture.hasAlphaChannel()) {
            QImage flat(picture.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter painter(&flat);
            painter.drawImage(0, 0, picture);
            painter.end();
            picture = flat;
        }
        if (!writer.write(picture)) {
            const QString error = writer.errorString();
            file.cancelWriting();
            return error;
        }
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

}  // namespace graph
