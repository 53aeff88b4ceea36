// Live readings with the lead moved to another instrument while the run goes on (the adapter and
// the port stay in): the reading that follows the unanswered request is not shown, the run stops
// with one box that names what answers, and the tree shows that one, not read; the same
// instrument after a lost reply is asked for once and read on. On the in-process line and on a
// real pseudo-terminal, where the test swaps the instrument on the bus the simulator serves.

#include "ModalDialogs.h"
#include "calibration/frmCalMeasure.h"
#include "calibration/frmFieldCal.h"
#include "calibration/ui/CalibrationService.h"
#include "WindowFixture.h"

#include "ModelCodes.h"

#include "link/Globals.h"
#include "link/LineContinuity.h"
#include "platform/QtSerialLine.h"

#include "PtyServer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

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

// Between two runs of readings, with no request lost: the lead moved while no request went out,
// and the line quiet for longer than a lead takes to move. Single after Single, and Start after
// a run was stopped: who answers is asked before anything is read (the instrument's
// coefficients, a reading), nothing of the other instrument is shown, one box names it and the
// node shows it, not read. The same instrument: asked once after the pause (two requests), and
// read; asked nothing when the second run follows at once.
TEST_F(ReadingsLeadMoved, BetweenTwoRunsWithNoRequestLostNothingOfAnotherIsShown)
{
    struct Case {
        const char* name;
        bool start;  // Start and Stop, else Single
        int model;   // 0: the same instrument stays
        std::uint32_t serial;
        qint64 pauseMs;
        const char* other;
        const char* node;
    };
    const Case cases[] = {
        {"Single, another model", false, ModelCode::KC40, 20001, Modbus::LeadMoveMs + 1,
         "a KC40 with serial number 0000020001", "KC40: serial number 0000020001, not read"},
        {"Start, a Pelagix with the MVQ's serial number", true, ModelCode::Pelagix, 10001, Modbus::LeadMoveMs + 1,
         "a Pelagix with serial number 0000010001", "Pelagix: serial number 0000010001, not read"},
        {"Single, the same instrument after a pause", false, 0, 0, Modbus::LeadMoveMs + 1, nullptr, nullptr},
        {"Start, the same instrument at once", true, 0, 0, 200, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.bus.remove(kAddress);
        add(kAddress, ModelCode::MVQ);
        env.prompts.shown.clear();
        frmSensor::Display(0, 999);
        window().Timer1_Timer();
        // The timer's ticks while the run goes on; Stop while a run of Start does.
        const auto run = [&] {
            if (c.start)
                window().cmdStart_Click();
            else
                window().cmdSingle_Click();
            for (int i = 0; i < 3 && window().ReadingsRunning(); ++i)
                window().timerRealTime_Timer();
            if (c.start && window().ReadingsRunning())
                window().cmdStop_Click();
        };
        run();
        ASSERT_EQ(grid()->rowCount(), 1);
        const QString shown = grid()->item(0, 1) ? grid()->item(0, 1)->text() : QString();
        ASSERT_FALSE(shown.isEmpty());
        ASSERT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(u'|').toStdString();
        if (c.model)
            env.bus.moveLead(sim::makeInstrument(kAddress, c.model, {.firmware = -1, .description = {}, .serial = c.serial}));
        env.clock.advanceMs(c.pauseMs);
        ASSERT_EQ(Modbus::Stretch(kAddress) == 0, c.pauseMs > Modbus::LeadMoveMs);
        requests();
        run();
        const QStringList asked = requests();
        if (c.model) {
            // Asked who answers, and nothing more.
            EXPECT_EQ(asked, whoAnswers(kAddress));
            EXPECT_EQ(grid()->rowCount(), 1);
            if (grid()->item(0, 1))
                EXPECT_EQ(grid()->item(0, 1)->text(), shown);
            expectStoppedFor(QLatin1String(c.other), QLatin1String(c.node));
        } else {
            EXPECT_EQ(asked.mid(0, 2) == whoAnswers(kAddress), c.pauseMs > Modbus::LeadMoveMs)
                << asked.join(u'|').toStdString();
            EXPECT_EQ(asked.filter(QStringLiteral("01 11 ")).size(), c.pauseMs > Modbus::LeadMoveMs ? 1 : 0);
            EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(u'|').toStdString();
            EXPECT_EQ(grid()->rowCount(), c.start ? 1 : 2);
        }
        if (window().ReadingsRunning())
            window().cmdStop_Click();
    }
}

// Field Calibration's Measure twice, the lead moved between them while no request went out and
// the line quiet longer than a lead takes to move: the second Measure window takes no reading of
// the KP44 that answers now; it closes by itself, one box names the KP44, the node shows it, not
// read, and the measured box keeps the KC40's own reading. OK then writes nothing into the KP44.
TEST_F(ReadingsLeadMoved, AMeasureWindowTakesNoReadingOfAnotherInstrument)
{
    env.bus.remove(kAddress);
    add(kAddress, ModelCode::KC40);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    CalibrationService::Install();
    QString first;
    QString second;
    bool measured = true;
    QStringList written;
    const bool shown = testsupport::whileShown<frmFieldCal>(
        [&] { main->RunCommand(QStringLiteral("mnuConfigFieldCal")); },
        [&](frmFieldCal& d) {
            d.lvChannels->setCurrentRow(0);
            const auto measure = [&] {
                QTimer::singleShot(0, &d, [] {
                    frmCalMeasure* m = frmCalMeasure::Instance();
                    ASSERT_NE(m, nullptr);
                    m->Timer1_Timer();
                    if (m->isVisible())
                        m->cmdOK->click();
                });
                d.cmdCalc[0]->click();
                return frmCalMeasure::Instance() == nullptr;
            };
            measure();
            first = d.txtCalc[1]->text();
            ASSERT_FALSE(first.isEmpty());
            ASSERT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(u'|').toStdString();

            env.bus.moveLead(sim::makeInstrument(kAddress, ModelCode::KP44, {.firmware = -1, .description = {}, .serial = 20001}));
            env.clock.advanceMs(Modbus::LeadMoveMs + 1);
            ASSERT_EQ(Modbus::Stretch(kAddress), 0u);
            requests();
            measured = false;
            QTimer::singleShot(0, &d, [&] {
                frmCalMeasure* m = frmCalMeasure::Instance();
                ASSERT_NE(m, nullptr);
                m->Timer1_Timer();
                // Closed by the reading of another instrument; OK here would keep the reading.
                measured = m->isVisible();
                if (measured)
                    m->cmdOK->click();
            });
            d.cmdCalc[0]->click();
            second = d.txtCalc[1]->text();
            d.cmdOK->click();
            for (const QString& r : requests())
                if (r.startsWith(QStringLiteral("01 10 ")))
                    written << r;
        });
    CalibrationService::Remove();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(measured);
    EXPECT_EQ(second, first);
    EXPECT_EQ(written, QStringList{});
    ASSERT_GE(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("Live readings stopped: they were of the KC40 with serial number 0000010001 at address 1, "
                             "but a KP40 with serial number 0000020001 answers there now (the lead may have been "
                             "moved). No reading of it was shown.\r\n\r\nClick the sensor in the tree or Rescan "
                             "Sensors (F5) to read the one that answers; put the lead back for readings of the KC40 "
                             "with serial number 0000010001."));
    EXPECT_EQ(window().tree().find(SensorTree::SensorKey(kAddress))->text,
              QStringLiteral("KP40: serial number 0000020001, not read"));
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

// Single, the lead moved to a KC40 while the line stays quiet (no request lost) for longer than a
// lead takes to move, Single again: who answers is asked first, nothing of the KC40 is shown, and
// one box names it.
TEST_F(ReadingsLeadMovedOnPty, SingleAfterAQuietMoveShowsNothingOfTheOtherInstrument)
{
    add(kAddress, ModelCode::MVQ);
    server = env.serveOnCom3();
    ASSERT_TRUE(server);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    ASSERT_TRUE(line.isOpen());
    window().cmdSingle_Click();
    for (int i = 0; i < 3 && window().ReadingsRunning(); ++i)
        window().timerRealTime_Timer();
    ASSERT_EQ(grid()->rowCount(), 1);
    ASSERT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(u'|').toStdString();

    env.bus.moveLead(sim::makeInstrument(kAddress, ModelCode::KC40, {.firmware = -1, .description = {}, .serial = 20001}));
    QThread::msleep(Modbus::LeadMoveMs + 100);
    ASSERT_EQ(Modbus::Stretch(kAddress), 0u) << "the line was not quiet long enough";
    requests();
    window().cmdSingle_Click();
    EXPECT_EQ(requests(), whoAnswers(kAddress));
    expectStoppedFor(QStringLiteral("a KC40 with serial number 0000020001"), QStringLiteral("KC40: serial number 0000020001, not read"));
}

}  // namespace
