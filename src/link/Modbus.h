#pragma once

// The Modbus RTU master: framing, CRC, one transaction on the serial line.

#include "link/STS.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace Modbus {

// CRC-16/MODBUS byte tables (reflected polynomial 0xA001, initial 0xFFFF), filled once at
// start-up by BuildCRCTables.
extern std::array<std::uint8_t, 256> gbyCRCHigh;
extern std::array<std::uint8_t, 256> gbyCRCLow;

void BuildCRCTables();

// Frame followed by its CRC, low byte first.
QByteArray AppendCRC(const QByteArray& frame);

// One request and its reply. Data is the request after the function code; Reply receives the
// reply without address, function and CRC (written only when at least 4 bytes came back);
// ReplyLength is the number of reply data bytes expected (0: no reply expected).
StatusCode ModbusTransaction(int address, int functionCode, const QByteArray& data, QByteArray& reply,
                             int replyLength, qint32 timeoutMs);

// Upper-case hexadecimal of every byte without leading zero, each followed by a blank:
// "1 3 0 A " (the form of the log's "sent" and "got" lines).
QString HexDump(const QByteArray& bytes);

}  // namespace Modbus
