#pragma once

// Intel HEX text of an image, as a firmware download reads it.

#include <QByteArray>

namespace firmwaretest {

// One record: length, offset, type, data and checksum.
inline QByteArray hexRecord(int type, int offset, const QByteArray& data)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(data.size()));
    bytes.append(static_cast<char>(offset >> 8));
    bytes.append(static_cast<char>(offset & 0xFF));
    bytes.append(static_cast<char>(type));
    bytes.append(data);
    int sum = 0;
    for (const char c : bytes)
        sum += static_cast<unsigned char>(c);
    bytes.append(static_cast<char>((-sum) & 0xFF));
    return ":" + bytes.toHex().toUpper() + "\r\n";
}

// The HEX file of Image: 16-byte data records after an extended address record, then the end.
inline QByteArray hexFile(const QByteArray& image)
{
    QByteArray text = hexRecord(4, 0, QByteArray(2, '\0'));
    for (int offset = 0; offset < image.size(); offset += 16)
        text += hexRecord(0, offset, image.mid(offset, 16));
    return text + ":00000001FF\r\n";
}

}  // namespace firmwaretest
