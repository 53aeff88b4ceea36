// The barometric compensation window: prefilled choices, the checks before a run, several files
// with a declined overwrite, the offer to open a single result, and the way back after a
// barometric file that cannot be read.

#include "DataFilesFixture.h"
#include "FileSizeLimit.h"
#include "FullFolder.h"
#include "LayoutChecks.h"

#include "ModelCodes.h"
#include "datafiles/frmBaroUtility.h"
#include "platform/AppSettings.h"
#include "shell/Services.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace datafilestest;

namespace {

class RecordingDataWindow : public services::DataWindow {
public:
    QStringList displayed;
    bool Display(const QString& fileName) override
    {
        displayed << fileName;
        return true;
    }
};

class BaroWindow : public DataFilesTest {
protected:
    RecordingDataWindow data;
    QString baroPath;

    BaroWindow()
    {
        services::setDataWindow(&data);
        baroPath = dataFile(ModelCode::KP44, QStringLiteral("Baro.tvd"), ramp(10, {2000, 3000}));
    }
    ~BaroWindow() override { services::setDataWindow(nullptr); }

    QString sensorFile(const QString& name) { return dataFile(ModelCode::KP40, name, ramp(10, {1500, 2000})); }
};

TEST_F(BaroWindow, OpensWithTheLastUploadAndTheLastBarometricFile)
{
    const QString upload = sensorFile(QStringLiteral("Upload.tvd"));
    AppSettings::SaveText(QStringLiteral("Upload"), QStringLiteral("LastUpload"), upload);
    AppSettings::SaveText(QStringLiteral("BaroConversion"), QStringLiteral("BaroFile"), baroPath);
    frmBaroUtility w;
    EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("txtFiles"))->text(), QStringLiteral("Upload.tvd"));
    EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("txtBaro"))->text(), QStringLiteral("Baro.tvd"));
    EXPECT_EQ(w.SensorFiles(), QStringList{upload});
}

TEST_F(BaroWindow, FileBoxesLookReadOnlyAndTheRunShowsWholeFileNames)
{
    const QString file = sensorFile(QStringLiteral("Well at the north gate.tvd"));
    df::writeFile(path(QStringLiteral("Well at the north gate.tvb")), "old");
    frmBaroUtility w;
    w.show();
    w.SetSensorFiles({file});
    w.SetBaroFile(baroPath);
    // The boxes do not take typing and do not look as if they did: an editable box's colour is
    // not theirs.
    const QLineEdit editable;
    for (const char* name : {"txtFiles", "txtBaro"}) {
        auto* box = w.findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isReadOnly()) << name;
        EXPECT_NE(box->palette().color(QPalette::Base), editable.palette().color(QPalette::Base)) << name;
        EXPECT_EQ(box->palette().color(QPalette::Base), w.palette().color(QPalette::Window)) << name;
    }
    // Mid-run (at the question about the old output) the panel names the file: its whole path,
    // or where the window is narrower, its start and its whole file name.
    QStringList clipped;
    QString shownFile;
    env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown&) {
        shownFile = w.findChild<QLabel*>(QStringLiteral("lblFile"))->text();
        clipped = testsupport::clippedTexts(&w);
    };
    env.prompts.answer(platform::Answer::Yes);
    env.prompts.answer(platform::Answer::No);
    w.cmdOK_Click();
    EXPECT_TRUE(shownFile == file || (shownFile.endsWith(QStringLiteral("/Well at the north gate.tvd")) &&
                                      shownFile.contains(QChar(0x2026))))
        << shownFile.toStdString();
    EXPECT_EQ(clipped, QStringList());
}

TEST_F(BaroWindow, ChecksBeforeARunSaveNothing)
{
    frmBaroUtility w;
    w.SetSensorFiles({});
    w.cmdOK_Click();
    w.SetSensorFiles({sensorFile(QStringLiteral("A.tvd"))});
    w.SetBaroFile(QString());
    w.cmdOK_Click();
    w.SetBaroFile(path(QStringLiteral("Gone.tvd")));
    w.cmdOK_Click();
    w.SetBaroFile(baroPath);
    w.SetSensorFiles({path(QStringLiteral("Missing.dat"))});
    w.cmdOK_Click();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Select one or more files to convert."),
                                    QStringLiteral("Select Barometric data file to use in conversion."),
                                    QStringLiteral("Barometric data file not found:\r\nGone.tvd"),
                                    QStringLiteral("Source file not found:\r\nMissing.tvd")}));
    // Only the last check came after the barometric file was accepted and saved.
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("BaroConversion"), QStringLiteral("BaroFile")), baroPath);
    EXPECT_FALSE(w.Running());
}

