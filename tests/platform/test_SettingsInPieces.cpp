// Another program that writes the settings file in pieces, pausing between them longer than a save
// waits: it cuts the file, writes a third of its text, and the rest 1.5 to 5 s later, on the
// descriptor it holds all along or (as ": > f; cat third >> f; sleep; cat rest >> f") through opens
// of its own. On a file the program takes a read lease on and on one where the system grants none
// (a network share), after a save of the program's or after another program put a file of its own
// in place, and with the file's time stamps set 2 s in the past after each piece (a file server
// whose clock is behind this computer's). The program saves 50 ms after the cut, halfway through the
// pause and once the writer is done; or File > Exit comes 0.3 s into the write. Ten runs of each,
// on the virtual clock (the waits are the program's own: the clock seam moves them on).
//
// Every line the writer wrote stays, in its own section; no section stands twice; every change of
// the program's is in the file at the end, having been told held while the writer was at work; the
// end shows what it waits for and saves once the writer is done.

#include "platform/AppSettings.h"
#include "platform/IniText.h"

#include "FileBytes.h"
#include "SettingsEditors.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

using platformtest::editorsText;
using platformtest::entries;
using platformtest::kUsersFile;
using platformtest::linesMissing;
using platformtest::linesTwice;
using platformtest::stillWriting;
using platformtest::toldText;
using testsupport::contents;
using testsupport::put;

enum class Writer { SameDescriptor, NewOpens };

const char* nameOf(Writer w) { return w == Writer::SameDescriptor ? "on its descriptor" : "through opens of its own"; }

// The other program: cuts the file, then writes its pieces, each on the descriptor it holds or
// appended through an open of its own; Backdated: each piece leaves the file's times 2 s before
// this computer's clock.
class PieceWriter {
public:
    PieceWriter(const QString& file, Writer writer, bool backdated)
        : name_(QFile::encodeName(file)), writer_(writer), backdated_(backdated)
    {
        descriptor_ = ::open(name_.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        EXPECT_GE(descriptor_, 0);
        backdate(descriptor_);
        if (writer_ == Writer::NewOpens)
            close();
    }
    ~PieceWriter() { close(); }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    void write(const QByteArray& piece)
    {
        const int descriptor =
            writer_ == Writer::SameDescriptor ? descriptor_ : ::open(name_.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        EXPECT_EQ(::write(descriptor, piece.constData(), std::size_t(piece.size())), piece.size());
        backdate(descriptor);
        if (writer_ == Writer::NewOpens)
            ::close(descriptor);
    }
    void close()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    void backdate(int descriptor) const
    {
        if (!backdated_ || descriptor < 0)
            return;
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        now.tv_sec -= 2;
        const timespec times[2] = {now, now};
        EXPECT_EQ(::futimens(descriptor, times), 0);
    }

    QByteArray name_;
    Writer writer_;
    bool backdated_;
    int descriptor_ = -1;
};

// The writer's settings that the file does not hold in their own sections as the writer wrote
// them ("Section/Key=value"): a key moved under another section, or lost.
QStringList keysOutOfPlace(const QByteArray& written, const QString& file)
{
    const platform::IniContent wanted = platform::ReadIniText(written);
    const platform::IniContent now = platform::ReadIniText(contents(file));
    QStringList wrong;
    for (auto it = wanted.values.cbegin(); it != wanted.values.cend(); ++it) {
        if (it.key() == QLatin1String("Options/Autoscan"))
            continue;  // the program's own change
        const QVariant* there = now.find(it.key());
        if (!there || there->toString() != it.value().toString())
            wrong << it.key() + QLatin1Char('=') + it.value().toString();
    }
    return wrong;
}

// Whether the system grants a read lease on File.
bool leaseGranted(const QString& file)
{
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    const bool granted = descriptor >= 0 && ::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    return granted;
}

struct Case {
    bool leased;
    Writer writer;
    bool backdated;
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const bool leased : {true, false})
        for (const Writer w : {Writer::SameDescriptor, Writer::NewOpens})
            out.push_back({leased, w, false});
    // A file server's clock 2 s behind: only where the system grants no lease (a share).
    for (const Writer w : {Writer::SameDescriptor, Writer::NewOpens})
        out.push_back({false, w, true});
    return out;
}

// The pause of run N (1 to 10) between the writer's first third and the rest: 1.5 to 5 s.
qint64 pauseOf(int run) { return 1500 + (run - 1) * 3500 / 9; }

}  // namespace

