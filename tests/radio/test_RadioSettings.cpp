// What the radio dialogs compute: time-out checks and the radio-awake rule, power saver modes,
// the hop time, and the AT dialogue with a radio modem; and what their registers carry.

#include "WritePermitForTests.h"
#include "ModelCodes.h"
#include "radio/RadioSettings.h"

#include "SensorFixture.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "sensor/DomainCodes.h"

#include "RadioModule.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

// Checks the radio value rules as plain function calls first, then the same settings as traffic
// against simulated hardware. ModemEnv puts a modem on the serial port for the AT dialogue, while
// RadioRegisters puts a unit on the simulated bus at address 5. The register tests compare several
// sides of one exchange: the status returned, the frames sent, the words left in the unit and the
// bracket lines in the log. Global settings such as gComm and gTicks take part in the results, so
// tests set the ones they depend on before acting. Frames, log lines and prompts build up during a
// test, so each check depends on what was consumed or cleared before it.
TEST(KoroTimeouts, TypedSecondsAreChecked)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Blanks around a number are accepted, but empty text counts as not numeric. The limits 0 and
    // 65535 are themselves valid and match what one 16-bit register can carry. A fraction gets its
    // own message, so 12.5 is not reported as non-numeric.
    for (const Case& c : {Case{"30", ""}, Case{" 0 ", ""}, Case{"65535", ""}, Case{"abc", "Value must be numeric"},
                          Case{"", "Value must be numeric"}, Case{"12.5", "Value must be non fractional"},
                          Case{"-3", "Value must be >= 0"}, Case{"65536", "Value must be <= 65535"}}) {
        EXPECT_EQ(KoroTimeouts::ValidateSeconds(QStringLiteral("Radio Timeout"), QString::fromLatin1(c.text)),
                  QLatin1String(c.message))
            << c.text;
    }
}

TEST(KoroTimeouts, TheRadioAwakeRuleOnlyShortensAndSwitchesWakeUpOn)
{
    // Seconds go in and tenths come out, shorter than the typed time: 30 s is 300 tenths and gives
    // 260, and 1 s is 10 tenths and gives 3. The largest input gives 589800, which needs more than
    // 16 bits.
    EXPECT_EQ(KoroTimeouts::RadioAwakeTenths(30), 260);
    EXPECT_EQ(KoroTimeouts::RadioAwakeTenths(1), 3);
    EXPECT_EQ(KoroTimeouts::RadioAwakeTenths(65535), 589800);

    testsupport::SimEnv env;
    const QString m = QStringLiteral("Modbus");
    // Starting at 300 tenths with wake-up off makes both effects visible. The rule must change the
    // running globals and the saved settings together, otherwise the two would disagree.
    gTicks.glRadioTimeout = 300;
    gComm.gbWakeEnable = false;
    KoroTimeouts::ApplyRadioAwake(30);
    EXPECT_EQ(gTicks.glRadioTimeout, 260);
    EXPECT_EQ(AppSettings::GetText(m, QStringLiteral("RadioTimeout")), "260");
    EXPECT_TRUE(gComm.gbWakeEnable);
    EXPECT_EQ(AppSettings::GetText(m, QStringLiteral("WakeEnable")), "True");

    // The saved text and the running value are both set to 200, so a write to either one would
    // show.
    AppSettings::SaveText(m, QStringLiteral("RadioTimeout"), QStringLiteral("200"));
    gTicks.glRadioTimeout = 200;
    KoroTimeouts::ApplyRadioAwake(30);  // 260 would lengthen it
    EXPECT_EQ(gTicks.glRadioTimeout, 200);
    EXPECT_EQ(AppSettings::GetText(m, QStringLiteral("RadioTimeout")), "200");

    // Zero seconds switches the rule off altogether: wake-up stays disabled and the time-out keeps
    // its 200.
    gComm.gbWakeEnable = false;
    KoroTimeouts::ApplyRadioAwake(0);
    EXPECT_FALSE(gComm.gbWakeEnable);
    EXPECT_EQ(gTicks.glRadioTimeout, 200);
}

