// One instrument, one firmware word: the menus, the settings, the calibration and the firmware
// download all take it for the same version. A word is a signed 16-bit number, so 0x7FFF is the
// newest firmware there is and 0x8001 lies below every version.

#include "FirmwareFixture.h"

#include "calibration/CalPages.h"
#include "settings/DirectUnits.h"
#include "shell/CommandTexts.h"
#include "shell/MenuRules.h"

using namespace firmwaretest;

namespace {

struct WordCase {
    const char* what;
    int model;
    int word;
    // Worked from the version tables: the menus and dialogs offered, the calibration's rows, the
    // image the download prepares and the revision it warns about.
    bool baudAndDirectUnits;
    int directUnitRows;
    QString fifthFieldLabel;  // channel 1's field item 5
    int fieldRows;            // item rows of a field calibration page
    int imageBytes;
    const char* warning;
};

TEST_F(FirmwareTest, EveryPartOfTheProgramReadsAFirmwareWordAlike)
{
    const WordCase cases[] = {
        // Conductivity from 0.4 on: item 5 has no label (the cell constant moved to the advanced
        // block); below, it is CELL2. KC44 from 2.0: 32 KB over Modbus; below 1.0: 8 KB.
        {"KC44, 0x7FFF", SensorModel::KC44, 0x7FFF, true, 2, QString(), 7, 32768,
         "Be sure to download only firmware revision 2.0 or higher."},
        {"KC44, 0x8001", SensorModel::KC44, 0x8001, false, 2, QStringLiteral("CELL2"), 7, 8192,
         "Be sure to download only firmware revision 0.x."},
        // A logger from 2.0: ten rows a page and direct-read units; below 1.0: the rows its
        // block holds (sixteen items: ten rows at most), no direct units, the 8 KB boot-loader
        // image.
        {"KXR, 0x7FFF", SensorModel::KXR, 0x7FFF, true, 2, QString(), 10, 32768,
         "Be sure to download only firmware revision 2.0 or higher."},
        {"KXR, 0x8001", SensorModel::KXR, 0x8001, false, 0, QString(), 10, 8192,
         "Be sure to download only firmware revision 0.x."},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.what);
        env.bus.remove(kAddress);
        Special::ForgetWaiting();
        instrument(env.bus, c.model, c.word, c.imageBytes);
        open(kAddress);
        ASSERT_EQ(sensor.FirmwareVersion() & 0xFFFF, c.word);

        // Menus.
        MenuRules::Inputs in;
        in.sensor = MenuRules::SnapshotOf(sensor);
        const MenuRules::MenuState menus = MenuRules::ConfigureMenus(in);
        EXPECT_EQ(menus.visible(QStringLiteral("mnuConfigureBaud")), c.baudAndDirectUnits);
        EXPECT_EQ(menus.visible(QStringLiteral("mnuConfigAdvDirectReadUnits")), c.baudAndDirectUnits);

        // Settings: the direct-read units dialog's rows.
        EXPECT_EQ(DirectUnits::Rows(sensor).size(), c.directUnitRows);

        // Calibration: the labels and the rows of a field page.
        EXPECT_EQ(sensor.FieldCalLabel(1, 5), c.fifthFieldLabel);
        EXPECT_EQ(Calibration::FieldRowCount(c.model, sensor.FirmwareVersion(), sensor.FieldCalItemCount()),
                  c.fieldRows);

        // Download: the warning before it and the image it prepares (the confirmation names its
        // size; Cancel there sends nothing).
        EXPECT_EQ(CommandTexts::FirmwareWarning(sensor.SensorCode(), sensor.FirmwareVersion()),
                  QLatin1String(c.warning));
        env.prompts.shown.clear();
        env.prompts.answerOpen(placeFile(QStringLiteral("new.hex"), hexFile(pattern(8192))));
        env.prompts.answer(platform::Answer::Cancel);
        Special::DownloadFirmware(sensor);
        const QStringList texts = env.prompts.texts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts[0].contains(QStringLiteral("Image size: %1 bytes").arg(c.imageBytes)))
            << texts[0].toStdString();
        open(kAddress);
    }
}

}  // namespace
