// Other programs writing the settings file at their own pace, in real time, while the user changes
// an option 50 ms after they cut it: one that cuts the file and writes its text later on the
// descriptor it holds (after another program put a file of its own in the file's place, or right
// after a save the program held), and one that cuts it and appends its text later through opens of
// its own (": > f; sleep; cat part >> f"). Each ten times, with its text 0.3 s after the cut (the
// save waits for it) and 0.8 s after (the save holds the change and tells it), on a file the
// program takes a read lease on, on a disk that grants none (a network share), and on a file of
// another user (the superuser's, where the tests run as the superuser). Every line the other
// program wrote and every change the user made end up in the file, each section once; no box but
// the one that tells a change held; nothing beside the file.

#include "platform/AppSettings.h"
#include "platform/Clock.h"
#include "platform/IniText.h"

#include "SettingsEditors.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using platformtest::editorsText;
using platformtest::entries;
using platformtest::stillWriting;
using platformtest::kUsersFile;
using platformtest::linesMissing;
using platformtest::linesTwice;
using platformtest::toldText;
using testsupport::contents;
using testsupport::put;
using namespace std::chrono_literals;

enum class Lease { Granted, RefusedAsOnAShare, OtherUsersFile };
enum class Writer { InPlaceAfterARename, InPlaceAfterAHeldSave, NewOpens };

constexpr uid_t kNobody = 65534;

const char* nameOf(Writer w)
{
    return w == Writer::InPlaceAfterARename    ? "in place, after another program's rename"
           : w == Writer::InPlaceAfterAHeldSave ? "in place, right after a held save"
                                                : "through opens of its own";
}

// One cut and the text written after it. The writer signals Cut once the file is empty.
struct Cycle {
    std::chrono::milliseconds later;
    QByteArray text;
};

void writeCycle(const QString& file, Writer writer, const Cycle& cycle, std::promise<void>& cut)
{
    const QByteArray name = QFile::encodeName(file);
    if (writer == Writer::NewOpens) {
        const int truncated = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        EXPECT_GE(truncated, 0);
        ::close(truncated);
        cut.set_value();
        std::this_thread::sleep_for(cycle.later);
        const int appended = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        EXPECT_EQ(::write(appended, cycle.text.constData(), cycle.text.size()), cycle.text.size());
        ::close(appended);
        return;
    }
    platformtest::InPlaceEditor editor(file);
    EXPECT_TRUE(editor.opened());
    cut.set_value();
    std::this_thread::sleep_for(cycle.later);
    EXPECT_TRUE(editor.write(cycle.text));
}

// Another program's own file put in the settings file's place, 0666 as the settings file is here.
void replaceByRename(const QString& file)
{
    const QString fresh = file + QStringLiteral(".fresh");
    ASSERT_TRUE(put(fresh, kUsersFile));
    ASSERT_EQ(::chmod(QFile::encodeName(fresh).constData(), 0666), 0);
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()), 0);
}

// The saves of this thread as by another user than the settings file's (the superuser's): the
// file system sees the user "nobody", who is refused the file's read lease, while the right to
// give a new file the owner of the one it replaces stays, so the file stays the superuser's.
// Whether the thread was switched, with the reason when not.
bool saveAsAnotherUser(std::string* why)
{
    ::setfsuid(kNobody);
    if (::setfsuid(kNobody) != int(kNobody)) {
        *why = "the file system user could not be switched";
        return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (::syscall(SYS_capget, &header, caps) != 0) {
        *why = "the thread's capabilities could not be read";
        return false;
    }
    caps[0].effective = 1u << CAP_CHOWN;
    caps[1].effective = 0;
    if (::syscall(SYS_capset, &header, caps) != 0) {
        *why = "the thread's capabilities could not be set";
        return false;
    }
    return true;
}

// Whether this thread gets a read lease on File (and gives it back).
bool leaseGranted(const QString& file)
{
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    const bool granted = descriptor >= 0 && ::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    return granted;
}

// A thread that runs what it is given, one at a time, with the credentials of the thread that made
// it: a thread inherits those of the thread that starts it, so the other program's threads are
// started here, not by the program's thread (which may save as another user).
class OtherProgram {
public:
    OtherProgram() : thread_([this] { serve(); }) {}
    ~OtherProgram()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    std::future<void> run(std::function<void()> job)
    {
        std::packaged_task<void()> task(std::move(job));
        std::future<void> done = task.get_future();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(task));
        }
        wake_.notify_one();
        return done;
    }

