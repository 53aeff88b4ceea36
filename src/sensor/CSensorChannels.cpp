// CSensor: channel configuration: the channel tables of both layouts, the channel map and the
// record size.

#include "sensor/CSensor.h"

#include <algorithm>

namespace {
// The channel type whose records carry two words.
constexpr qint32 kConductivity = 6;
}  // namespace

StatusCode CSensor::QueryChannelInfoBlock()
{
    // Reading and decoding the channel tables is not built yet: the channels keep what the
    // header or the old layout's fixed values gave them.
    return stsOK;
}

void CSensor::BuildChannelMap()
{
    channelsUsedCount_ = 0;
    recordSize_ = 2;  // the two time words
    channelEnabled_.fill(false);
    const int count = std::min<int>(channelCount_, MaxChannels);
    const auto mask = static_cast<quint32>(channelsUsedMask_);
    for (int i = 0; i < count; ++i) {
        const bool enabled = i < 32 && ((mask >> i) & 1u);
        channelEnabled_[static_cast<std::size_t>(i)] = enabled;
        if (!enabled)
            continue;
        channelMap_[static_cast<std::size_t>(channelsUsedCount_)] = i;
        ++channelsUsedCount_;
        ++recordSize_;
        if (channelCode_[static_cast<std::size_t>(i)] == kConductivity)
            ++recordSize_;
    }
}

void CSensor::SetAllChannelsUsed(int Count)
{
    Count = std::clamp(Count, 0, MaxChannels);
    channelEnabled_.fill(false);
    for (int i = 0; i < Count; ++i) {
        channelEnabled_[static_cast<std::size_t>(i)] = true;
        channelMap_[static_cast<std::size_t>(i)] = i;
    }
    channelsUsedCount_ = static_cast<qint16>(Count);
    recordSize_ = static_cast<qint16>(Count + 2);
}

bool CSensor::ChannelEnabled(int Channel) const
{
    return Channel >= 0 && Channel < MaxChannels && channelEnabled_[static_cast<std::size_t>(Channel)];
}

qint32 CSensor::ChannelMap(int Position) const
{
    return Position >= 0 && Position < MaxChannels ? channelMap_[static_cast<std::size_t>(Position)] : 0;
}

qint32 CSensor::ChannelCode(int Channel) const
{
    return Channel >= 0 && Channel < MaxChannels ? channelCode_[static_cast<std::size_t>(Channel)] : 0;
}
