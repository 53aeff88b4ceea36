// Live readings with the lead moved to another instrument while the run goes on (the adapter and
// the port stay in): the reading that follows the unanswered request is not shown, the run stops
// with one box that names what answers, and the tree shows that one, not read; the same
// instrument after a lost reply is asked for once and read on. On the in-process line and on a
// real pseudo-terminal, where the test swaps the instrument on the bus the simulator serves.

#include "ModalDialogs.h"
#include "WindowFixture.h"

#include "ModelCodes.h"

#include "link/Globals.h"
#include "platform/QtSerialLine.h"

#include "PtyServer.h"

#include <QTableWidget>

using namespace wintest;

namespace {

constexpr int kAddress = 1;

class ReadingsLeadMoved : public WindowTest {
protected:
    QTableWidget* grid() { return control<QTableWidget>(QStringLiteral("gridData")); }
    QPushButton* button(const char* name) { return control<QPushButton>(QString::fromLatin1(name)); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window().timerRealTime_Timer();
    }
    // A run of the MVQ at the address, its first reading shown.
    void startRun()
    {
        frmSensor::Display(0, 999);
        window().Timer1_Timer();
        ASSERT_TRUE(gAccess.gbConnected);
        window().cmdStart_Click();
        ticks(3);
        ASSERT_TRUE(window().ReadingsRunning());
        ASSERT_EQ(grid()->rowCount(), 1);
        ASSERT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(u'|').toStdString();
        requests();
    }
    // The lead moved: another instrument at the address, the next request to it unanswered.
    void move(int model, std::uint32_t serial)
    {
        env.bus.remove(kAddress);
        env.bus.add(sim::makeInstrument(kAddress, model, {.firmware = -1, .description = {}, .serial = serial}));
        env.bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, 1, {}});
    }
    // After a move: the run stopped with its box, no reading of the other shown, the tree naming it.
    void expectStoppedFor(const QString& other, const QString& node)
    {
        EXPECT_FALSE(window().ReadingsRunning());
        EXPECT_EQ(grid()->rowCount(), 1);
        ASSERT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join(u'|').toStdString();
        EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Quorvex - Reading sensor values"));
        EXPECT_EQ(env.prompts.shown[0].text,
                  QStringLiteral("Live readings stopped: they were of the MVQ with serial number 0000010001 at address 1, "
                                 "but %1 answers there now (the lead may have been moved). No reading of it was shown."
                                 "\r\n\r\nClick the sensor in the tree or Rescan Sensors (F5) to read the one that "
                                 "answers; put the lead back for readings of the MVQ with serial number 0000010001.")
                      .arg(other));
        EXPECT_EQ(window().tree().find(SensorTree::SensorKey(kAddress))->text, node);
        EXPECT_FALSE(button("cmdStart")->isEnabled());
        EXPECT_FALSE(button("cmdSingle")->isEnabled());
    }
};

TEST_F(ReadingsLeadMoved, AnotherInstrumentStopsTheRunAndTheSameOneIsReadOn)
{
    struct Case {
        const char* name;
        int model;  // 0: the same instrument stays
        std::uint32_t serial;
        const char* other;
        const char* node;
    };
    const Case cases[] = {
        {"another model", ModelCode::KC40, 20001, "a KC40 with serial number 0000020001",
         "KC40: serial number 0000020001, not read"},
        {"the same model, another serial number", ModelCode::MVQ, 20001, "a MVQ with serial number 0000020001",
         "MVQ: serial number 0000020001, not read"},
        {"the same instrument, a reply lost", 0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.bus.remove(kAddress);
        add(kAddress, ModelCode::MVQ);
        env.prompts.shown.clear();
        startRun();
        if (c.model)
            move(c.model, c.serial);
        else
            env.bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, 1, {}});
        ticks(1);
        // The reading went unanswered and was asked again; then who answers was asked.
        const QStringList asked = requests();
        ASSERT_GE(asked.size(), 4) << asked.join(u'|').toStdString();
        EXPECT_TRUE(asked[0].startsWith(QStringLiteral("01 03 F4 00")));
        EXPECT_EQ(asked[1], asked[0]);
        EXPECT_EQ(asked[2], frame({1, 17}));
        if (c.model) {
            EXPECT_EQ(env.bus.find(kAddress)->model(), c.model);
            expectStoppedFor(QLatin1String(c.other), QLatin1String(c.node));
        } else {
            // Shown and read on, one request a reading again.
            EXPECT_EQ(asked.size(), 4) << asked.join(u'|').toStdString();
            EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(u'|').toStdString();
            EXPECT_EQ(grid()->rowCount(), 2);
            ticks(1);
            EXPECT_EQ(requests().size(), 1);
            EXPECT_EQ(grid()->rowCount(), 3);
            EXPECT_TRUE(window().ReadingsRunning());
        }
        window().cmdStop_Click();
    }
}

// The same over the program's real serial port: the simulator serves a pseudo-terminal on a thread
// of its own, and the test swaps the instrument on its bus between two readings.
class ReadingsLeadMovedOnPty : public ReadingsLeadMoved {
protected:
    platform::QtSerialLine line;
    platform::SystemClock clock;
    std::unique_ptr<sim::PtyServer> server;

    ReadingsLeadMovedOnPty()
    {
        platform::setSerial(&line);
        platform::setClock(&clock);
        gComm.giMinAddress = 1;
        gComm.giMaxAddress = 2;
        gComm.giTimeout = 300;
    }
    ~ReadingsLeadMovedOnPty() override
    {
        if (frmSensor* w = frmSensor::Instance()) {
            w->Timer1_Timer();
            w->CloseWindow();
        }
        settle();
        server.reset();
        line.close();
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
    }
};

TEST_F(ReadingsLeadMovedOnPty, AnotherInstrumentStopsTheRun)
{
    add(kAddress, ModelCode::MVQ);
    server = env.serveOnCom3();
    ASSERT_TRUE(server);
    startRun();
    ASSERT_TRUE(line.isOpen());
    move(ModelCode::KC40, 20001);
    ticks(1);
    EXPECT_EQ(env.bus.find(kAddress)->model(), ModelCode::KC40);
    EXPECT_TRUE(line.isOpen());
    expectStoppedFor(QStringLiteral("a KC40 with serial number 0000020001"), QStringLiteral("KC40: serial number 0000020001, not read"));
}

}  // namespace
