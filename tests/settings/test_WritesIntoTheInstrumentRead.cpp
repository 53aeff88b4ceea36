// A settings dialog whose port was opened again since its instrument was read (the adapter may
// have been plugged into another instrument at the same address) writes only into that
// instrument: what answers there is asked who it is first. On a port never opened again nothing
// more is sent.

#include "ModelCodes.h"
#include "SettingsFixture.h"

#include "platform/SerialLine.h"
#include "settings/frmDescription.h"
#include "settings/frmSerialNumber.h"

#include <functional>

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
    return QStringLiteral("Nothing was written to the sensor.\r\n\r\nThe communications port was opened again since this "
                          "dialog read %1 at address 4%2\r\n\r\n")
               .arg(read, what);
}
const QString kCloseRescanOpen =
    QStringLiteral("Cancel closes this dialog. Then Rescan Sensors (F5), and open the dialog again for the sensor on the "
                   "line.");

}  // namespace

// The name dialog on the KP44 at address 4 (serial number 10004), "Well 9" typed ("We" 0x5765,
// "ll" 0x6C6C, " 9" 0x2039, then blanks to the 16 words of its name area). Line unchanged: the write alone, as ever.
// Opened again with the same instrument there: function 17, then the serial number (2 words at
// 0x8004), then the write. With another there (a twin with another serial number, another model,
// a device outside the family), or one that has no serial number to tell it by: nothing written,
// and the box says what answers. The KC40 that replaces it reads its serial number at 0x8004
// too, as every new-layout model.
TEST_F(SettingsTest, ANameGoesOnlyIntoTheInstrumentTheDialogWasOpenedFor)
{
    struct Case {
        const char* name;
        bool reopened;
        std::function<void(sim::Bus&)> before;  // the instrument as the dialog reads it
        std::function<void(sim::Bus&)> after;   // what answers once the port is open again
        bool asksSerial;
        QString told;  // empty: written
    };
    const QString kp = QStringLiteral("the KP40 with serial number 0000010004");
    const Case cases[] = {
        {"line unchanged", false, {}, {}, false, {}},
        {"the same instrument", true, {}, {}, true, {}},
        {"a twin", true, {}, [](sim::Bus& bus) { setSerial(*bus.find(kAddress), 30004); }, true,
         notThere(kp, QStringLiteral(", and another sensor answers there now: a KP40 with serial number 0000030004.")) +
             kCloseRescanOpen},
        {"another model", true, {},
         [](sim::Bus& bus) {
             bus.remove(kAddress);
             bus.add(sim::makeInstrument(kAddress, ModelCode::KC40, {.serial = 20004}));
         },
         true,
         notThere(kp, QStringLiteral(", and another sensor answers there now: a KC40 with serial number 0000020004.")) +
             kCloseRescanOpen},
        {"a device outside the family", true, {}, [](sim::Bus& bus) { bus.find(kAddress)->identity = {0x1234, 0x5678}; },
         false, notThere(kp, QStringLiteral(", and a device that is not a sensor answers there now.")) + kCloseRescanOpen},
        {"no serial number", true, [](sim::Bus& bus) { setSerial(*bus.find(kAddress), 0); }, {}, true,
         notThere(QStringLiteral("the KP40"),
                  QStringLiteral(", which has no serial number: the KP40 that answers there now cannot be told from it.")) +
             kCloseRescanOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Instrument& kp44 = add(kAddress, ModelCode::KP44);
        const int nameWords = kp44.reg(0x8000 + 20);  // the header's size of the name area
        ASSERT_EQ(nameWords, 16);
        const int nameArea = 0x8000 + kp44.reg(0x8000 + 21);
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

        QStringList expected;
        if (c.reopened)
            expected << sensortest::idRequest(kAddress);
        if (c.asksSerial)
            expected << read(kAddress, 0x8004, 2);
        if (c.told.isEmpty()) {
            std::vector<int> name{0x5765, 0x6C6C, 0x2039};
            name.resize(std::size_t(nameWords), 0x2020);
            expected << writeWords(kAddress, nameArea, name);
        }
        EXPECT_EQ(sent(), expected);
        EXPECT_EQ(env.prompts.texts(), c.told.isEmpty() ? QStringList{} : QStringList{c.told});
        env.bus.remove(kAddress);
        env.prompts.shown.clear();
    }
}

// After the port was opened again: what answers is known as the dialog's instrument once found
// there, so OK again asks nothing more; nothing answering is told with OK as the next step, and
// OK once the instrument answers writes.
TEST_F(SettingsTest, AnInstrumentFoundAgainIsAskedOnceAndSilenceLeavesOkToAskAgain)
{
    add(kAddress, ModelCode::KP44);
    open(kAddress);
    frmDescription d;
    ASSERT_TRUE(d.Load(sensor));
    d.txtSensorName->setText(QStringLiteral("Well 9"));
    platform::NextLineGeneration();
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
    EXPECT_EQ(found.mid(0, 2), (QStringList{sensortest::idRequest(kAddress), read(kAddress, 0x8004, 2)}));
    EXPECT_TRUE(env.prompts.texts().isEmpty());

    // Another dialog on the same instrument: nothing asked, found on this opening of the port.
    frmDescription again;
    ASSERT_TRUE(again.Load(sensor));
    again.txtSensorName->setText(QStringLiteral("Well 10"));
    again.cmdOK_Click();
    ASSERT_EQ(sent().size(), 1);
}

// The serial number dialog writes the serial number itself: an instrument that already holds the
// number typed (an earlier OK's write was taken, its reply lost) is still the one it was opened
// for, and takes it again (123456789 = 0x075BCD15, low word first); one that holds another is not.
TEST_F(SettingsTest, TheSerialNumberDialogTakesTheNumberItWritesAsTheInstrumentsOwn)
{
    for (const quint32 held : {quint32(123456789), quint32(123456780)}) {
        SCOPED_TRACE(held);
        sim::Instrument& kp44 = add(kAddress, ModelCode::KP44);
        open(kAddress);
        frmSerialNumber d;
        ASSERT_TRUE(d.Load(sensor));
        d.txtSerialNo->setText(QStringLiteral("123456789"));
        platform::NextLineGeneration();
        setSerial(kp44, held);
        env.prompts.answer(platform::Answer::Yes);
        d.cmdOK_Click();
        QStringList expected{sensortest::idRequest(kAddress), read(kAddress, 0x8004, 2)};
        if (held == 123456789)
            expected << write(kAddress, 0x8004, {0xCD15, 0x075B});
        EXPECT_EQ(sent(), expected);
        QStringList told = env.prompts.texts();
        told.removeFirst();  // the question
        EXPECT_EQ(told, held == 123456789
                            ? QStringList{}
                            : QStringList{notThere(QStringLiteral("the KP40 with serial number 0000010004"),
                                                   QStringLiteral(", and another sensor answers there now: a KP40 with "
                                                                  "serial number 0123456780.")) +
                                          kCloseRescanOpen});
        env.bus.remove(kAddress);
        env.prompts.shown.clear();
    }
}
