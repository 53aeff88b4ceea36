// The port and connection chooser: which ports are offered, what a choice applies and stores,
// the question while the Sensor window is open, and a pseudo-terminal used as a numbered port.

#include "PtyPair.h"
#include "ShellEnv.h"

#include "link/Globals.h"
#include "link/UtilsHelpers.h"
#include "platform/AppSettings.h"
#include "shell/CommPorts.h"
#include "shell/ShellGlobals.h"

#include <QComboBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using shelltest::ShellEnv;

namespace {

// The drop-down texts from top to bottom, with "<more ports>" as the last one, so a test can
// compare the whole list, its order included.
QStringList entries(Main& w)
{
    QStringList out;
    for (int i = 0; i < w.cboCommSelect()->count(); ++i)
        out << w.cboCommSelect()->itemText(i);
    return out;
}

// Ten system ports, /dev/ttyS0 .. /dev/ttyS9 (port n is /dev/ttyS<n-1>), the given ones free.
void systemPorts(ShellEnv& env, std::initializer_list<int> freePorts)
{
    // Being in the system list does not get a port offered: it must also be in the openable list.
    // For freePorts {3, 7} the second loop adds /dev/ttyS2 and /dev/ttyS6, which the chooser shows
    // as COM 3 and COM 7.
    for (int i = 0; i < 10; ++i)
        env.ports.system << QStringLiteral("/dev/ttyS%1").arg(i);
    for (int n : freePorts)
        env.ports.openable << QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

bool enabled(Main& w, const char* name) { return w.item(QString::fromLatin1(name))->isEnabled(); }

}  // namespace

TEST(Chooser, OpenablePortsAreListedAndTheRememberedOneApplied)
{
    ShellEnv env;
    systemPorts(env, {3, 7});
    env.setSetting(QStringLiteral("Connection"), QStringLiteral("Connection"), QStringLiteral("COM 7"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("Retries2"), QStringLiteral("4"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("MaxAddress"), QStringLiteral("60"));
    // The settings have to be in place before this call: starting the program fills the chooser
    // and applies the remembered entry, and the expectations below look at the result without any
    // click.
    auto w = env.start();

    EXPECT_EQ(entries(*w), (QStringList{"COM 3", "COM 7", "<more ports>"}));
    EXPECT_EQ(w->cboCommSelect()->currentText(), QStringLiteral("COM 7"));
    EXPECT_EQ(w->cboCommSelect()->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS6"));
    // A port entry carries 0 as its item data; a connection carries its number in the connections
    // file, counted from 1. This is what tells the two kinds of entry apart, whatever their text.
    EXPECT_EQ(w->cboCommSelect()->itemData(1).toInt(), 0);
    EXPECT_EQ(w->cboCommSelect()->toolTip(), QStringLiteral("Select Comm Port"));
    EXPECT_EQ(w->ComPort(), 7);
    EXPECT_EQ(w->MSComm1.CommPort(), 7);
    // The retries and the highest address come from the Modbus settings written above (4 and 60),
    // because a port and not a connection is applied.
    EXPECT_FALSE(gbConnectionSelected);
    EXPECT_EQ(gComm.giRetries, 4);
    EXPECT_EQ(gComm.giMaxAddress, 60);
    for (const char* name : {"mnuDebugFind", "mnuUtiltyTestCom", "mnuDiagnosticTestComm"})
        EXPECT_TRUE(enabled(*w, name)) << name;
    EXPECT_FALSE(enabled(*w, "mnuUtilitiesRadioChannel"));
    // Ports 1 to 8 (the default MaxCOM) were probed, nothing beyond.
    EXPECT_EQ(env.ports.probed.size(), 8);
    EXPECT_TRUE(env.prompts.shown.empty());

    // The user picks COM 3: stored as the remembered choice, in the INI file as plain text.
    w->cboCommSelect()->setCurrentIndex(0);
    // Setting the index from code does not make a QComboBox emit its activated signal as a user's
    // pick does, so the tests call the click handler themselves after moving the index.
    w->cboCommSelect_Click();
    EXPECT_EQ(w->ComPort(), 3);
    EXPECT_TRUE(env.iniText().contains(QStringLiteral("[Connection]\nConnection=COM 3")));
}

// COM 9 exists as /dev/ttyS8 but is not free, so it is missing from the list. The fallback is also
// written back: the setting reads COM 2 afterwards, and the old choice does not return at the next
// start even if its port does.
TEST(Chooser, ARememberedChoiceNoLongerOfferedFallsBackToTheFirstPort)
{
    ShellEnv env;
    systemPorts(env, {2, 5});
    env.setSetting(QStringLiteral("Connection"), QStringLiteral("Connection"), QStringLiteral("COM 9"));
    auto w = env.start();
    EXPECT_EQ(w->cboCommSelect()->currentText(), QStringLiteral("COM 2"));
    EXPECT_EQ(w->ComPort(), 2);
    EXPECT_EQ(env.setting(QStringLiteral("Connection"), QStringLiteral("Connection")), QStringLiteral("COM 2"));
}

// With nothing to offer, "-None-" takes the place of the ports and stands for port 0. It is
// applied but not stored, so the Connection setting is still absent after the start.
TEST(Chooser, NoPortAtAll)
{
    ShellEnv env;
    gComm.giMinAddress = 9;
    auto w = env.start();
    EXPECT_EQ(entries(*w), (QStringList{"-None-", "<more ports>"}));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("No COM ports available. Check to see if they are in use."));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Critical);
    EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::OK);
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Quorvex"));
    EXPECT_EQ(w->ComPort(), 0);
    EXPECT_FALSE(env.hasSetting(QStringLiteral("Connection"), QStringLiteral("Connection")));
    for (const char* name : {"mnuDebugFind", "mnuUtiltyTestCom", "mnuDiagnosticTestComm", "mnuUtilityDefaultAddress"})
        EXPECT_FALSE(enabled(*w, name)) << name;

    // Refilled without the message when the caller does not allow it.
    env.prompts.shown.clear();
    // LoadCOM returns false when it finds no port to offer; its argument only decides whether the
    // user is told. The list is cleared of messages first, so a message from this call would show
    // up in the next check.
    EXPECT_FALSE(w->LoadCOM(false));
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_EQ(entries(*w), (QStringList{"-None-", "<more ports>"}));
}

// A number above the limit and a text that is no number at all end the same way: 15 is written
// back to the settings and used for the probing.
TEST(Chooser, MaxComAboveFifteenIsStoredAsFifteen)
{
    for (const char* stored : {"20", "many"}) {
        SCOPED_TRACE(stored);
        ShellEnv env;
        // Twenty free ports are more than the limit, so the count of 15 probed ports below comes
        // from the limit and not from a lack of ports.
        for (int i = 0; i < 20; ++i) {
            env.ports.system << QStringLiteral("/dev/ttyUSB%1").arg(i);
            env.ports.openable << QStringLiteral("/dev/ttyUSB%1").arg(i);
        }
        env.setSetting(QStringLiteral("Modbus"), QStringLiteral("MaxCOM"), QString::fromLatin1(stored));
        auto w = env.start();
        EXPECT_EQ(env.setting(QStringLiteral("Modbus"), QStringLiteral("MaxCOM")), QStringLiteral("15"));
        EXPECT_EQ(env.ports.probed.size(), 15);
        // Fifteen ports and "<more ports>" make 16 entries, which puts COM 15 at index 14.
        EXPECT_EQ(w->cboCommSelect()->count(), 16);
        EXPECT_EQ(w->cboCommSelect()->itemText(14), QStringLiteral("COM 15"));
    }
}

TEST(Chooser, MorePortsRunsTheCommunicationCommandAndKeepsTheChoice)
{
    ShellEnv env;
    systemPorts(env, {4});
    auto w = env.start();
    ASSERT_EQ(w->ComPort(), 4);
    // The spy lives through both halves of the test, so its count goes on from 1 to 2 at the
    // second choice. With one port in the list, index 1 is "<more ports>".
    QSignalSpy options(w->item(QStringLiteral("mnuOptionsModbus")), &QAction::triggered);
    // The options close without refilling the chooser (as after Esc): the port applied before
    // is shown and in force again, and stays the remembered choice.
    w->cboCommSelect()->setCurrentIndex(1);
    w->cboCommSelect_Click();
    EXPECT_EQ(options.count(), 1);
    EXPECT_EQ(w->cboCommSelect()->currentText(), QStringLiteral("COM 4"));
    EXPECT_EQ(w->ComPort(), 4);
    EXPECT_TRUE(enabled(*w, "mnuDebugFind"));
    EXPECT_EQ(env.setting(QStringLiteral("Connection"), QStringLiteral("Connection")), QStringLiteral("COM 4"));

    // Without any port the earlier entry is "-None-", and that is what comes back.
    env.ports.openable.clear();
    // The refill is needed for the chooser to notice that the port has gone. The new list is
    // "-None-" and "<more ports>", so index 1 still picks the latter.
    EXPECT_FALSE(w->LoadCOM(false));
    w->cboCommSelect()->setCurrentIndex(1);
    w->cboCommSelect_Click();
    EXPECT_EQ(options.count(), 2);
    EXPECT_EQ(w->cboCommSelect()->currentText(), QStringLiteral("-None-"));
    EXPECT_EQ(w->ComPort(), 0);
    EXPECT_FALSE(enabled(*w, "mnuDebugFind"));
}

// The question depends on two things: the Sensor window is loaded and the chosen entry differs
// from the applied one. The answer is scripted before the click, as the handler asks and acts on
// it within the same call.
TEST(Chooser, ChangingWhileTheSensorWindowIsOpenAsksFirst)
{
    ShellEnv env;
    systemPorts(env, {1, 2});
    auto w = env.start();
    ASSERT_EQ(w->ComPort(), 1);
    env.sensor.loaded = true;

    // Reselecting the applied entry asks nothing.
    w->cboCommSelect_Click();
    EXPECT_TRUE(env.prompts.shown.empty());

    // No: the previous entry is selected again and nothing changes.
    env.prompts.answer(platform::Answer::No);
    w->cboCommSelect()->setCurrentIndex(1);
    w->cboCommSelect_Click();
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("Changing selection requires closing the Sensor Window. \r\n\r\nProceed?"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Question);
    EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::YesNo);
    // Refusing puts the index back to 0, which is why the second attempt has to select index 1
    // again before its click.
    EXPECT_EQ(w->cboCommSelect()->currentIndex(), 0);
    EXPECT_EQ(w->ComPort(), 1);
    EXPECT_EQ(env.sensor.unloads, 0);

