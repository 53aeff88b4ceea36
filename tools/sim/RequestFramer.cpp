#include "RequestFramer.h"

#include "link/FunctionCodes.h"

#include <cstdint>

namespace sim {

namespace {
namespace FC = Modbus::FC;

// The length of the frame at the start of buffer, 0 while it cannot be told yet, -1 for a
// function whose length only silence tells.
int frameLength(const QByteArray& buffer)
{
    if (buffer.size() < 2)
        return 0;
    switch (static_cast<std::uint8_t>(buffer.at(1))) {
    case FC::ReadHoldingRegisters:
    case FC::ReadInputRegisters:
    case FC::WriteSingleRegister:
        return 8;
    case FC::WriteMultipleRegisters:
        if (buffer.size() < 7)
            return 0;
        return 9 + static_cast<std::uint8_t>(buffer.at(6));
    case FC::ReportSlaveId:
    case FC::WakeUp:
        return 4;
    default:
        return -1;
    }
}
}  // namespace

void RequestFramer::feed(const QByteArray& bytes) { buffer_.append(bytes); }

std::vector<QByteArray> RequestFramer::take()
{
    std::vector<QByteArray> frames;
    for (;;) {
        const int length = frameLength(buffer_);
        if (length <= 0 || buffer_.size() < length)
            break;
        frames.push_back(buffer_.left(length));
        buffer_.remove(0, length);
    }
    return frames;
}

QByteArray RequestFramer::flush()
{
    QByteArray rest = buffer_;
    buffer_.clear();
    return rest;
}

}  // namespace sim
