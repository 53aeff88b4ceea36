// Arbitrary bytes as "mboptions.inf": the presets are parsed without a crash, never more than
// twenty, and every preset kept lies within what the communication options can show.

#include "sensorwindow/ModbusOptions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ModbusOptions::Presets presets = ModbusOptions::ParsePresets(content);
    if (presets.options.size() > static_cast<std::size_t>(ModbusOptions::MaxPresets) || presets.problems.size() > 1)
        __builtin_trap();
    for (const FactoryOption& o : presets.options) {
        if (o.Retries < ModbusOptions::MinRetries || o.Retries > ModbusOptions::MaxRetries ||
            o.Timeout < ModbusOptions::MinTimeout || o.Timeout > ModbusOptions::MaxTimeoutX10 || o.MaxSensor < 1 ||
            o.MaxSensor > 255)
            __builtin_trap();
    }
    return 0;
}