    // Yes: the Sensor window closes and the new port applies.
    env.prompts.answer(platform::Answer::Yes);
    w->cboCommSelect()->setCurrentIndex(1);
    w->cboCommSelect_Click();
    EXPECT_EQ(env.sensor.unloads, 1);
    EXPECT_EQ(w->ComPort(), 2);
}

// Entries that name no port give 0, the same value as "no port chosen", so callers need no
// separate check of the text. The number is read whole (12, not 1), and LeadingNumber accepts
// spaces around it.
TEST(Chooser, PortNumbersOfEntries)
{
    EXPECT_EQ(CommPorts::NumberOfEntry(QStringLiteral("COM 7")), 7);
    EXPECT_EQ(CommPorts::NumberOfEntry(QStringLiteral("COM 12")), 12);
    EXPECT_EQ(CommPorts::NumberOfEntry(QStringLiteral("-None-")), 0);
    EXPECT_EQ(CommPorts::NumberOfEntry(QStringLiteral("<more ports>")), 0);
    EXPECT_EQ(Utils::LeadingNumber(QStringLiteral(" 3 ")), 3);
}

TEST(Chooser, OpeningWithoutAPortSaysSoInTheUsersWords)
{
    ShellEnv env;
    // With no system ports there is no device behind any number. The two controls then fail for
    // different reasons, and each has its own message: port 0 was never chosen, while port 4 is
    // chosen but has no device.
    env.ports.system = {};
    CommControl none;  // "-None-": port 0
    EXPECT_FALSE(none.Open());
    EXPECT_EQ(none.errorString(), QStringLiteral("No serial port is chosen. Choose a port (COM) in the port chooser.\r\n\r\n"
                                                 "A port plugged in after the program started is listed once you "
                                                 "choose \"<more ports>\" in the chooser and OK in the options that "
                                                 "open."));
    CommControl missing;
    missing.setCommPort(4);
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.errorString(), QStringLiteral("No serial device is known as COM 4."));
}

