// The program itself, in test mode with "Automatically Scan at Startup" on, on the simulator
// program's pseudo-terminal: the instruments of quorvex-sim appear in the Sensor window's tree.
// The program writes its tree after every scan to the file named by QUORVEX_TREE_DUMP.

#include "TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

// Runs two real processes and links them only through files and the environment. The simulator
// starts first, since the terminal name it prints has to be in the settings file before the
// program opens it. The program then runs against a temporary directory, and its tree dump,
// compared as exact text, is the only result judged.
TEST(ProgramAutoscan, TheSimulatorsInstrumentsAppearInTheTree)
{
    QProcess simulator;
    simulator.start(testpaths::Simulator(), {});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    ASSERT_TRUE(simulator.waitForReadyRead(5000));
    // The trim drops the line end, which would otherwise go into the Device1 value below.
    const QString pty = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    ASSERT_FALSE(pty.isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(config + QStringLiteral("/Quorvex"));
    QDir().mkpath(runtime);
    // The XDG base directory specification wants this directory open to its owner alone, and
    // mkpath leaves the mode to the umask.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        // The inner scope closes the file, and so flushes it, before the program starts.
        // MaxAddress=6 takes in the expected instruments at 1, 3 and 5.
        QFile ini(config + QStringLiteral("/Quorvex/Quorvex.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[COM]\nDevice1=%1\n\n[Connection]\nConnection=COM 1\n\n"
                                 "[Modbus]\nMaxAddress=6\nTimeout2=250\n\n[Options]\nAutoscan=True\n")
                      .arg(pty)
                      .toUtf8());
    }
    const QString dump = dir.filePath(QStringLiteral("tree.txt"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), dir.path());
    // Lets the widgets run on a machine with no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUORVEX_TREE_DUMP"), dump);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(testpaths::Program(), {QStringLiteral("-TEST")});
    ASSERT_TRUE(program.waitForStarted(10000));

    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(dump) && waited.elapsed() < 60000 && program.state() == QProcess::Running)
        QThread::msleep(100);

    QFile tree(dump);
    // The result is kept and asserted only after both processes are stopped, because a failed
    // ASSERT returns from the test at once.
    const bool written = tree.open(QIODevice::ReadOnly);
    const QString text = written ? QString::fromUtf8(tree.readAll()) : QString();
    program.kill();
    program.waitForFinished(5000);
    simulator.terminate();
    simulator.waitForFinished(5000);

    ASSERT_TRUE(written) << "no scan within a minute";
    // The demo's first instrument holds a few logged sessions.
    EXPECT_EQ(text, QStringLiteral("P001\tPelagix: Sensor 1\nS001P001\tSession 1\nS002P001\tSession 2\n"
                                   "S003P001\tSession 3\nP003\tKC40: Sensor 3\nP005\tKP40: Sensor 5\n"));
}
