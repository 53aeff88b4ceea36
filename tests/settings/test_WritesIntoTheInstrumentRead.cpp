// A settings dialog writes only into the instrument it was opened for: before OK's first write,
// what answers at the address is asked who it is (function 17, then its serial number), whether
// or not the port was opened again since (the adapter may stay in while the lead moves to another
// instrument at the same address). The same instrument is written; anything else gets nothing.

#include "ModelCodes.h"
#include "SettingsFixture.h"

#include "platform/SerialLine.h"
#include "settings/frmDescription.h"
#include "settings/frmSerialNumber.h"

#include <functional>
#include <optional>

using namespace settingstest;

namespace {

constexpr int kAddress = 4;

// The serial number of a new-layout instrument as it holds it: low word first at 0x8004.
void setSerial(sim::Instrument& inst, quint32 serial)
{
    inst.setRegs(0x8004, {std::uint16_t(serial & 0xFFFF), std::uint16_t(serial >> 16)});
}

// The box of a dialog (OK, Cancel) that found something else at address 4 than Read, the
// instrument it was opened for: What says what answers there now.
QString notThere(const QString& read, const QString& what)
{
    return QStringLiteral("Nothing was written to the sensor.\r\n\r\nThis dialog was opened for %1 at address 4%2\r\n\r\n")
        .arg(read, what);
}
const QString kCloseRescanOpen =
    QStringLiteral("Cancel closes this dialog. Then Rescan Sensors (F5), and open the dialog again for the sensor on the "
                   "line.");

// "Well 9" into the 16 words of a KP44's name area.
QString nameWrite(const sim::Instrument& kp44)
{
    std::vector<int> name{0x5765, 0x6C6C, 0x2039};
    name.resize(std::size_t(kp44.reg(0x8000 + 20)), 0x2020);
    return writeWords(kAddress, 0x8000 + kp44.reg(0x8000 + 21), name);
}

}  // namespace

// The name dialog on the KP44 at address 4 (serial number 10004), "Well 9" typed ("We" 0x5765,
// "ll" 0x6C6C, " 9" 0x2039, then blanks to the 16 words of its name area). Every OK asks first:
// function 17, then the serial number (2 words at 0x8004). The same instrument, the port opened
// again or not: written. Another there with the port open all along (the lead moved: a twin with
// another serial number, another model, a device outside the family) or, after the port was
// opened again, one with no serial number to tell it by: nothing written, and the box says what
// answers. Without a serial number on a port that never closed the instrument is taken for the
// one read: nothing tells them apart, and the port never closed.
TEST_F(SettingsTest, ANameGoesOnlyIntoTheInstrumentTheDialogWasOpenedFor)
{
    struct Case {
        const char* name;
        bool reopened;
        std::function<void(sim::Bus&)> before;  // the instrument as the dialog reads it
        std::function<void(sim::Bus&)> after;   // what answers at OK
        bool asksSerial;
        QString told;  // empty: written
    };
    const QString kp = QStringLiteral("the KP40 with serial number 0000010004");
    const Case cases[] = {
        {"the same instrument", false, {}, {}, true, {}},
        {"the same instrument, the port opened again", true, {}, {}, true, {}},
        {"the lead moved to a twin", false, {}, [](sim::Bus& bus) { setSerial(*bus.find(kAddress), 30004); }, true,
         notThere(kp, QStringLiteral(", and another sensor answers there now: a KP40 with serial number 0000030004.")) +
             kCloseRescanOpen},
        {"the lead moved to another model", false, {},
         [](sim::Bus& bus) { bus.moveLead(sim::makeInstrument(kAddress, ModelCode::KC40, {.serial = 20004})); }, true,
         notThere(kp, QStringLiteral(", and another sensor answers there now: a KC40 with serial number 0000020004.")) +
             kCloseRescanOpen},
        {"a device outside the family", false, {}, [](sim::Bus& bus) { bus.find(kAddress)->identity = {0x1234, 0x5678}; },
         false, notThere(kp, QStringLiteral(", and a device that is not a sensor answers there now.")) + kCloseRescanOpen},
        {"no serial number, the port open all along", false, [](sim::Bus& bus) { setSerial(*bus.find(kAddress), 0); },
         {}, true, {}},
        {"no serial number, the port opened again", true, [](sim::Bus& bus) { setSerial(*bus.find(kAddress), 0); }, {},
         true,
         notThere(QStringLiteral("the KP40"),
                  QStringLiteral(", which has no serial number: the KP40 that answers there now cannot be told from it.")) +
             kCloseRescanOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Instrument& kp44 = add(kAddress, ModelCode::KP44);
        ASSERT_EQ(kp44.reg(0x8000 + 20), 16);  // the header's size of the name area
        const QString written = nameWrite(kp44);
        if (c.before)
            c.before(env.bus);
        open(kAddress);
        frmDescription d;
        ASSERT_TRUE(d.Load(sensor));
        d.txtSensorName->setText(QStringLiteral("Well 9"));
        if (c.reopened)
            platform::NextLineGeneration();  // the port opened again, as the Sensor window does
        if (c.after)
            c.after(env.bus);
        d.cmdOK_Click();

        QStringList expected{sensortest::idRequest(kAddress)};
        if (c.asksSerial)
            expected << read(kAddress, 0x8004, 2);
        if (c.told.isEmpty())
            expected << written;
        EXPECT_EQ(sent(), expected);
        EXPECT_EQ(env.prompts.texts(), c.told.isEmpty() ? QStringList{} : QStringList{c.told});
        EXPECT_EQ(d.result() == QDialog::Accepted, c.told.isEmpty());
        env.bus.remove(kAddress);
        env.prompts.shown.clear();
    }
}

// An OK given once the line no longer shows who answers asks: no reply to the question is told
// with OK as the next step; OK once the instrument answers asks again and writes; another dialog
// on the same instrument at once writes on that answer (every request answered since, no quiet),
// and a while later (longer than a lead takes to move) asks once more.
TEST_F(SettingsTest, EveryOkAsksAndSilenceLeavesOkToAskAgain)
{
    add(kAddress, ModelCode::KP44);
    open(kAddress);
    frmDescription d;
    ASSERT_TRUE(d.Load(sensor));
    d.txtSensorName->setText(QStringLiteral("Well 9"));
    sim::Fault silent;
    silent.times = gComm.giRetries + 1;
    env.bus.pushFault(kAddress, silent);
    d.cmdOK_Click();
    const QStringList silence = sent();
    EXPECT_EQ(silence, QStringList(gComm.giRetries + 1, sensortest::idRequest(kAddress)));
    EXPECT_EQ(env.prompts.texts(),
              QStringList{notThere(QStringLiteral("the KP40 with serial number 0000010004"),
                                   QStringLiteral(", and no reply came when the sensor there was asked which it is.")) +
                          QStringLiteral("OK asks again; Cancel closes this dialog, and Rescan Sensors (F5) shows what "
                                         "is on the line.")});
    env.prompts.shown.clear();

    // OK again: asked, found, written.
    d.cmdOK_Click();
    QStringList found = sent();
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found.mid(0, 2), asked(kAddress));
    EXPECT_TRUE(env.prompts.texts().isEmpty());

    // Another dialog on the same instrument at once: written, nothing asked.
    frmDescription again;
    ASSERT_TRUE(again.Load(sensor));
    sent();
    again.txtSensorName->setText(QStringLiteral("Well 10"));
    again.cmdOK_Click();
    EXPECT_EQ(sent().size(), 1);

    // And a while later: asked again, then written.
    frmDescription later;
    ASSERT_TRUE(later.Load(sensor));
    sent();
    env.clock.advanceMs(Modbus::LeadMoveMs + 1);
    later.txtSensorName->setText(QStringLiteral("Well 11"));
    later.cmdOK_Click();
    const QStringList second = sent();
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second.mid(0, 2), asked(kAddress));
}

