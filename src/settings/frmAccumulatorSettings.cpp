/*
 * Two modal dialogs for the pulse accumulator: one edits three register values and an auto-reset
 * flag, the other only sends a reset. Each Display builds its dialog on the stack, lets Load
 * prepare it, and shows it only if Load returns true. OK then obtains the sensor, validates any
 * input, passes LineForWriting and sends the writes, in that order. A failure at one of these
 * points returns without accept(), so the dialog stays open.
 */
#include "settings/frmAccumulatorSettings.h"

#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "settings/LoggerSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace AC = Accumulator;

frmAccumulatorSettings::frmAccumulatorSettings(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmAccumulatorSettings"), QLatin1String(AC::kCaption), parent)
{
    auto* grid = new QGridLayout;
    struct Line {
        QLineEdit** box;
        const char* name;
        const char* label;
        const char* unit;
        const char* explanation;
    };
    // Each entry holds the address of a member pointer, so the loop below both builds the box and
    // stores it in its txt member. The order here sets only the layout; the register order is
    // fixed separately in Load and cmdOK_Click.
    const Line lines[] = {
        {&txtMinSwitchClosed, "txtMinSwitchClosed", "Minimum switch closed time:", "mS",
         "(Amount of time switch must remain closed  to be counted as a pulse.)"},
        {&txtMinSwitchOpen, "txtMinSwitchOpen", "Minimum switch open time:", "mS",
         "(Amount of time switch must remain open before new closure will be recognized.)"},
        {&txtDivider, "txtDivider", "Pre-scale divider:", "",
         "(Each pulse increments pre-scaler. Enter number of pulses before main count is incremented and pre-scaler "
         "reset.)"},
    };
    // Each entry takes two grid rows: label, box and unit on r, the explanation across all three
    // columns on r + 1. Three entries fill rows 0 to 5, so Auto-Reset lands on row 6 and Reset Now
    // on row 7.
    int r = 0;
    for (const Line& line : lines) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QLatin1String(line.name));
        box->setAlignment(Qt::AlignRight);
        *line.box = box;
        grid->addWidget(new QLabel(QLatin1String(line.label), this), r, 0);
        grid->addWidget(box, r, 1);
        grid->addWidget(new QLabel(QLatin1String(line.unit), this), r, 2);
        auto* explanation = new QLabel(QLatin1String(line.explanation), this);
        explanation->setWordWrap(true);
        grid->addWidget(explanation, r + 1, 0, 1, 3);
        r += 2;
        // The box is named in its refusals by its caption, without the colon.
        box->setProperty("caption", QLatin1String(line.label).chopped(1));
        // box is captured by value because the loop's local pointer is gone by the time the check
        // runs.
        AddCheck(box, [this, box] { return Validate(box); });
    }
    chkAutoReset = new QCheckBox(QStringLiteral("Auto-Reset"), this);
    chkAutoReset->setObjectName(QStringLiteral("chkAutoReset"));
    grid->addWidget(chkAutoReset, r, 0);
    grid->addWidget(new QLabel(QStringLiteral("(Resets accumulator every time a record is recorded.)"), this), r++, 1, 1, 2);
    chkResetNow = new QCheckBox(QStringLiteral("Reset Now"), this);
    chkResetNow->setObjectName(QStringLiteral("chkResetNow"));
    grid->addWidget(chkResetNow, r, 0);
    grid->addWidget(new QLabel(QStringLiteral("(Resets accumulator when you press OK.)"), this), r, 1, 1, 2);
    body()->addLayout(grid);

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmAccumulatorSettings::cmdOK_Click);
}

