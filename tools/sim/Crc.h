#pragma once

#include <QByteArray>

#include <cstdint>

namespace sim {

// CRC-16/MODBUS, computed bit by bit: the simulator's own, independent of the program's tables.
std::uint16_t crc16(const QByteArray& bytes);

// bytes followed by their CRC, low byte first.
QByteArray withCrc(const QByteArray& bytes);

// True when the last two bytes are the CRC of the bytes before them.
bool crcOk(const QByteArray& frame);

}  // namespace sim
