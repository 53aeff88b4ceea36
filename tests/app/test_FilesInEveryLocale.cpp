// The files the program writes come out byte for byte the same whatever the desktop's locale:
// under C, de_DE and fr_FR for the C library (which QApplication sets from the environment and
// libraries format numbers with) and for Qt's default locale alike. The workbook, whose library
// formats through the C library, is checked through the File Display's export.

#include "Locales.h"

#include "graph/ui/GraphImage.h"
#include "platform/IniText.h"
#include "radio/MapTree.h"
#include "radio/SwitchSchedule.h"
#include "sessions/DataFileWriter.h"
#include "sessions/PhaseTable.h"
#include "sessions/SessionProfileFile.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds the same set of files several times from fixed inputs and compares the bytes. Each entry
// pairs a label for failure messages with a function that composes one file in memory, so nothing
// is written to disk. The test calls every function once before it changes a locale, keeps the
// results as the reference, then calls them again under each locale. The comparison goes by index,
// so the list must keep its order between calls.
struct Writer {
    const char* file;
    std::function<QByteArray()> bytes;
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all = {
        {"settings file",
         [] {
             // A fraction and a number above a thousand show both locale effects: a decimal comma
             // would give 0,35, and digit grouping would split 1234567.25. That value is exact in
             // a float, so rounding plays no part.
             return platform::IniText({{QStringLiteral("Graph/Ratio"), 0.35},
                                       {QStringLiteral("Graph/Scale"), 1234567.25f},
                                       {QStringLiteral("Main/Place"), QRect(-12, 40, 1024, 768)},
                                       {QStringLiteral("Main/Size"), QSize(800, 600)},
                                       {QStringLiteral("Defaults/CompanyName"), QStringLiteral("Smith, Jones & Co")}});
         }},
        {"session profile",
         [] {
             SessionProfileData data;
             // The time is fixed, not the current one, because the bytes are composed anew for
             // every locale and must match.
             SessionProfileFile::SetHeader(data, QStringLiteral("Pier 7"), 1, true,
                                           QDateTime(QDate(2028, 2, 29), QTime(23, 59, 58)));
             SessionProfileFile::PhasesFromSessionTable(PhaseTable(), data);
             return SessionProfileFile::Compose(data);
         }},
        {"data file head",
         [] {
             DataFileWriter::HeadFields f;
             f.model = QStringLiteral("KP44");
             f.description = QStringLiteral("Well 7");
             f.serial = 1234567;
             f.session = QStringLiteral("Lake Erie");
             f.records = 1048576;
             f.mask = 0x3F;
             f.address = 9;
             f.firmware = QStringLiteral(" 1. 5");
             f.version = DataFileWriter::ProgramVersion();
             // A head that cannot be composed becomes an empty array, which the test's check for
             // emptiness then reports.
             return DataFileWriter::ComposeHead(f).value_or(QByteArray());
         }},
        {"switch schedule",
         [] {
             Schedule::Store store;
             // Times are minutes after midnight: 7 * 60 + 5 is 425, and 23 * 60 + 59 below is
             // 1439, the last minute of a day.
             store.Add(Schedule::MakeEntry(7 * 60 + 5, Schedule::Action::On, Schedule::Action::Off));
             store.Add(Schedule::MakeEntry(23 * 60 + 59, Schedule::Action::NoChange, Schedule::Action::On));
             return Schedule::ComposeFile(store);
         }},
        {"radio map",
         [] {
             MapTree tree;
             tree.add(MapTree::RadioNode(5, MapTree::KeyOf(1)));
             tree.add(MapTree::SensorNode(120, MapTree::KeyOf(5)));
             return RadioMap::ComposeMapFile(tree);
         }},
        {"graph picture",
         [] {
             QImage image(64, 48, QImage::Format_RGB32);
             image.fill(Qt::white);
             QPainter painter(&image);
             painter.setPen(Qt::blue);
             painter.drawLine(0, 47, 63, 0);
             painter.drawText(4, 20, QStringLiteral("16.39"));
             painter.end();
             // Joining both encodings lets one comparison cover them.
             return graph::EncodeGif(image) + graph::EncodePng(image);
         }},
    };
    return all;
}

TEST(FilesInEveryLocale, EveryWriterWritesTheSameBytes)
{
    std::vector<QByteArray> underC;
    for (const Writer& w : writers())
        underC.push_back(w.bytes());
    for (const char* name : {"de_DE", "fr_FR"}) {
        SCOPED_TRACE(name);
        const std::string full = std::string(name) + ".UTF-8";
        testsupport::CLibraryLocale cLocale(full.c_str());
        // Without the locale the comparison would prove nothing, so the test fails and ends here
        // instead of passing.
        ASSERT_TRUE(cLocale.active()) << "the system does not know the locale " << full;
        testsupport::PinnedLocale pinned{QLocale(QString::fromLatin1(name))};
        for (std::size_t i = 0; i < writers().size(); ++i) {
            SCOPED_TRACE(writers()[i].file);
            // Two empty results would compare equal, so the reference must hold something.
            EXPECT_FALSE(underC[i].isEmpty());
            EXPECT_EQ(writers()[i].bytes(), underC[i]);
        }
    }
}

}  // namespace