private:
    void serve()
    {
        for (;;) {
            std::packaged_task<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

// Ten runs of Writer on a file of Lease, in real time: the user's change 50 ms after each cut,
// a setting of the run's own once the writer is done and its file has settled (the next save,
// which takes a held change along). The program's side runs in a thread of its own (as another
// user where asked). The settling time is cut to 0.1 s here (it is 6 s): the writers write their
// text in one piece after the cut, and a cut file is never taken however long it waits, so the
// runs show the same with far less waiting in real time.
void tenRuns(Lease lease, Writer writer)
{
    if (lease == Lease::OtherUsersFile && ::geteuid() != 0)
        GTEST_SKIP() << "a file of another user is made here only by the superuser";
    testsupport::SimEnv env;
    platform::SystemClock realTime;
    platform::setClock(&realTime);
    AppSettings::SetSettleMs(100);
    std::optional<platformtest::LeasesRefused> refused;
    if (lease == Lease::RefusedAsOnAShare)
        refused.emplace();
    const QString file = env.places->settingsFile();
    const QString folder = QFileInfo(file).path();
    ASSERT_TRUE(put(file, kUsersFile));
    // Open to the other user, as a shared settings file is.
    for (QString dir = folder; dir.startsWith(env.dir.path()); dir = QFileInfo(dir).path())
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);

    OtherProgram otherProgram;
    std::thread program([&] {
        std::string why;
        if (lease == Lease::OtherUsersFile) {
            ASSERT_TRUE(saveAsAnotherUser(&why)) << why;
        }
        // The lease is what the case says it is.
        EXPECT_EQ(leaseGranted(file), lease != Lease::OtherUsersFile);
        ASSERT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")), QStringLiteral("Acme"));
        bool autoscan = false;
        for (int run = 1; run <= 10; ++run) {
            SCOPED_TRACE(testing::Message() << nameOf(writer) << ", run " << run);
            const auto later = run % 2 ? 300ms : 800ms;
            // Each run's text longer than the last: a file shorter than the program saw it is another case.
            std::vector<Cycle> cycles{{later, editorsText(20 + 5 * run, "run " + QByteArray::number(run))}};
            if (writer == Writer::InPlaceAfterAHeldSave)
                cycles.insert(cycles.begin(), Cycle{800ms, editorsText(10, "the first cut")});
            std::vector<std::promise<void>> cuts(cycles.size());
            std::vector<std::future<void>> cutSeen;
            for (auto& cut : cuts)
                cutSeen.push_back(cut.get_future());
            // The other program runs as the superuser: a file it puts in place is its own.
            std::future<void> other = otherProgram.run([&] {
                if (writer == Writer::InPlaceAfterARename)
                    replaceByRename(file);
                for (std::size_t n = 0; n < cycles.size(); ++n)
                    writeCycle(file, writer, cycles[n], cuts[n]);
            });
            for (auto& cut : cutSeen) {
                cut.wait();
                std::this_thread::sleep_for(50ms);
                autoscan = !autoscan;
                AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), autoscan);
            }
            other.get();
            // The main window's look, and the file settles.
            AppSettings::Look();
            std::this_thread::sleep_for(120ms);
            EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QString::number(run)));

            const QByteArray saved = contents(file);
            EXPECT_EQ(linesMissing(cycles.back().text, file), QList<QByteArray>());
            EXPECT_EQ(linesTwice(saved), QList<QByteArray>()) << saved.toStdString();
            const platform::IniContent read = platform::ReadIniText(saved);
            const QVariant* option = read.find(QStringLiteral("Options/Autoscan"));
            const QVariant* left = read.find(QStringLiteral("Main/Left"));
            EXPECT_EQ(option ? option->toString() : QString(), AppSettings::BoolText(autoscan));
            EXPECT_EQ(left ? left->toString() : QString(), QString::number(run));
            for (const QString& told : env.prompts.texts())
                EXPECT_EQ(told, toldText(file, stillWriting()));
            EXPECT_EQ(entries(folder), QStringList{QStringLiteral("Quorvex.ini")});
            if (lease == Lease::OtherUsersFile) {
                struct stat st {};
                ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
                EXPECT_EQ(st.st_uid, 0u) << "the settings file is no longer another user's";
            }
        }
    });
    program.join();
    AppSettings::SetSettleMs(0);
    platform::setClock(&env.clock);
}

}  // namespace

TEST(SettingsWritersLeased, TenRunsOfEachWriterLoseNothing)
{
    for (const Writer w : {Writer::InPlaceAfterARename, Writer::InPlaceAfterAHeldSave, Writer::NewOpens})
        tenRuns(Lease::Granted, w);
}

TEST(SettingsWritersOnAShare, TenRunsOfEachWriterLoseNothing)
{
    for (const Writer w : {Writer::InPlaceAfterARename, Writer::InPlaceAfterAHeldSave, Writer::NewOpens})
        tenRuns(Lease::RefusedAsOnAShare, w);
}

TEST(SettingsWritersOfAnotherUser, TenRunsOfEachWriterLoseNothing)
{
    for (const Writer w : {Writer::InPlaceAfterARename, Writer::InPlaceAfterAHeldSave, Writer::NewOpens})
        tenRuns(Lease::OtherUsersFile, w);
}