TEST(SettingsInPieces, EachWriterTenTimesLosesNoLineSplitsNoSectionAndTheChangesAreHeldUntilItIsDone)
{
    for (const Case& setup : cases()) {
        SCOPED_TRACE(testing::Message() << (setup.leased ? "leased, " : "no lease, ") << nameOf(setup.writer)
                                        << (setup.backdated ? ", its times 2 s in the past" : ""));
        testsupport::SimEnv env;
        std::optional<platformtest::LeasesRefused> refused;
        if (!setup.leased)
            refused.emplace();
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(put(file, kUsersFile));
        // The system grants the lease; the case without one refuses it as a share does.
        ASSERT_TRUE(leaseGranted(file));
        ASSERT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")), QStringLiteral("Acme"));
        bool autoscan = false;
        for (int run = 1; run <= 10; ++run) {
            SCOPED_TRACE(testing::Message() << "run " << run << ", pause " << pauseOf(run) << " ms");
            env.prompts.shown.clear();
            // Every other run, another program put a file of its own in place just before.
            if (run % 2 == 0) {
                const QString fresh = file + QStringLiteral(".fresh");
                ASSERT_TRUE(put(fresh, contents(file)));
                ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()), 0);
            }
            const QByteArray text = editorsText(10 + run, "run " + QByteArray::number(run));
            const qsizetype third = text.size() / 3;
            const qint64 cut = env.clock.ms();
            const qint64 pause = pauseOf(run);
            PieceWriter writer(file, setup.writer, setup.backdated);
            env.clock.at(cut + 20, [&] { writer.write(text.left(third)); });
            env.clock.at(cut + 20 + pause, [&] {
                writer.write(text.mid(third));
                writer.close();
            });
            // The main window looks at the settings file once a second.
            for (qint64 at = cut + 1000; at <= cut + 20 + pause + 6000; at += 1000)
                env.clock.at(at, [] { AppSettings::Look(); });

            env.clock.advanceMs(50);
            autoscan = !autoscan;
            EXPECT_FALSE(AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), autoscan));
            EXPECT_EQ(contents(file), text.left(third)) << "the save wrote between the writer's pieces";
            env.clock.advanceMs(cut + pause / 2 - env.clock.ms());
            EXPECT_FALSE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Top"), QString::number(run)));
            EXPECT_EQ(contents(file), text.left(third)) << "the save wrote between the writer's pieces";
            // The writer is done; its file settles for the program's looks, and the next save takes
            // it with the changes held.
            env.clock.advanceMs(cut + 20 + pause + 7000 - env.clock.ms());
            EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QString::number(run)));

            const QByteArray saved = contents(file);
            EXPECT_EQ(linesMissing(text, file), QList<QByteArray>());
            EXPECT_EQ(keysOutOfPlace(text, file), QStringList());
            EXPECT_EQ(linesTwice(saved), QList<QByteArray>()) << saved.toStdString();
            const platform::IniContent read = platform::ReadIniText(saved);
            for (const auto& [key, value] : {std::pair{QStringLiteral("Options/Autoscan"), AppSettings::BoolText(autoscan)},
                                             std::pair{QStringLiteral("Main/Top"), QString::number(run)},
                                             std::pair{QStringLiteral("Main/Left"), QString::number(run)}}) {
                const QVariant* stored = read.find(key);
                EXPECT_EQ(stored ? stored->toString() : QString(), value) << key.toStdString();
            }
            // Held and told once, while the writer was at work.
            EXPECT_EQ(env.prompts.texts(), QStringList{toldText(file, stillWriting())});
            EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
        }
    }
}

