/*
 * Computes a frame's checksum, appends it and checks it, with crcOk rebuilding the frame through
 * withCrc so that both use one byte order.
 */
#include "Crc.h"

namespace sim {

std::uint16_t crc16(const QByteArray& bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 1)
                crc = static_cast<std::uint16_t>((crc >> 1) ^ 0xA001);
            else
                crc = static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

QByteArray withCrc(const QByteArray& bytes)
{
    const std::uint16_t crc = crc16(bytes);
    QByteArray out = bytes;
    out.append(static_cast<char>(crc & 0xFF));
    out.append(static_cast<char>(crc >> 8));
    return out;
}

bool crcOk(const QByteArray& frame)
{
    // A frame needs at least one byte before its two CRC bytes; anything shorter is rejected.
    if (frame.size() < 3)
        return false;
    return withCrc(frame.left(frame.size() - 2)) == frame;
}

}  // namespace sim
