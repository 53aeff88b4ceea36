// Arbitrary bytes as a firmware HEX file: read without a crash, and a file is either refused
// with one of the reader's messages and no image, or accepted with an image of exactly the asked
// size, some data from the file and its end record.

#include "settings/FirmwareImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const int imageSize : {8192, 32768}) {
        const FirmwareImage::Result r = FirmwareImage::Read(text, imageSize);
        if (r.ok) {
            if (r.image.size() != imageSize || r.dataBytes <= 0 || !r.error.isEmpty() || !text.contains(":00"))
                __builtin_trap();
        } else if (!r.image.isEmpty() || (r.error != QLatin1String(FirmwareImage::kBadData) &&
                                           r.error != QLatin1String(FirmwareImage::kOutOfRange) &&
                                           r.error != QLatin1String(FirmwareImage::kNoEndRecord))) {
            __builtin_trap();
        }
    }
    return 0;
}