TEST(PowerSaver, ModesAndTheirSeconds)
{
    struct Case {
        int value;
        PowerSaver::Mode mode;
        const char* seconds;
    };
    // The register counts quarter seconds, so 119 is 29.75 s and 65535 is 16383.75 s. Normal
    // covers both 119 and 120, while a value that fits no named mode, such as 8, is Custom.
    for (const Case& c : {Case{0, PowerSaver::Off, "0"}, Case{20, PowerSaver::Minimum, "5"},
                          Case{119, PowerSaver::Normal, "29.75"}, Case{120, PowerSaver::Normal, "30"},
                          Case{28800, PowerSaver::Super, "7200"}, Case{8, PowerSaver::Custom, "2"},
                          Case{65535, PowerSaver::Custom, "16383.75"}}) {
        EXPECT_EQ(PowerSaver::ModeOf(c.value), c.mode) << c.value;
        EXPECT_EQ(PowerSaver::SecondsText(c.value), QLatin1String(c.seconds)) << c.value;
        // Text and register value must convert back without loss, which is why the quarter-second
        // fractions are kept in the text.
        EXPECT_EQ(PowerSaver::RegisterValue(PowerSaver::SecondsText(c.value)), c.value);
    }
    EXPECT_EQ(PowerSaver::SecondsOfMode(PowerSaver::Normal), "30");
    EXPECT_EQ(PowerSaver::RegisterValue(QStringLiteral("5")), 20);

    struct Check {
        const char* text;
        const char* message;
        const char* after;
    };
    // Valid input is rounded to the nearest quarter second: 12.6 s is 50.4 quarters, becomes 50
    // and reads 12.5, while 12.9 s is 51.6, becomes 52 and reads 13. Refused input comes back as
    // typed. The upper limit is 65535 / 4 = 16383.75.
    for (const Check& c : {Check{"45", "", "45"}, Check{"12.6", "", "12.5"}, Check{"12.9", "", "13"},
                           Check{"x", "Value must be numeric", "x"}, Check{"-1", "Value must be >= 0", "-1"},
                           Check{"16384", "Value must be <= 16383.75", "16384"}}) {
        const PowerSaver::Checked r = PowerSaver::ValidateSeconds(QString::fromLatin1(c.text));
        EXPECT_EQ(r.message, QLatin1String(c.message)) << c.text;
        EXPECT_EQ(r.text, QLatin1String(c.after)) << c.text;
    }
    EXPECT_TRUE(PowerSaver::NeedsSuperSaverQuestion(QStringLiteral("7200")));
    EXPECT_FALSE(PowerSaver::NeedsSuperSaverQuestion(QStringLiteral("30")));
}

TEST(RfModule, HopTimeStepsAndRoles)
{
    // One step is 7.8125 ms, shown to one decimal: 6 steps are 46.875 and show 46.9, and 20 steps
    // are 156.25 and show 156.3.
    EXPECT_EQ(RfModule::HopTimeText(6), "46.9 mS");
    EXPECT_EQ(RfModule::HopTimeText(40), "312.5 mS");
    EXPECT_EQ(RfModule::HopTimeText(0), "0.0 mS");
    EXPECT_EQ(RfModule::HopTimeText(20), "156.3 mS");
    // Each button holds only its own bound.
    EXPECT_EQ(RfModule::StepDown(6), 6);
    // Stepping down raises anything below 6 to 6, yet 45 only moves to 44 although it is above the
    // upper bound of 40.
    EXPECT_EQ(RfModule::StepDown(0), 6);
    EXPECT_EQ(RfModule::StepDown(45), 44);
    EXPECT_EQ(RfModule::StepUp(40), 40);
    // Stepping up from 0 gives 1, which is still under the lower bound, while 45 is cut to 40.
    EXPECT_EQ(RfModule::StepUp(0), 1);
    EXPECT_EQ(RfModule::StepUp(45), 40);

    // Only two combinations warn: a host anywhere but address 1, and a remote at address 1.
    EXPECT_TRUE(RfModule::RoleWarning(true, 1).isEmpty());
    EXPECT_TRUE(RfModule::RoleWarning(false, 7).isEmpty());
    EXPECT_EQ(RfModule::RoleWarning(true, 7), "Host Radio must be at Address 1 for proper network operation");
    EXPECT_EQ(RfModule::RoleWarning(false, 1), "Remote Radio at Address 1 will conflict with Host radio");
}