TEST(Chooser, APseudoTerminalNamedInTheSettingsIsOfferedAndOpened)
{
    ShellEnv env;
    // The probe opens devices for real here instead of consulting the openable list, so the
    // pseudo-terminal has to exist before the program starts. The cable is therefore created and
    // checked first.
    env.ports.realOpen = true;
    env.ports.system = {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS1")};  // not free
    testsupport::PtyCable cable;
    ASSERT_TRUE(cable.ok());
    // Device3 ties port number 3 to a path that the system list does not contain. Without it the
    // pseudo-terminal would have no number and could not be offered as COM 3.
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), cable.pathA());
    env.setSetting(QStringLiteral("Connection"), QStringLiteral("Connection"), QStringLiteral("COM 3"));
    auto w = env.start();

    EXPECT_EQ(entries(*w), (QStringList{"COM 3", "<more ports>"}));
    EXPECT_EQ(w->cboCommSelect()->itemData(0, Qt::ToolTipRole).toString(), cable.pathA());
    EXPECT_EQ(w->ComPort(), 3);
    // The probe left the port closed; the control opens it on the named device.
    EXPECT_FALSE(w->MSComm1.PortOpen());
    ASSERT_TRUE(w->MSComm1.Open()) << w->MSComm1.errorString().toStdString();
    EXPECT_EQ(w->MSComm1.device(), cable.pathA());
    EXPECT_TRUE(platform::serial().isOpen());
    ASSERT_TRUE(platform::serial().write(QByteArray("\x01\x11\xC0\x2C", 4)));

    // The bytes come out at the cable's other end.
    const int fd = ::open(cable.pathB().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    // The loop below waits at most about two seconds, 100 polls of 20 ms, and ends as soon as four
    // bytes are in. A read may return fewer than four, so the pieces are appended.
    ASSERT_GE(fd, 0);
    QByteArray got;
    for (int i = 0; i < 100 && got.size() < 4; ++i) {
        // The first write may have been sent before this end was open; send again once.
        if (i == 10 && got.isEmpty())
            platform::serial().write(QByteArray("\x01\x11\xC0\x2C", 4));
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buffer[16];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, int(n));
        }
    }
    ::close(fd);
    // If the first write arrives late, after the second was sent, more than four bytes can be
    // there; just the first four are compared.
    EXPECT_EQ(got.left(4), QByteArray("\x01\x11\xC0\x2C", 4));
    w->MSComm1.Close();
    EXPECT_FALSE(w->MSComm1.PortOpen());

    // The same device in use by another program is not offered.
    platform::QtSerialLine other;
    // The control was closed above, so from here the device is held by this second line alone, and
    // the probe in LoadCOM fails because of it.
    ASSERT_TRUE(other.open(cable.pathA(), platform::SerialSettings{}, platform::Handshake::None));
    EXPECT_FALSE(w->LoadCOM(false));
    EXPECT_EQ(entries(*w), (QStringList{"-None-", "<more ports>"}));
    other.close();
}

