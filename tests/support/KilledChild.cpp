/*
 * Starts the test program again with a filter for the running test, and passes it a folder through
 * an environment variable. The child prints a marker line on stdout and sleeps; the parent polls
 * its output for that marker, then kills it. The test body must check folder() first, since a
 * child that called runAndKill() would start a child of its own.
 */
#include "KilledChild.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace testsupport {

namespace {
const char kFolderVariable[] = "QUORVEX_KILLED_CHILD_FOLDER";
constexpr char kReady[] = "killed-child-ready";
}  // namespace

QString KilledChild::folder() { return qEnvironmentVariable(kFolderVariable); }

void KilledChild::waitForKill()
{
    std::printf("\n%s\n", kReady);
    // Stdout into a pipe is block-buffered: without the flush the marker would stay in the child
    // and the parent would wait until its deadline.
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool KilledChild::runAndKill(const QString& folder, QString* why)
{
    // Null outside a running test, so this must be called from a test body.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    // The child's own temporary folders are left where a kill leaves them: in one of the parent's,
    // which goes when the test ends.
    QTemporaryDir scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFolderVariable), folder);
    if (scratch.isValid())
        environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                             QString::fromLatin1(test->name()))});
    QByteArray out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Output is gathered across reads, so a marker split between two of them is still found.
    while (!out.contains(kReady)) {
        if (child.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline) {
            child.kill();
            child.waitForFinished();
            out += child.readAllStandardOutput();
            if (why)
                *why = QStringLiteral("The child ended before its point, or never reached it:\n") +
                       QString::fromLocal8Bit(out + child.readAllStandardError());
            return false;
        }
        // The short wait lets the loop look at the child's state and the deadline again even when
        // nothing is printed.
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    child.kill();  // SIGKILL: no handler, no clean-up of its own runs
    child.waitForFinished();
    return true;
}

}  // namespace testsupport