namespace {

// The radio modem on the computer's port instead of the bus.
struct ModemEnv {
    // Must be declared before the radio, whose initializer takes this environment's clock.
    testsupport::SimEnv env;
    sim::RadioModuleLine radio{env.clock};
    QString shown;
    ModemEnv()
    {
        platform::setSerial(&radio);
        radio.open(QStringLiteral("sim"), {}, platform::Handshake::None);
    }
    RadioChannel::Dialogue dialogue()
    {
        // The callback holds a pointer to this object, so a dialogue must not outlive the ModemEnv
        // it came from.
        return RadioChannel::Dialogue([this](const QString& t) { shown += t; });
    }
};

}  // namespace

TEST(RadioChannel, TheDialogueAndItsAnswers)
{
    {
        ModemEnv m;
        RadioChannel::Dialogue d = m.dialogue();
        // Time is taken from the simulated clock that the modem shares, so the wait can be
        // compared exactly.
        const qint64 start = m.env.clock.ms();
        d.Wake();
        EXPECT_EQ(m.env.clock.ms() - start, 2700);
        EXPECT_EQ(RadioChannel::LeadingChannel(d.Query()), 3);
        EXPECT_EQ(m.shown, "+++\r\nOK\r\n\r\nATHP\r\n3\r\n\r\n");
        // The escape goes out with two leading spaces and no line end, unlike the command after
        // it. The shown text differs from these bytes, since it leaves out the spaces and includes
        // the answers.
        EXPECT_EQ(m.radio.written(), QByteArray("  +++ATHP\r\n"));
    }
    struct Case {
        const char* what;
        QByteArray confirmation;
        bool ignoreSet;
        bool silent;
        bool ok;
    };
    // Success needs both a confirmation, in either letter case, and a read-back equal to the
    // requested channel. With ignoreSet the modem still confirms but stays on channel 3, so asking
    // for 5 fails.
    for (const Case& c : {Case{"success", "OK", false, false, true}, Case{"lower-case ok", "ok", false, false, true},
                          Case{"wrong read-back", "OK", true, false, false},
                          Case{"no confirmation", "ERROR", false, false, false},
                          Case{"an empty reply", "OK", false, true, false}}) {
        ModemEnv m;
        m.radio.confirmation = c.confirmation;
        m.radio.ignoreSet = c.ignoreSet;
        m.radio.silent = c.silent;
        const RadioChannel::Dialogue::Outcome out = m.dialogue().SetChannel(5);
        EXPECT_EQ(out.ok, c.ok) << c.what;
        // The bytes are the same in every case, so a missing confirmation or a wrong read-back
        // does not cut the sequence short.
        EXPECT_EQ(m.radio.written(), QByteArray("  +++ATHP  5\r\nATHP\r\nATWR\r\n")) << c.what;
        // A refused confirmation still yields a read-back of 5, so the read-back alone does not
        // prove success. A silent modem leaves it without a value.
        if (!c.silent)
            EXPECT_EQ(out.readBack, c.ignoreSet ? 3 : 5) << c.what;
        else
            EXPECT_FALSE(out.readBack) << c.what;
    }
    // Leading line ends and blanks are skipped and reading stops after the digits. Text that does
    // not start with a number gives no channel rather than 0.
    EXPECT_EQ(RadioChannel::LeadingChannel("\r\n 4\r\nOK"), 4);
    EXPECT_EQ(RadioChannel::LeadingChannel("ERROR"), std::nullopt);
    EXPECT_EQ(RadioChannel::LeadingChannel("12"), 12);
}

// ---- The radio dialogs' registers on a simulated radio unit ----

