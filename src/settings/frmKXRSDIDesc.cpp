/*
 * Edits the logger's SDI reports, each held as a 16-bit mask of selected parameters. Load reads
 * the masks into masks_, ReportTabs_Click shows the chosen one as check boxes, and tbBase_Click
 * folds every change straight back into it, so switching tabs keeps unsaved edits. current_ names
 * the mask being edited, and loading_ silences the box handler while Load clears the boxes.
 * btSave_Click sends all the masks in one write.
 */
#include "settings/frmKXRSDIDesc.h"

#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "settings/LoggerSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace SR = SdiReports;

frmKXRSDIDesc::frmKXRSDIDesc(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmKXRSDIDesc"), QLatin1String(SR::kCaption), parent)
{
    lblSensor->hide();  // this dialog has no title line
    ReportTabs = new QTabBar(this);
    ReportTabs->setObjectName(QStringLiteral("ReportTabs"));
    for (const QString& text : SR::TabTexts())
        ReportTabs->addTab(text);
    body()->addWidget(ReportTabs);

    auto* grid = new QGridLayout;
    const QStringList texts = SR::BoxTexts();
    // Boxes run down the columns, eight to a column: box 10 goes to row 2, column 1.
    for (int i = 0; i < SR::kBoxes; ++i) {
        auto* box = new QCheckBox(texts[i], this);
        box->setObjectName(QStringLiteral("tbBase"));
        box->setProperty("index", i);
        grid->addWidget(box, i % 8, i / 8);
        tbBase << box;
        // toggled also fires when code calls setChecked, not just on a user's click, which is why
        // tbBase_Click has to test loading_.
        connect(box, &QCheckBox::toggled, this, [this] { tbBase_Click(); });
    }
    body()->addLayout(grid);

    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("Select up to 9 Parameters"), this));
    count->addStretch(1);
    count->addWidget(new QLabel(QStringLiteral("Number Currently  Selected"), this));
    lblNParams = new QLabel(QStringLiteral("0"), this);
    lblNParams->setObjectName(QStringLiteral("lblNParams"));
    count->addWidget(lblNParams);
    body()->addLayout(count);
    lblWarning = new QLabel(QLatin1String(SR::kWarning), this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setStyleSheet(QStringLiteral("color: #FF0000"));
    lblWarning->hide();
    body()->addWidget(lblWarning);

    btSave = addButton(QStringLiteral("btSave"), QStringLiteral("Save"));
    btSave->setDefault(true);
    cmdCancel->setObjectName(QStringLiteral("btCancel"));
    // An alias for the base dialog's cancel button, not a second button.
    btCancel = cmdCancel;
    connect(btSave, &QPushButton::clicked, this, &frmKXRSDIDesc::btSave_Click);
    // Connected after the tabs and labels exist: adding the first tab already emits
    // currentChanged, and the handler would then use lblNParams before it was created.
    connect(ReportTabs, &QTabBar::currentChanged, this, [this](int) { ReportTabs_Click(); });
}

void frmKXRSDIDesc::Display(CSensor& sensor)
{
    frmKXRSDIDesc dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmKXRSDIDesc::Load(CSensor& sensor)
{
    Keep(sensor);
    channels_ = sensor.ChannelCount();
    // Without this flag, clearing a checked box would call tbBase_Click and rewrite the current
    // mask from half-cleared boxes.
    loading_ = true;
    ReportTabs->setCurrentIndex(0);
    current_ = 0;
    for (int i = 0; i < SR::kBoxes; ++i) {
        tbBase[i]->setChecked(false);
        // Boxes at or beyond the channel count cannot be changed: with 5 channels, only boxes 0 to
        // 4 are enabled.
        tbBase[i]->setEnabled(i < channels_);
    }
    loading_ = false;
    std::vector<qint16> read(SR::kReports, 0);
    // Saving reports that were never read would clear the logger's own.
    if (Failed(QLatin1String(SR::kReadOperation), sensor.QueryKXR_SDI_Descriptors(read)))
        return false;
    // The cast keeps the bit pattern, so a word read as -1 becomes 65535 with all 16 bits set.
    for (int r = 0; r < SR::kReports; ++r)
        masks_[static_cast<std::size_t>(r)] = static_cast<quint16>(read[static_cast<std::size_t>(r)]);
    // Called directly because setCurrentIndex(0) emits nothing when tab 0 is already current, and
    // the masks had not been read at that point anyway.
    ReportTabs_Click();
    return true;
}

void frmKXRSDIDesc::showCount(int count)
{
    lblNParams->setText(QString::number(count));
    // Colour and warning are set on every call, so dropping back within the limit clears both.
    const bool tooMany = SR::TooMany(count);
    lblNParams->setStyleSheet(tooMany ? QStringLiteral("color: #FF0000") : QStringLiteral("color: #000000"));
    lblWarning->setVisible(tooMany);
}

void frmKXRSDIDesc::ReportTabs_Click()
{
    // currentIndex() is -1 when no tab is selected; clamping keeps the index inside masks_.
    // current_ must change before the boxes do, since their handler writes to masks_[current_].
    current_ = std::clamp(ReportTabs->currentIndex(), 0, SR::kReports - 1);
    const quint16 mask = masks_[static_cast<std::size_t>(current_)];
    const std::vector<bool> checks = SR::ChecksFromMask(mask, channels_);
    // Loading a report rewrites its mask from its boxes when any box changes, as a click does.
    for (std::size_t i = 0; i < checks.size(); ++i)
        tbBase[int(i)]->setChecked(checks[i]);
    // Counts the stored mask rather than the local copy, because the loop above may have rewritten
    // it.
    showCount(SR::Count(masks_[static_cast<std::size_t>(current_)], channels_));
}

void frmKXRSDIDesc::tbBase_Click()
{
    if (loading_)
        return;
    std::vector<bool> checks;
    for (int i = 0; i < SR::kBoxes; ++i)
        checks.push_back(tbBase[i]->isChecked());
    // A reference, so the assignment below updates the stored report itself.
    quint16& mask = masks_[static_cast<std::size_t>(current_)];
    mask = SR::MaskFromChecks(checks, channels_, mask);
    showCount(SR::Count(mask, channels_));
}

void frmKXRSDIDesc::btSave_Click()
{
    CSensor* sensor = Sensor();
    if (!sensor)
        return;
    // Every report is sent, not just the one on show; the cast back to signed again keeps the
    // bits, 65535 becoming -1.
    std::vector<qint16> values;
    for (const quint16 m : masks_)
        values.push_back(static_cast<qint16>(m));
    // A failed write keeps the dialog open with the reports, for Save to send them again.
    if (!LineForWriting(btSave->text()))
        return;
    const WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    {
        // The button's caption is passed along because this dialog's button reads Save rather than
        // OK.
        const Writing writing(QLatin1String(SR::kChange), btSave->text());
        rc = sensor->QueryKXR_SDI_DescriptorsWrite(Permit(), values);
    }
    if (!Written(QLatin1String(SR::kWriteOperation), rc, watch, SR::MayBeHeldText()))
        return;
    accept();
}