// File > Exit 0.3 s into such a write: the end waits for the writer and for its file to settle,
// showing what it waits for and for how long at most, and saves the changes held with every line
// the writer wrote; the wait can be ended, and then one box says what the program ends without.
TEST(SettingsInPieces, ExitDuringTheWriteWaitsShowingWhatForAndSavesOnceTheWriterIsDone)
{
    for (const Case& setup : cases()) {
        for (const int run : {1, 10}) {
            for (const bool endedByTheUser : {false, true}) {
                SCOPED_TRACE(testing::Message() << (setup.leased ? "leased, " : "no lease, ") << nameOf(setup.writer)
                                                << (setup.backdated ? ", its times 2 s in the past" : "") << ", pause "
                                                << pauseOf(run) << " ms" << (endedByTheUser ? ", the wait ended" : ""));
                testsupport::SimEnv env;
                std::optional<platformtest::LeasesRefused> refused;
                if (!setup.leased)
                    refused.emplace();
                const QString file = env.places->settingsFile();
                ASSERT_TRUE(put(file, kUsersFile));
                ASSERT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")),
                          QStringLiteral("Acme"));
                const QByteArray text = editorsText(12, "the writer");
                const qsizetype third = text.size() / 3;
                const qint64 cut = env.clock.ms();
                const qint64 pause = pauseOf(run);
                PieceWriter writer(file, setup.writer, setup.backdated);
                env.clock.at(cut + 20, [&] { writer.write(text.left(third)); });
                env.clock.at(cut + 20 + pause, [&] {
                    writer.write(text.mid(third));
                    writer.close();
                });
                env.clock.advanceMs(50);
                EXPECT_FALSE(AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), true));
                ASSERT_EQ(env.prompts.texts(), QStringList{toldText(file, stillWriting())});

                env.clock.advanceMs(cut + 300 - env.clock.ms());
                AppSettings::BeginEnd();
                // The main window saves its place as it closes: held without a box.
                EXPECT_FALSE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("10")));
                EXPECT_EQ(env.prompts.shown.size(), 1u);
                QStringList signs;
                std::vector<qint64> shownAt;
                const qint64 end = env.clock.ms();
                const bool saved = AppSettings::SaveAtEnd([&](const QString& sign) {
                    signs << sign;
                    shownAt.push_back(env.clock.ms());
                    return !(endedByTheUser && signs.size() == 3);
                });
                // The sign comes at once, and comes again while the end waits, each time naming the
                // file and the longest wait left.
                ASSERT_FALSE(signs.isEmpty());
                EXPECT_LE(shownAt.front() - end, 1000);
                for (std::size_t i = 1; i < shownAt.size(); ++i)
                    EXPECT_LE(shownAt[i] - shownAt[i - 1], 1000);
                EXPECT_EQ(signs.front(), AppSettings::EndWaitText(file, 12000 - (shownAt.front() - end)));
                EXPECT_TRUE(signs.front().contains(file));
                EXPECT_LE(env.clock.ms() - end, 12000 + 1000);
                if (endedByTheUser) {
                    EXPECT_FALSE(saved);
                    EXPECT_EQ(signs.size(), 3);
                    ASSERT_EQ(env.prompts.shown.size(), 2u);
                    EXPECT_TRUE(env.prompts.texts().at(1).endsWith(
                        QStringLiteral("Quorvex ends without the settings changed since it last saved them.")));
                    env.clock.advanceMs(cut + 20 + pause + 1 - env.clock.ms());
                    EXPECT_EQ(contents(file), text);
                    continue;
                }
                EXPECT_TRUE(saved);
                EXPECT_GE(env.clock.ms(), cut + 20 + pause + 6000) << "saved before the writer's file settled";
                EXPECT_EQ(env.prompts.shown.size(), 1u);
                const QByteArray written = contents(file);
                EXPECT_EQ(linesMissing(text, file), QList<QByteArray>());
                EXPECT_EQ(keysOutOfPlace(text, file), QStringList());
                EXPECT_EQ(linesTwice(written), QList<QByteArray>()) << written.toStdString();
                const platform::IniContent read = platform::ReadIniText(written);
                ASSERT_NE(read.find(QStringLiteral("Options/Autoscan")), nullptr);
                EXPECT_EQ(read.find(QStringLiteral("Options/Autoscan"))->toString(), QStringLiteral("True"));
                ASSERT_NE(read.find(QStringLiteral("Main/Left")), nullptr);
                EXPECT_EQ(read.find(QStringLiteral("Main/Left"))->toString(), QStringLiteral("10"));
            }
        }
    }
}