namespace {

// Fixture with one simulated unit on the bus. Logging to the window is switched on so that the
// bracket lines can be observed, and they are picked out of the log by their colour.
class RadioRegisters : public sensortest::SensorTest {
protected:
    static constexpr int kAddress = 5;
    sim::ModelInstrument& box = add(kAddress, ModelCode::KORO);

    RadioRegisters() { gLogging.gbLogToWindow = true; }
    QStringList brackets() const { return env.log.texts(Colors::LogMagenta); }
};

// Builds the opening and closing log lines of one named operation. Comparing the whole list also
// proves that no other operation was logged.
QStringList bracket(const QString& name)
{
    return {QStringLiteral("<<<<< ") + name + QStringLiteral(" <<<<<"), QStringLiteral(">>>>> ") + name + QStringLiteral(" >>>>>")};
}

}  // namespace

TEST_F(RadioRegisters, EachSettingIsTheWordsOfItsRegisters)
{
    using sensortest::read;
    using sensortest::write;
    // Radio time-out 0xF509, switch time-outs 0xF501 and 0xF502, wake interval 0xF508 (quarter
    // seconds), the radio module's role and hop time 0x0100 and 0x0101.
    box.setRegs(0xF501, {0, 0x1234});
    box.setReg(0xF508, 119);
    box.setReg(0xF509, 30);
    box.setRegs(0x0100, {3, 20});

    KoroTimeouts::Values timeouts;
    EXPECT_EQ(KoroTimeouts::Read(kAddress, timeouts), stsOK);
    // Three single-register requests, with the radio time-out first although its address is the
    // highest. Each call to sent() yields only the frames since the previous call, so the write
    // check below lists no reads.
    EXPECT_EQ(sent(), (QStringList{read(5, 0xF509, 1), read(5, 0xF501, 1), read(5, 0xF502, 1)}));
    EXPECT_EQ(timeouts.radio, 30);
    EXPECT_EQ(timeouts.switch1, 0);
    EXPECT_EQ(timeouts.switch2, 0x1234);
    EXPECT_EQ(brackets(), bracket(QStringLiteral("Read Koro Timeouts")));
    env.log.clear();

    // The values are in the order radio, switch 1, switch 2, so 65535 goes to 0xF509 as 0xFFFF, 45
    // to 0xF501 and 0 to 0xF502.
    EXPECT_EQ(KoroTimeouts::Write(WritePermitForTests::At(kAddress), {65535, 45, 0}), stsOK);
    EXPECT_EQ(sent(), (QStringList{write(5, 0xF509, {0xFFFF}), write(5, 0xF501, {45}), write(5, 0xF502, {0})}));
    EXPECT_EQ(box.regs(0xF501, 2), (std::vector<std::uint16_t>{45, 0}));
    EXPECT_EQ(box.reg(0xF509), 0xFFFF);
    EXPECT_EQ(brackets(), bracket(QStringLiteral("Write Koro Timeouts")));
    env.log.clear();

    qint32 interval = -1;
    EXPECT_EQ(PowerSaver::ReadInterval(kAddress, interval), stsOK);
    EXPECT_EQ(interval, 119);
    EXPECT_EQ(PowerSaver::WriteInterval(WritePermitForTests::At(kAddress), 28800), stsOK);
    // 28800 quarter seconds, or 7200 s, is 0x7080 on the wire.
    EXPECT_EQ(sent(), (QStringList{read(5, 0xF508, 1), write(5, 0xF508, {0x7080})}));
    // Reading the interval logs the same name as reading the time-outs, while writing it logs a
    // different one.
    EXPECT_EQ(brackets(), bracket(QStringLiteral("Read Koro Timeouts")) + bracket(QStringLiteral("KoroTimeouts")));
    env.log.clear();

    RfModule::Config config;
    EXPECT_EQ(RfModule::ReadConfig(kAddress, config), stsOK);
    EXPECT_EQ(config.role, 3);
    EXPECT_EQ(config.hopTime, 20);
    EXPECT_EQ(RfModule::WriteConfig(WritePermitForTests::At(kAddress), {RfModule::HostRole, 40}), stsOK);
    // Role and hop time travel together in one two-register request each way, and HostRole is sent
    // as 0.
    EXPECT_EQ(sent(), (QStringList{read(5, 0x0100, 2), write(5, 0x0100, {0, 40})}));
    EXPECT_EQ(box.regs(0x0100, 2), (std::vector<std::uint16_t>{0, 40}));
    // The module's registers are read and written outside any operation.
    EXPECT_TRUE(brackets().isEmpty());
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(RadioRegisters, AFailureEndsTheExchangeAndChangesNothingRead)
{
    using sensortest::read;
    using sensortest::write;
    // Without retries a failed request appears once, which the expected frame lists rely on.
    gComm.giRetries = 0;
    box.setRegs(0xF501, {7, 8});
    box.setReg(0xF509, 9);
    struct Case {
        const char* what;
        int failing;  // the register whose request gets no reply
        std::function<StatusCode()> exchange;
        QStringList frames;
        int boxes;  // message boxes the link shows itself
    };
    // These starting values differ from the unit's 7, 8 and 9, so a partly delivered read would be
    // noticed.
    KoroTimeouts::Values timeouts{1, 2, 3};
    qint32 interval = 4;
    RfModule::Config config{5, 6};
    // The lambdas refer to the variables above, so their final values reflect all the cases. The
    // time-outs read gets its first answer, fails on the second register and never asks for the
    // third. The module read fails on 0x0101 even though its single request starts at 0x0100.
    const std::vector<Case> cases = {
        {"time-outs read", 0xF501, [&] { return KoroTimeouts::Read(kAddress, timeouts); },
         {read(5, 0xF509, 1), read(5, 0xF501, 1)}, 0},
        {"time-outs write", 0xF501, [&] { return KoroTimeouts::Write(WritePermitForTests::At(kAddress), {10, 11, 12}); },
         {write(5, 0xF509, {10}), write(5, 0xF501, {11})}, 0},
        {"wake interval read", 0xF508, [&] { return PowerSaver::ReadInterval(kAddress, interval); }, {read(5, 0xF508, 1)}, 0},
        // The power saver dialog tells it, as a write whose reply was lost.
        {"wake interval write", 0xF508, [&] { return PowerSaver::WriteInterval(WritePermitForTests::At(kAddress), 20); },
         {write(5, 0xF508, {20})}, 0},
        {"module read", 0x0101, [&] { return RfModule::ReadConfig(kAddress, config); }, {read(5, 0x0100, 2)}, 0},
        // The RF configuration dialog tells it, as a write whose reply was lost.
        {"module write", 0x0100, [&] { return RfModule::WriteConfig(WritePermitForTests::At(kAddress), {0, 7}); }, {write(5, 0x0100, {0, 7})}, 0},
    };
    for (const Case& c : cases) {
        env.prompts.shown.clear();
        failRegisters(kAddress, c.failing, c.failing);
        EXPECT_NE(c.exchange(), stsOK) << c.what;
        EXPECT_EQ(sent(), c.frames) << c.what;
        EXPECT_EQ(int(env.prompts.shown.size()), c.boxes) << c.what;
        // A failed exchange must also lower the busy flag, not just a successful one.
        EXPECT_FALSE(gBusy.gbModbusOpActive) << c.what;
        // Faults would otherwise carry over: the module write covers 0x0101, which the case before
        // it made fail.
        env.bus.clearFaults();
    }
    // What was read before the failure is not handed out; the write stopped at its failure (the
    // unit took the unanswered write).
    EXPECT_EQ(timeouts.radio, 1);
    EXPECT_EQ(timeouts.switch1, 2);
    EXPECT_EQ(timeouts.switch2, 3);
    EXPECT_EQ(interval, 4);
    EXPECT_EQ(config.role, 5);
    EXPECT_EQ(config.hopTime, 6);
    // 11 arrived although its reply was lost, while 8 is the old value because the request for
    // 0xF502 was never sent.
    EXPECT_EQ(box.regs(0xF501, 2), (std::vector<std::uint16_t>{11, 8}));
}
