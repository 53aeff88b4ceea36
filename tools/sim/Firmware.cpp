#include "Firmware.h"

#include "Profiles.h"

#include "sensor/RegisterMap.h"

namespace sim {

namespace RM = RegisterMap;

void BootLoader::start()
{
    active_ = true;
    inPage_ = false;
    finished_ = false;
    page_.clear();
    bus_.setRawDevice(this);
}

std::vector<ReplyPart> BootLoader::receive(const QByteArray& bytes, qint64)
{
    std::vector<ReplyPart> out;
    for (const char c : bytes) {
        if (!inPage_) {
            if (c != 'P') {
                ++stray_;
                continue;
            }
            ++prompts_;
            QByteArray answer = "p";
            if (!promptAnswers.empty()) {
                answer = promptAnswers.front();
                promptAnswers.pop_front();
            }
            if (answer.isEmpty())
                continue;
            out.push_back({answer, promptDelayUs});
            inPage_ = true;
            page_.clear();
            continue;
        }
        page_.append(c);
        if (page_.size() < PageBytes)
            continue;
        image_.append(page_);
        ++pages_;
        inPage_ = false;
        QByteArray answer = pages_ * PageBytes >= imageBytes ? QByteArray("f") : QByteArray("r");
        if (!pageAnswers.empty()) {
            answer = pageAnswers.front();
            pageAnswers.pop_front();
        }
        if (!answer.isEmpty())
            out.push_back({answer, pageDelayUs});
        if (answer == "f") {
            // The new program starts: the line speaks Modbus again.
            finished_ = true;
            active_ = false;
            bus_.setRawDevice(nullptr);
            break;
        }
    }
    return out;
}

FirmwareInstrument::FirmwareInstrument(Bus& bus, int address, int model)
    : LoggingInstrument(address, model), boot(bus), bus_(bus)
{
}

QByteArray FirmwareInstrument::flashImage() const
{
    QByteArray image;
    image.reserve(imageBytes);
    for (const std::uint16_t w : flash(RM::FirmwareReload::ImageFlashAddress, (imageBytes + 1) / 2)) {
        image.append(static_cast<char>(w >> 8));
        image.append(static_cast<char>(w & 0xFF));
    }
    image.truncate(imageBytes);
    return image;
}

std::uint8_t FirmwareInstrument::write(int start, const std::vector<std::uint16_t>& values)
{
    if (start != RM::FirmwareReload::Register || !values.empty())
        return LoggingInstrument::write(start, values);
    ++reloads;
    if (bootOnReload)
        boot.start();
    else
        loadedImages.push_back(flashImage());
    return 0;
}

FirmwareInstrument& addFirmwareInstrument(Bus& bus, int address, int model, const ProfileOptions& options)
{
    auto made = std::make_unique<FirmwareInstrument>(bus, address, model);
    applyProfile(*made, options);
    return static_cast<FirmwareInstrument&>(bus.add(std::move(made)));
}

}  // namespace sim