// The serial number dialog writes the serial number itself (123456789 = 0x075BCD15, low word
// first). An instrument of the model that already holds the number typed is the one the dialog was
// opened for only when an earlier try of that write may have been taken (its reply lost): then OK
// writes it again. One that merely holds the number (the earlier try was refused, or there was
// none) is another instrument and gets nothing.
TEST_F(SettingsTest, TheSerialNumberDialogTakesTheNumberItWritesOnlyAfterATryThatMayHaveBeenTaken)
{
    struct Case {
        const char* name;
        std::optional<sim::Fault::Kind> firstTry;  // the first OK's write, spoilt so
        bool writtenAgain;
    };
    const Case cases[] = {
        {"no earlier try", std::nullopt, false},
        {"an earlier try's reply lost", sim::Fault::NoReply, true},
        {"an earlier try refused", sim::Fault::Exception, false},
    };
    const QString write123456789 = write(kAddress, 0x8004, {0xCD15, 0x075B});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Instrument& kp44 = add(kAddress, ModelCode::KP44);
        open(kAddress);
        frmSerialNumber d;
        ASSERT_TRUE(d.Load(sensor));
        d.txtSerialNo->setText(QStringLiteral("123456789"));
        if (c.firstTry) {
            env.bus.pushFault(kAddress, sim::Fault{*c.firstTry, 0, gComm.giRetries + 1, {}}.onFunction(16));
            env.prompts.answer(platform::Answer::Yes);
            d.cmdOK_Click();
            env.bus.clearFaults();
            const QStringList first = sent();
            ASSERT_GE(first.size(), 3);
            EXPECT_EQ(first.mid(0, 3), asked(kAddress) + QStringList{write123456789});
            ASSERT_NE(d.result(), QDialog::Accepted);
            Modbus::ForgetOwedReplies();
            env.prompts.shown.clear();
        }
        // The instrument at the address holds the number now (whoever wrote it).
        setSerial(kp44, 123456789);
        env.prompts.answer(platform::Answer::Yes);
        d.cmdOK_Click();
        QStringList expected = asked(kAddress);
        if (c.writtenAgain)
            expected << write123456789;
        EXPECT_EQ(sent(), expected);
        QStringList told = env.prompts.texts();
        told.removeFirst();  // the question
        EXPECT_EQ(told, c.writtenAgain
                            ? QStringList{}
                            : QStringList{notThere(QStringLiteral("the KP40 with serial number 0000010004"),
                                                   QStringLiteral(", and another sensor answers there now: a KP40 with "
                                                                  "serial number 0123456789.")) +
                                          kCloseRescanOpen});
        EXPECT_EQ(d.result() == QDialog::Accepted, c.writtenAgain);
        env.bus.remove(kAddress);
        env.prompts.shown.clear();
    }
}
