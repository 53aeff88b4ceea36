#pragma once

// The firmware side of an instrument: the reload register, which loads an image written into
// flash (the Modbus way) or starts the serial boot loader (the older instruments' way), and the
// boot loader itself.
//
// The boot loader talks in single letters outside Modbus framing: "P" from the computer asks
// for a page, "p" says ready; 64 image bytes follow, and "r" takes the page (send the next) or
// "f" ends the transfer. Its answers can be scripted: silence, wrong letters, an early end.
//
// As a real one, it numbers nothing on the line: it writes each page it takes at the next place
// of the program memory, counting from the first page after it started (the reload request, or
// a power-up that finds it waiting because the last download did not finish). The only way to
// bring it back to the first page is to start it again: power-cycling the instrument. Bytes that
// come while it waits for "P" are dropped.

#include "Flash.h"
#include "Simulator.h"

#include <QByteArray>

#include <deque>

namespace sim {

class BootLoader : public RawDevice {
public:
    static constexpr int PageBytes = 64;

    explicit BootLoader(Bus& bus) : bus_(bus) {}

    // Answers to each "P" in turn, then "p"; an empty answer is silence.
    std::deque<QByteArray> promptAnswers;
    // Answers to each page in turn, then "r", or "f" to the page that completes imageBytes.
    std::deque<QByteArray> pageAnswers;
    int imageBytes = 8192;
    // From the end of a "P" to "p", and from the end of a page to its answer (the flash write).
    qint64 promptDelayUs = 300;
    qint64 pageDelayUs = 4000;

    // Takes the line (the instrument has left its application), counting pages from the first.
    void start();
    // The instrument is switched off and on: a boot loader that was waiting (the transfer did
    // not finish) starts again from the first page; an instrument running its program goes on
    // running it.
    void powerCycle();
    bool active() const { return active_; }
    // The program memory: imageBytes bytes, 0xFF where no page was written.
    const QByteArray& image() const { return image_; }
    // Pages taken since the instrument was made (all attempts), and the place the next one goes.
    int pages() const { return pages_; }
    int nextPage() const { return next_; }
    int prompts() const { return prompts_; }
    // Bytes that came while no page was expected and were not "P".
    int strayBytes() const { return stray_; }
    bool finished() const { return finished_; }

    std::vector<ReplyPart> receive(const QByteArray& bytes, qint64 nowMs) override;

private:
    Bus& bus_;
    bool active_ = false;
    bool inPage_ = false;
    bool finished_ = false;
    QByteArray page_;
    QByteArray image_;
    int pages_ = 0;
    int next_ = 0;
    int prompts_ = 0;
    int stray_ = 0;
};

// A logging instrument with the firmware reload register. On the Modbus way the image is what
// the flash holds from word 4096 on at the moment of the reload, high byte of each word first.
class FirmwareInstrument : public LoggingInstrument {
public:
    FirmwareInstrument(Bus& bus, int address, int model);

    // The reload starts the boot loader instead of loading from flash.
    bool bootOnReload = false;
    BootLoader boot;
    // The size of the image the instrument loads from flash.
    int imageBytes = 8192;

    int reloads = 0;
    // The flash image at each reload on the Modbus way.
    std::vector<QByteArray> loadedImages;
    // The image in flash now.
    QByteArray flashImage() const;

    std::uint8_t write(int start, const std::vector<std::uint16_t>& values) override;

private:
    Bus& bus_;
};

// Adds a FirmwareInstrument with the model's profile to the bus.
FirmwareInstrument& addFirmwareInstrument(Bus& bus, int address, int model, const ProfileOptions& options = {});

// The instrument quorvex-sim serves at Address: one that logs takes a firmware download the
// way its model and firmware version do (through the boot loader, or over Modbus into flash,
// with the image size of that model), the others as makeInstrument makes them.
std::unique_ptr<ModelInstrument> makeServedInstrument(Bus& bus, int address, int model,
                                                      const ProfileOptions& options = {});

}  // namespace sim
