// Arbitrary bytes as a radio modem's reply to its channel query: the reader takes the number
// at its start (blanks and line ends before it skipped) or nothing, and never reads past the
// reply.

#include "radio/RadioSettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<int> channel = RadioChannel::LeadingChannel(reply);

    qsizetype i = 0;
    while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t' || reply[i] == '\r' || reply[i] == '\n'))
        ++i;
    const bool digit = i < reply.size() && reply[i] >= '0' && reply[i] <= '9';
    if (channel.has_value() != digit)
        __builtin_trap();
    if (!channel)
        return 0;
    // The number is the run of digits there, leading zeros aside read no further than six.
    while (i + 1 < reply.size() && reply[i] == '0' && reply[i + 1] >= '0' && reply[i + 1] <= '9')
        ++i;
    qsizetype end = i;
    while (end < reply.size() && reply[end] >= '0' && reply[end] <= '9' && end - i < 6)
        ++end;
    bool ok = false;
    const int expected = reply.mid(i, end - i).toInt(&ok);
    if (!ok || *channel != expected)
        __builtin_trap();
    return 0;
}
