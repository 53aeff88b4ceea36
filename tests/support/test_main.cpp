// The main of every test program: a QApplication on the offscreen platform, then GoogleTest.

#include "platform/widgets/ButtonKeys.h"
#include "platform/widgets/CloseKeys.h"
#include "platform/widgets/WaitGate.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>

extern "C" const char* __asan_default_options()
{
    // Qt keeps some allocations until exit on purpose; leak reports would drown real findings.
    return "detect_leaks=0";
}

namespace {

// The devices that tests (and the libraries under them) read, write and link to. A test that
// replaced one with a regular file would make later tests fail for no reason of their own, on
// this run and every run after; the damage is named instead.
std::string damagedDevices()
{
    struct Device {
        const char* path;
        unsigned major, minor;
    };
    std::string damage;
    for (const Device& d : {Device{"/dev/null", 1, 3}, Device{"/dev/zero", 1, 5}, Device{"/dev/full", 1, 7}}) {
        struct stat st {};
        if (::lstat(d.path, &st) != 0)
            damage += std::string(d.path) + " is missing.\n";
        else if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != d.major || minor(st.st_rdev) != d.minor)
            damage += std::string(d.path) + " is not the character device " + std::to_string(d.major) + ":" +
                      std::to_string(d.minor) + " it must be.\n";
    }
    if (!damage.empty())
        damage += "A test (or something else run as root) replaced it; make it again, as root:\n"
                  "  mknod -m 666 /dev/null c 1 3; mknod -m 666 /dev/zero c 1 5; mknod -m 666 /dev/full c 1 7\n"
                  "(after removing what stands in its place).\n";
    return damage;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const std::string damage = damagedDevices(); !damage.empty()) {
        std::fprintf(stderr, "The system's devices are damaged; no test runs.\n%s", damage.c_str());
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QUORVEX_TEST_SCREEN=WIDTHxHEIGHT gives the offscreen platform one screen of that size (in
    // place of its own 800 x 800), for the layout checks at the sizes users have.
    QTemporaryDir screenDir;
    if (const char* size = std::getenv("QUORVEX_TEST_SCREEN");
        size && QByteArray(std::getenv("QT_QPA_PLATFORM")) == "offscreen" && screenDir.isValid()) {
        const QList<QByteArray> parts = QByteArray(size).split('x');
        const int width = parts.value(0).toInt();
        const int height = parts.value(1).toInt();
        if (width > 0 && height > 0) {
            const QString config = QDir(screenDir.path()).filePath(QStringLiteral("screen.json"));
            QFile file(config);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                          "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                               .arg(width)
                               .arg(height)
                               .toUtf8());
                file.close();
                setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + QFile::encodeName(config)).constData(), 1);
            }
        }
    }
    QTemporaryDir runtime;
    if (!std::getenv("XDG_RUNTIME_DIR") && runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    }
    // Settings and documents of the real user are never touched by a test.
    QTemporaryDir home;
    if (home.isValid()) {
        setenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
    }
    // The tests expect the texts of the C locale (numbers with a decimal point), whatever the
    // desktop's locale is: a German desktop must not fail them. A test of another locale pins it
    // itself (Locales.h).
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    QApplication app(argc, argv);
    // The keys of the program's buttons, as the program has them.
    widgets::InstallButtonKeys();
    widgets::InstallCloseKeys();
    // And what the user can do while the line waits, as the program has it.
    widgets::InstallWaitGate();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (const std::string damage = damagedDevices(); !damage.empty()) {
        std::fprintf(stderr, "The system's devices were damaged while these tests ran.\n%s", damage.c_str());
        return 2;
    }
    return result;
}
