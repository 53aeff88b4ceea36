/*
 * Plays the instrument's side of a firmware download. An empty write to the reload register is
 * counted, then either starts the boot loader or keeps a copy of the image in flash, as
 * bootOnReload says. The boot loader takes over the bus's raw line, alternates between waiting for
 * a prompt and collecting a page, and gives the line back after answering "f".
 * makeServedInstrument derives the way and the image size from the model and the firmware version,
 * so it applies the profile first and sets the same size on the instrument and on its boot loader.
 */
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
    const int kb = 1024;
    const int generation = Firmware::Generation(version);
    const std::optional<Model> known = Models::Of(model);
    bool bootLoader = true;
    // A model code that Models::Of does not know is handled as one that never loads over Modbus.
    switch (known ? Models::Info(*known).modbusLoad : Models::ModbusLoad::Never) {
    case Models::ModbusLoad::Never:
        bootLoader = true;
        break;
    case Models::ModbusLoad::FromGeneration1:
        bootLoader = generation == 0;
        break;
    case Models::ModbusLoad::Always:
        bootLoader = false;
        break;
    }
    // Generation 2 settles the size before the model is looked at, so it holds for unknown models
    // too.
    if (generation == 2)
        return {bootLoader, 32 * kb};
    if (!known)
        return {bootLoader, 8 * kb};
    const Models::ModelInfo& info = Models::Info(*known);
    return {bootLoader, (generation == 1 ? info.flashKBGeneration1 : info.flashKBGeneration0) * kb};
}

}  // namespace

// Only the place in the program memory goes back to the start: the image and the counters keep
// what earlier attempts left, and new pages overwrite the old from byte 0.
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

// Works byte by byte with its state in members, so a page may arrive split over several calls or
// together with the next prompt.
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
            // Silence leaves the loader waiting for another "P"; any other scripted answer, even a
            // wrong letter, opens a page.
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
        // Page 3 goes to byte 192. A last page that overhangs is cut to the room left, and a page
        // wholly past the end is counted but not stored.
        if (at < image_.size())
            image_.replace(at, std::min<qsizetype>(PageBytes, image_.size() - at), page_.left(image_.size() - at));
        ++next_;
        ++pages_;
        inPage_ = false;
        // The count already includes this page: with 8192 bytes the 128th page gives "f". A
        // scripted answer replaces the letter after the page is stored.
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

// The word count is rounded up and the result cut, so an odd size still ends on the right byte.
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

std::unique_ptr<ModelInstrument> makeServedInstrument(Bus& bus, int address, int model, const ProfileOptions& options)
{
    if (!Models::LogsSessions(model))
        return makeInstrument(address, model, options);
    auto made = std::make_unique<FirmwareInstrument>(bus, address, model);
    applyProfile(*made, options);
    const FirmwareWay way = firmwareWay(model, static_cast<qint16>(made->state.firmware));
    made->bootOnReload = way.bootLoader;
    made->imageBytes = way.imageBytes;
    // The loader has its own size, which decides the page that gets "f", so the two have to agree.
    made->boot.imageBytes = made->imageBytes;
    return made;
}

// Chooses no way of loading: the instrument keeps the class defaults until the caller sets them.
FirmwareInstrument& addFirmwareInstrument(Bus& bus, int address, int model, const ProfileOptions& options)
{
    auto made = std::make_unique<FirmwareInstrument>(bus, address, model);
    applyProfile(*made, options);
    return static_cast<FirmwareInstrument&>(bus.add(std::move(made)));
}

}  // namespace sim