void frmAccumulatorSettings::Display(CSensor& sensor)
{
    frmAccumulatorSettings dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmAccumulatorSettings::Load(CSensor& sensor)
{
    // A logger with sessions cannot be configured here: its banner has no override.
    if (!Start(sensor, cmdOK, Guard::Banner))
        return false;
    Modbus::WaitModbusIdle();
    // Three words, used below as closed time, open time and divider; cmdOK_Click builds its words
    // in the same order, and the two must stay in step.
    RegisterWords flow(3, 0);
    RegisterWords flag(1, 0);
    // Boxes filled with made-up values would be written back by OK: a failed read opens nothing.
    if (Failed(QLatin1String(AC::kReadFlowOperation), sensor.QueryKXR_Digital_FlowConfig(flow)) ||
        Failed(QLatin1String(AC::kReadClearOperation), sensor.QueryKXR_Digital_AutoClear(flag)))
        return false;
    txtMinSwitchClosed->setText(AC::Text(flow[0]));
    txtMinSwitchOpen->setText(AC::Text(flow[1]));
    txtDivider->setText(AC::Text(flow[2]));
    // Only the value 1 shows as on. Any other word leaves the box clear, and OK then writes 0.
    chkAutoReset->setChecked(flag[0] == 1);
    // Reset Now is a one-time action with no stored state to show, so it starts clear.
    chkResetNow->setChecked(false);
    return true;
}

bool frmAccumulatorSettings::Validate(QLineEdit* box)
{
    QString message;
    // Runs the same conversion that cmdOK_Click uses for its values, so a text accepted here also
    // converts there. The refusal text comes back in message.
    if (AC::Value(box->property("caption").toString(), box->text(), &message))
        return true;
    platform::prompts().message(message, platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                                platform::Answer::OK);
    return false;
}

void frmAccumulatorSettings::cmdOK_Click()
{
    CSensor* sensor = Sensor();
    if (!sensor || !CheckAll())
        return;
    QString unused;
    // The result is dereferenced without a test, which holds only because CheckAll has just
    // accepted the same texts through Validate. Taking the values before that check could
    // dereference an empty result.
    const auto value = [&unused](QLineEdit* box) { return *AC::Value(box->property("caption").toString(), box->text(), &unused); };
    const RegisterWords flow{value(txtMinSwitchClosed), value(txtMinSwitchOpen), value(txtDivider)};
    const RegisterWords flag{chkAutoReset->isChecked() ? 1 : 0};
    if (!LineForWriting())
        return;
    // In order, the first failure ending them: its box, under the step's own title and words,
    // says what went through before it and what was not sent; the dialog stays open for OK to
    // write them all again.
    const QString flowFailed = QLatin1String(AC::kFlowFailed);
    const QString flowTitle = QLatin1String(AC::kFlowFailedTitle);
    const QString clearFailed = QLatin1String(AC::kClearFailed);
    const QString clearTitle = QLatin1String(AC::kClearFailedTitle);
    const Modbus::WritePermit& permit = Permit();
    // The steps capture sensor, permit, flow and flag by reference, so they must run before this
    // method returns and must not be stored for later.
    std::vector<WriteStep> steps{
        {QLatin1String(AC::kFlowStep), [&] { return sensor->QueryKXR_Digital_FlowConfigWrite(permit, flow); }, flowTitle,
         flowFailed},
        {QLatin1String(AC::kClearStep), [&] { return sensor->QueryKXR_Digital_AutoClearWrite(permit, flag); }, clearTitle,
         clearFailed},
    };
    // Added last, so the accumulator is reset only after both configuration writes have succeeded;
    // if either fails, the count is left alone.
    if (chkResetNow->isChecked())
        steps.push_back({QLatin1String(AC::kResetChange), [&] { return sensor->KXR_ResetDigital(permit); }, clearTitle,
                         clearFailed});
    if (!WriteSteps(steps))
        return;
    accept();
}

frmResetAccumulator::frmResetAccumulator(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmResetAccumulator"), QLatin1String(AC::kResetCaption), parent)
{
    body()->addWidget(new QLabel(QLatin1String(AC::kResetQuestion), this));
    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmResetAccumulator::cmdOK_Click);
}

void frmResetAccumulator::Display(CSensor& sensor)
{
    frmResetAccumulator dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

// Nothing is read from the logger, as the dialog shows no values; the result of Start alone
// decides whether it opens.
bool frmResetAccumulator::Load(CSensor& sensor) { return Start(sensor, cmdOK, Guard::TitleOnly); }

void frmResetAccumulator::cmdOK_Click()
{
    CSensor* sensor = Sensor();
    if (!sensor)
        return;
    if (!LineForWriting())
        return;
    // Created before the write goes out, then given to Written with the status so that the outcome
    // can be judged.
    const WriteOutcome::Watch watch;
    // rc is declared outside the braces because writing must be destroyed as soon as the call
    // returns, before Written reports the result.
    StatusCode rc = stsOK;
    {
        const Writing writing(QLatin1String(AC::kResetChange));
        rc = sensor->KXR_ResetDigital(Permit());
    }
    if (!Written(QLatin1String(AC::kResetOperation), rc, watch, AC::ResetMayBeDoneText()))
        return;
    accept();
}
