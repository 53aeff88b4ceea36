#pragma once

// An instrument with the firmware reload register and boot loader, HEX files of known images,
// and a view that records the progress bar.

#include "HexFiles.h"
#include "SettingsFixture.h"

#include "settings/FirmwareDownload.h"

#include "Firmware.h"

#include <QFile>

namespace firmwaretest {

// An image of Size bytes whose every byte tells its place (its HEX file: HexFiles.h).
inline QByteArray pattern(int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return image;
}

class RecordingView : public Special::DownloadView {
public:
    std::vector<double> progress;  // every value shown
    std::vector<bool> visible;
    int stops = 0;
    bool direct = true;
    void ShowProgress(bool show, double value) override
    {
        visible.push_back(show);
        if (show)
            progress.push_back(value);
    }
    void StopLiveReadings() override { ++stops; }
    bool DirectLine() const override { return direct; }
};

class FirmwareTest : public settingstest::SettingsTest {
protected:
    static constexpr int kAddress = 7;
    RecordingView view;

    FirmwareTest()
    {
        Special::setDownloadView(&view);
        Special::ForgetWaiting();
    }
    ~FirmwareTest() override
    {
        Special::setDownloadView(nullptr);
        Special::ForgetWaiting();
    }

    // An instrument of Model and Firmware, read as the Sensor window reads it.
    sim::FirmwareInstrument& instrument(sim::Bus& bus, int model, int firmware, int imageBytes)
    {
        sim::ProfileOptions options;
        options.firmware = firmware;
        sim::FirmwareInstrument& inst = sim::addFirmwareInstrument(bus, kAddress, model, options);
        inst.state.firmware = static_cast<std::uint16_t>(firmware);
        inst.imageBytes = imageBytes;
        inst.boot.imageBytes = imageBytes;
        return inst;
    }

    QString placeFile(const QString& name, const QByteArray& text)
    {
        const QString path = env.dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
};

}  // namespace firmwaretest