TEST_F(BaroWindow, SingleFileConvertedAndOffered)
{
    // A folder with a comma in its name: the list holds paths, not a joined text.
    QDir(env.dir.path()).mkdir(QStringLiteral("North, East"));
    const QString file = sensorFile(QStringLiteral("North, East/Well.tvd"));
    frmBaroUtility w;
    w.SetSensorFiles({file});
    w.SetBaroFile(baroPath);
    env.prompts.answer(platform::Answer::Yes);
    w.cmdOK_Click();
    const QString output = path(QStringLiteral("North, East/Well.tvb"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Open ") + output + QStringLiteral(" for viewing?")});
    EXPECT_EQ(data.displayed, QStringList{output});
    CSensor tvb;
    ASSERT_TRUE(tvb.ReadFile(output));
    EXPECT_EQ(tvb.RecordCount(), 10);
    EXPECT_EQ(env.main.statusText, QStringLiteral("Conversion"));
}

TEST_F(BaroWindow, ThreeFilesWithADeclinedOverwrite)
{
    const QStringList files{sensorFile(QStringLiteral("One.tvd")), sensorFile(QStringLiteral("Two.tvd")),
                            sensorFile(QStringLiteral("Three.tvd"))};
    df::writeFile(path(QStringLiteral("Two.tvb")), "keep");
    frmBaroUtility w;
    w.SetSensorFiles(files);
    w.SetBaroFile(baroPath);
    env.prompts.answer(platform::Answer::No);
    w.cmdOK_Click();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Filename: Two.tvb\r\nAlready Exists, overwrite?"),
                                    QStringLiteral("Move or rename Two.tvb before converting this file."),
                                    QStringLiteral("2 File(s) converted")}));
    EXPECT_EQ(contents(path(QStringLiteral("Two.tvb"))), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("One.tvb"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Three.tvb"))));
}

// A disk that cannot take a writer's first write (16 KiB) is refused before anything is read,
// without the overwrite question; one that fills part-way through the new file's records (600 of
// 36 bytes after its 1280-byte head) is told by the writer. Either way the old file stays.
TEST_F(BaroWindow, AFullDiskKeepsTheOldCompensatedFileAndSaysWhy)
{
    const QString file = dataFile(ModelCode::KP40, QStringLiteral("Well.tvd"), ramp(600, {1500, 2000}, 1));
    const QString output = path(QStringLiteral("Well.tvb"));
    const QByteArray old = QByteArray("tvq+.tvb an earlier conversion ") + QByteArray(200, '\x7f');
    const QString reason = testsupport::FileSizeLimit::reason();
    struct Case {
        qint64 limit;
        QStringList told;
    };
    const Case cases[] = {
        {1024,
         {QStringLiteral("\"Well.tvb\" cannot be saved in the folder \"%1\": %2.\r\nNothing was converted. Make room "
                         "there, or move the data files to a folder that takes new files.")
              .arg(QDir::toNativeSeparators(env.dir.path()), reason)}},
        {20000,
         {QStringLiteral("Filename: Well.tvb\r\nAlready Exists, overwrite?"),
          QStringLiteral("Error writing \"%1\": %2").arg(QDir::toNativeSeparators(output), reason),
          QStringLiteral("No Files converted")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        env.prompts.shown.clear();
        df::writeFile(output, old);
        const QStringList before = QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden);
        frmBaroUtility w;
        w.SetSensorFiles({file});
        w.SetBaroFile(baroPath);
        env.prompts.answer(platform::Answer::Yes);  // replace the old file
        {
            testsupport::FileSizeLimit full(c.limit);
            ASSERT_TRUE(full.active());
            w.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        }
        env.prompts.script.clear();
        EXPECT_EQ(shown(), c.told);
        EXPECT_TRUE(data.displayed.isEmpty());
        EXPECT_EQ(contents(output), old);
        EXPECT_EQ(QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_FALSE(w.Running());
    }
}

// A folder on a full disk, which still takes an empty file, is refused before the conversion
// reads anything: nothing is written, and the check leaves nothing there.
TEST_F(BaroWindow, ASourceOnAFullDiskIsRefusedBeforeAnythingIsRead)
{
    testsupport::FullFolder full(path(QStringLiteral("full")));
    REQUIRE_FULL_FOLDER(full, 0);
    ASSERT_TRUE(full.put(QStringLiteral("Well.tvd"), contents(sensorFile(QStringLiteral("Well.tvd")))));
    ASSERT_EQ(full.freeBytes(), 0);
    frmBaroUtility w;
    w.SetSensorFiles({QDir(full.path()).filePath(QStringLiteral("Well.tvd"))});
    w.SetBaroFile(baroPath);
    w.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("\"Well.tvb\" cannot be saved in the folder \"%1\": %2.\r\nNothing "
                                                  "was converted. Make room there, or move the data files to a folder "
                                                  "that takes new files.")
                                       .arg(full.path(), testsupport::FullFolder::reason())});
    for (const auto& [text, ext] : env.main.statusHistory)
        EXPECT_FALSE(text.startsWith(QStringLiteral("Reading"))) << text.toStdString();
    EXPECT_EQ(full.others(), QStringList{QStringLiteral("Well.tvd")});
    EXPECT_EQ(full.freeBytes(), 0);
    EXPECT_FALSE(w.Running());
}

TEST_F(BaroWindow, RefusedSourceAndGapsAreReported)
{
    // A sensor file of another model is refused by the writer.
    const QString logger = dataFile(ModelCode::KXR, QStringLiteral("Logger.tvd"), ramp(2, {}));
    frmBaroUtility w;
    w.SetSensorFiles({logger});
    w.SetBaroFile(baroPath);
    w.cmdOK_Click();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Data File not from a KP40 sensor!"), QStringLiteral("No Files converted")}));

    // Sensor records a day after the barometric ones: the warning once, after the status text.
    env.prompts.shown.clear();
    std::vector<Rec> late = ramp(3, {1500, 2000});
    for (Rec& r : late)
        r.seconds += 86400;
    frmBaroUtility w2;
    w2.SetSensorFiles({dataFile(ModelCode::KP40, QStringLiteral("Late.tvd"), late)});
    w2.SetBaroFile(baroPath);
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answer(platform::Answer::No);
    w2.cmdOK_Click();
    ASSERT_EQ(shown().size(), 2) << shown().join(u'|').toStdString();
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Couldn't find a barometric record within 60 minutes")));
    EXPECT_TRUE(shown()[1].startsWith(QStringLiteral("Open "))) << shown()[1].toStdString();
    EXPECT_TRUE(data.displayed.isEmpty());
}

TEST_F(BaroWindow, UnreadableBarometricFileReturnsToTheChoices)
{
    const QString bad = df::writeFile(path(QStringLiteral("Bad.tvd")), "not a data file");
    frmBaroUtility w;
    w.SetSensorFiles({sensorFile(QStringLiteral("A.tvd"))});
    w.SetBaroFile(bad);
    w.cmdOK_Click();
    EXPECT_FALSE(shown().isEmpty());
    EXPECT_FALSE(w.Running());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("A.tvb"))));
}

