#include "Firmware.h"

#include "Profiles.h"

#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

#include <algorithm>

namespace sim {

namespace RM = RegisterMap;

namespace {

// How an instrument takes new firmware, by model and firmware version (the high byte the major
// revision): the older ones through the boot loader, the newer over Modbus; 8, 16 or 32 KB.
struct FirmwareWay {
    bool bootLoader;
    int imageBytes;
};
FirmwareWay firmwareWay(int model, int version)
{
    using namespace SensorModel;
    const int kb = 1024;
    const bool modbusFamily = model == KP40 || model == Pelagix || model == KC44 || model == KXR || model == ZKXR ||
                              model == Halcyne || model == Orvalle || model == MVQE || model == KP44;
    if (Firmware::Generation(version) == 2)
        return {!modbusFamily, 32 * kb};
    if (model == KP40 || model == Pelagix || model == KC44)
        return Firmware::Generation(version) == 0 ? FirmwareWay{true, 8 * kb} : FirmwareWay{false, 16 * kb};
    if (model == KXR || model == ZKXR)
        return {Firmware::Generation(version) == 0, 8 * kb};
    if (modbusFamily)
        return {false, 16 * kb};
    return {true, 8 * kb};
}

}  // namespace

void BootLoader::start()
{
    active_ = true;
    inPage_ = false;
    finished_ = false;
    next_ = 0;
    page_.clear();
    bus_.setRawDevice(this);
}

void BootLoader::powerCycle()
{
    if (active_)
        start();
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
        if (image_.size() != imageBytes)
            image_ = QByteArray(imageBytes, '\xFF');
        const qsizetype at = qsizetype(next_) * PageBytes;
        if (at < image_.size())
            image_.replace(at, std::min<qsizetype>(PageBytes, image_.size() - at), page_.left(image_.size() - at));
        ++next_;
        ++pages_;
        inPage_ = false;
        QByteArray answer = qsizetype(next_) * PageBytes >= imageBytes ? QByteArray("f") : QByteArray("r");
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

std::unique_ptr<ModelInstrument> makeServedInstrument(Bus& bus, int address, int model)
{
    if (!RM::Model(model).sessions)
        return makeInstrument(address, model);
    auto made = std::make_unique<FirmwareInstrument>(bus, address, model);
    applyProfile(*made, {});
    const FirmwareWay way = firmwareWay(model, static_cast<qint16>(made->state.firmware));
    made->bootOnReload = way.bootLoader;
    made->imageBytes = way.imageBytes;
    made->boot.imageBytes = made->imageBytes;
    return made;
}

FirmwareInstrument& addFirmwareInstrument(Bus& bus, int address, int model, const ProfileOptions& options)
{
    auto made = std::make_unique<FirmwareInstrument>(bus, address, model);
    applyProfile(*made, options);
    return static_cast<FirmwareInstrument&>(bus.add(std::move(made)));
}

}  // namespace sim