TEST(Chooser, SystemPortsInNaturalOrder)
{
    // Digits compare as numbers, so ttyS2 comes before ttyS10, where a plain text sort would put
    // ttyS10 first. The names before the digits sort as text: ttyACM, ttyS, ttyUSB.
    EXPECT_EQ(platform::sortedPortPaths({"/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyS2", "/dev/ttyS1", "/dev/ttyACM0"}),
              (QStringList{"/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0"}));
}

// A connection brings its own communication values, and a port takes them from the settings. The
// test gives the two sources different values, so that each expectation shows which one was used.
TEST(Chooser, PortsThenConnectionsAndTheRememberedConnectionApplied)
{
    ShellEnv env;
    systemPorts(env, {3, 7});
    env.writeProgramFile(QStringLiteral("connections.inf"),
                         "North well\t5551234\t12\t900\t3\t\r\nRiver gauge\t5559876\t20\t1500\t2\tATZ\r\n");
    // The remembered entry is the second line of the file. Its tab-separated fields 20, 1500 and 2
    // become the highest address, the timeout and the retries, in place of 40, 300 and 6 from the
    // settings.
    env.setSetting(QStringLiteral("Connection"), QStringLiteral("Connection"), QStringLiteral("River gauge"));
    env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral("5"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("MinAddress"), QStringLiteral("4"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("Retries2"), QStringLiteral("6"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("Timeout2"), QStringLiteral("300"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("MaxAddress"), QStringLiteral("40"));
    auto w = env.start();

    EXPECT_EQ(entries(*w), (QStringList{"COM 3", "COM 7", "North well", "River gauge", "<more ports>"}));
    EXPECT_EQ(w->cboCommSelect()->itemData(2).toInt(), 1);
    EXPECT_EQ(w->cboCommSelect()->itemData(3).toInt(), 2);
    EXPECT_EQ(w->cboCommSelect()->currentText(), QStringLiteral("River gauge"));
    // ComPort is 0 for a connection, since no COM entry is chosen, while the control itself is set
    // to the ModemPort setting, 5. That port need not be among the offered ones: just 3 and 7 are
    // free here.
    EXPECT_EQ(w->ComPort(), 0);
    EXPECT_EQ(w->MSComm1.CommPort(), 5);
    EXPECT_TRUE(gbConnectionSelected);
    EXPECT_EQ(gComm.giRetries, 2);
    EXPECT_EQ(gComm.giTimeout, 1500);
    EXPECT_EQ(gComm.giMaxAddress, 20);
    // The lowest address becomes 1 although the settings say 4.
    EXPECT_EQ(gComm.giMinAddress, 1);
    for (const char* name : {"mnuDebugFind", "mnuUtiltyTestCom", "mnuDiagnosticTestComm"})
        EXPECT_FALSE(enabled(*w, name)) << name;

    // COM 7 after the connection: the port's settings, the lowest address left at 1.
    w->cboCommSelect()->setCurrentIndex(1);
    w->cboCommSelect_Click();
    EXPECT_EQ(w->ComPort(), 7);
    EXPECT_FALSE(gbConnectionSelected);
    // The settings' 6, 300 and 40 replace the connection's 2, 1500 and 20. Nothing of the
    // connection may linger after the change to a port.
    EXPECT_EQ(gComm.giRetries, 6);
    EXPECT_EQ(gComm.giTimeout, 300);
    EXPECT_EQ(gComm.giMaxAddress, 40);
    EXPECT_EQ(gComm.giMinAddress, 1);
    EXPECT_TRUE(enabled(*w, "mnuDebugFind"));
    EXPECT_EQ(env.setting(QStringLiteral("Connection"), QStringLiteral("Connection")), QStringLiteral("COM 7"));
}

// The file holds a valid connection, yet it is left out of the list when no port is free.
TEST(Chooser, ConnectionsAreNotOfferedWithoutAPort)
{
    ShellEnv env;
    env.writeProgramFile(QStringLiteral("connections.inf"), "North well\t5551234\t12\t900\t3\t\r\n");
    auto w = env.start();
    EXPECT_EQ(entries(*w), (QStringList{"-None-", "<more ports>"}));
}

// Values outside their range are moved to its nearest end instead of being refused: 32767 retries
// become 16, a timeout of -100 becomes 50 and a highest address of 0 becomes 1.
TEST(Chooser, APortChoiceReadsTheSettingsWithinTheirRanges)
{
    ShellEnv env;
    systemPorts(env, {3});
    env.setSetting(QStringLiteral("Connection"), QStringLiteral("Connection"), QStringLiteral("COM 3"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("Retries2"), QStringLiteral("32767"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("Timeout2"), QStringLiteral("-100"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("MaxAddress"), QStringLiteral("0"));
    auto w = env.start();
    ASSERT_EQ(w->ComPort(), 3);
    EXPECT_EQ(gComm.giRetries, 16);
    EXPECT_EQ(gComm.giTimeout, 50);
    EXPECT_EQ(gComm.giMaxAddress, 1);
}
