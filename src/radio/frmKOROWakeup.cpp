/*
 * Reads a radio unit's wake interval, shows it as a choice of saver modes and writes the chosen
 * interval back. Display runs the dialog only when Load has succeeded, and Load keeps the sensor
 * that cmdOK_Click later takes back from Sensor(). The text of txtRadio is the value that counts:
 * a click on a mode puts its seconds there, and the check, the Super Saver question and the write
 * all read that text, not the radio buttons. The box therefore does its work even while it is
 * hidden.
 */
#include "radio/frmKOROWakeup.h"

#include "link/STS.h"
#include "platform/Platform.h"
#include "platform/widgets/WindowTitle.h"
#include "radio/RadioSettings.h"
#include "sensor/CSensor.h"
#include "sensor/RegisterMap.h"
#include "sensor/ui/StandardDialog.h"
#include "shell/ui/Look.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
namespace SW = RegisterMap::Switch;
}  // namespace

frmKOROWakeup::frmKOROWakeup(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmKOROWakeup"), QStringLiteral("KoroData\u00AE Power Saver Mode"), parent)
{
    setWindowFlags(widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint));
    auto* intro = new QLabel(QStringLiteral("These power saving features are in effect only if Radio Timeout is not "
                                            "set to OFF. Set the Radio Timeout from the Configuration Menu, option "
                                            "Timeouts."),
                             this);
    intro->setObjectName(QStringLiteral("Label1"));
    intro->setWordWrap(true);
    body()->addWidget(intro);

    auto* grid = new QGridLayout;
    // Captions, notes and optMode share one index, which optMode_Click casts to PowerSaver::Mode.
    // Their order has to follow that enum.
    const QString captions[] = {QStringLiteral("Power Saver Off"), QStringLiteral("Minimum Saver"),
                                QStringLiteral("Normal Saver"), QStringLiteral("Super Saver"), QStringLiteral("Custom")};
    const std::vector<std::vector<QString>> notes{
        {QStringLiteral("-- Use only when connected to reliable, constant power source.")},
        {QStringLiteral("(Wakes up once every 5 seconds)"),
         QStringLiteral("-- Provides some power saving while allowing faster scanning.")},
        {QStringLiteral("(Wakes up once every 30 seconds)"),
         QStringLiteral("-- Optimum power saving for most applications.")},
        {QStringLiteral("(Wakes up once every 2 hours)"),
         QStringLiteral("-- Use ONLY for boxes directly connected to a PC,"),
         QStringLiteral("or for the downstream unit (right hand unit) of a repeater set.")},
        {QStringLiteral("-- Use values greater than 30 seconds ONLY for boxes directly connected "),
         QStringLiteral("to a PC,  or for the downstream unit (right hand unit) of a repeater set.")}};
    // The row moves on with the notes, not with the modes: a button sits beside its first note.
    // With 1, 2, 2, 3 and 2 notes the buttons land on rows 0, 1, 3, 5 and 8. A mode without notes
    // would share its row with the next one.
    int row = 0;
    txtRadio = new QLineEdit(this);
    txtRadio->setObjectName(QStringLiteral("txtRadio"));
    txtRadio->setAlignment(Qt::AlignRight);
    auto* secs = new QLabel(QStringLiteral("secs"), this);
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(captions[i], this);
        b->setObjectName(QStringLiteral("optMode"));
        look::SetIndex(b, i);
        optMode[std::size_t(i)] = b;
        grid->addWidget(b, row, 0);
        if (i == PowerSaver::Custom) {
            grid->addWidget(txtRadio, row, 1);
            grid->addWidget(secs, row, 2);
            customLabels_.push_back(txtRadio);
            customLabels_.push_back(secs);
        }
        for (const QString& text : notes[std::size_t(i)]) {
            auto* l = new QLabel(text, this);
            grid->addWidget(l, row++, 3);
            if (i == PowerSaver::Off)
                offLabels_.push_back(l);
            if (i == PowerSaver::Custom)
                customLabels_.push_back(l);
        }
        // The clicked signal comes from the user alone; setChecked does not raise it, so Load
        // calls optMode_Click itself.
        connect(b, &QRadioButton::clicked, this, [this, i] { optMode_Click(i); });
    }
    body()->addLayout(grid);
    // The modes that are not offered stay out of sight with their notes.
    optMode[PowerSaver::Off]->setVisible(false);
    optMode[PowerSaver::Custom]->setVisible(false);
    for (QWidget* w : offLabels_)
        w->setVisible(false);
    for (QWidget* w : customLabels_)
        w->setVisible(false);
    txtRadio->setEnabled(false);

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmKOROWakeup::cmdOK_Click);
    SelectAllOnFocus(txtRadio);
    AddCheck(txtRadio, [this] { return txtRadio_Validate(); });
}