TEST_F(BaroWindow, ARunThatStopsPartWayLeavesNoProgressTextBehind)
{
    const QString bad = df::writeFile(path(QStringLiteral("Bad.tvd")), "not a data file");
    const QString logger = dataFile(ModelCode::KXR, QStringLiteral("Logger.tvd"), ramp(2, {}));
    struct Case {
        const char* what;
        QString baro;
        bool cancel;  // Cancel on the progress panel as the first file is taken
    };
    for (const Case& c : {Case{"unreadable barometric file", bad, false},
                          Case{"barometric file of another model", logger, false},
                          Case{"cancelled", baroPath, true}}) {
        SCOPED_TRACE(c.what);
        env.main.StatusBar(QStringLiteral("Data File Read"), QStringLiteral("took 3 ms."));
        frmBaroUtility w;
        w.SetSensorFiles({sensorFile(QStringLiteral("A.tvd")), sensorFile(QStringLiteral("B.tvd"))});
        w.SetBaroFile(c.baro);
        if (c.cancel)
            QTimer::singleShot(0, &w, [&w] { w.findChild<QPushButton*>(QStringLiteral("cmdCancel1"))->click(); });
        w.cmdOK_Click();
        EXPECT_EQ(env.main.statusText, QString());
        EXPECT_EQ(env.main.statusExt, QString());
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("B.tvb"))));
    }
}

}  // namespace