void frmKOROWakeup::Display(CSensor& sensor)
{
    frmKOROWakeup dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

// Each step depends on the one before: the version test needs the status block, and the interval
// is read only from a unit that passed both the test and the standard start.
bool frmKOROWakeup::Load(CSensor& sensor)
{
    // The unit's firmware comes with its status block.
    if (!ReadForDialog(sensor, {SensorImage::Part::Status}, windowTitle()))
        return false;
    if (!Firmware::RadioWakeInterval(sensor.FirmwareVersion())) {
        platform::prompts().warning(QStringLiteral("Saver Mode only available on firmware version 0.18 and later.\r\n"
                                                   "This KoroData is version ") +
                                        sensor.FirmwareVersionText(),
                                    platform::appTitle());
        return false;
    }
    if (!StandardDialogStart(sensor, lblSensor, cmdOK))
        return false;
    Keep(sensor);
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    qint32 interval = 0;
    const StatusCode rc = PowerSaver::ReadInterval(sensor.ModbusAddress(), interval);
    // Put back before the result is looked at, so an error message does not appear under the
    // hourglass.
    platform::desktop().setPointer(platform::Pointer::Default);
    // Without the interval the dialog would offer a made-up one for writing back.
    if (rc != stsOK) {
        STS::ShowStatusError(QLatin1String(KoroTimeouts::kReadOperation), rc);
        return false;
    }
    const int mode = PowerSaver::ModeOf(interval);
    optMode[std::size_t(mode)]->setChecked(true);
    optMode_Click(mode);
    // Must come after optMode_Click, which may have put the mode's own seconds in the box. This
    // way the interval just read is what OK sends when the user picks nothing else.
    txtRadio->setText(PowerSaver::SecondsText(interval));
    return true;
}

void frmKOROWakeup::optMode_Click(int index)
{
    // An empty text stands for a mode without seconds of its own; the box then keeps what it
    // holds. Only Custom opens the box for typing.
    const QString seconds = PowerSaver::SecondsOfMode(static_cast<PowerSaver::Mode>(index));
    if (!seconds.isEmpty())
        txtRadio->setText(seconds);
    txtRadio->setEnabled(index == PowerSaver::Custom);
}

bool frmKOROWakeup::txtRadio_Validate()
{
    const PowerSaver::Checked c = PowerSaver::ValidateSeconds(txtRadio->text());
    if (!c.message.isEmpty()) {
        platform::prompts().message(c.message, platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        return false;
    }
    // The box takes the text as the check returns it, so the question and the write in cmdOK_Click
    // work from the checked form.
    txtRadio->setText(c.text);
    return true;
}

void frmKOROWakeup::cmdOK_Click()
{
    CSensor* sensor = Sensor();
    if (!sensor || !CheckAll())
        return;
    // Asked after CheckAll, since it judges the checked text. No is the default, and any answer
    // but Yes returns with nothing written and the dialog still open.
    if (PowerSaver::NeedsSuperSaverQuestion(txtRadio->text()) &&
        platform::prompts().message(QStringLiteral("Warning, Super Saver should be used only for directly connected "
                                                   "boxes, or for the downstream unit (Right$ hand unit) of a repeater "
                                                   "set.\r\n\r\nContinue?"),
                                    platform::Icon::Warning, platform::Buttons::YesNo, platform::appTitle(),
                                    platform::Answer::No) != platform::Answer::Yes)
        return;
    if (!LineForWriting())
        return;
    // A failed write keeps the dialog open for another try or Cancel.
    const WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    {
        // The braces end this object's life right after the write, before Written deals with the
        // result.
        const Writing writing(QLatin1String(PowerSaver::kChange));
        rc = PowerSaver::WriteInterval(Permit(), PowerSaver::RegisterValue(txtRadio->text()));
    }
    if (!Written(QLatin1String(PowerSaver::kWriteOperation), rc, watch, PowerSaver::MayBeHeldText()))
        return;
    // Noted before Refresh reads the sensor again, with the same watch that was running during the
    // write. The dialog closes last, and only on this path.
    sensor->NoteWriteBeforeReadBack(QLatin1String(PowerSaver::kChange), watch, rc);
    sensor->Refresh();
    accept();
}
