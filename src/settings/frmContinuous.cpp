#include "settings/frmContinuous.h"

#include "link/STS.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/WriteOutcome.h"
#include "settings/ContinuousRate.h"
#include "link/TypedNumber.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace CR = ContinuousRate;

frmContinuous::frmContinuous(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmContinuous"), QLatin1String(CR::kCaption), parent)
{
    auto* grid = new QGridLayout;
    cboRate = new QComboBox(this);
    cboRate->setObjectName(QStringLiteral("cboRate"));
    cboRate->setEditable(false);
    cboRate->setToolTip(QStringLiteral("Select samples per second for continuous"));
    txtInterval = new QLineEdit(this);
    txtInterval->setObjectName(QStringLiteral("txtInterval"));
    txtInterval->setAlignment(Qt::AlignRight);
    auto* rateLabel = new QLabel(QStringLiteral("Continuous &Rate:"), this);
    rateLabel->setBuddy(cboRate);
    auto* intervalLabel = new QLabel(QStringLiteral("&Interval:"), this);
    intervalLabel->setBuddy(txtInterval);
    grid->addWidget(rateLabel, 0, 0);
    grid->addWidget(cboRate, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("/ sec"), this), 0, 2);
    grid->addWidget(intervalLabel, 1, 0);
    grid->addWidget(txtInterval, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("ms."), this), 1, 2);
    body()->addLayout(grid);

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmContinuous::cmdOK_Click);
    connect(cboRate, qOverload<int>(&QComboBox::activated), this, [this](int) { cboRate_Click(); });
}

void frmContinuous::Display(CSensor& sensor)
{
    frmContinuous dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmContinuous::Load(CSensor& sensor)
{
    // Model 1 keeps its interval in its advanced calibration block, and its rates follow the
    // firmware its status block gives; the new layout's come with its header.
    std::vector<SensorImage::Part> needs;
    if (Models::Is(sensor.SensorCode(), Model::KP40))
        needs = {SensorImage::Part::AdvancedCal, SensorImage::Part::Status};
    if (!Start(sensor, cmdOK, Guard::BannerWithOverride, needs))
        return false;
    txtInterval->setText(CR::IntervalText(CR::ShownInterval(sensor.ContinousInterval())));
    Utils::LockControl(txtInterval, true);
    cboRate->clear();
    const QStringList rates = CR::Rates(sensor.SensorCode(), sensor.FirmwareVersion());
    cboRate->addItems(rates);
    // The rate the instrument's interval stands for; the box keeps the instrument's interval.
    cboRate->setCurrentIndex(CR::Preselect(rates, sensor.ContinousInterval()));
    // A rate no entry offers is still shown, in the place of a choice, so the list never opens
    // blank on the instrument's own setting.
    cboRate->setPlaceholderText(CR::RateText(sensor.ContinousInterval()));
    return true;
}

void frmContinuous::cboRate_Click()
{
    const std::optional<double> rate = TypedNumber::Parse(cboRate->currentText());
    if (rate)
        txtInterval->setText(CR::IntervalText(CR::IntervalOf(*rate)));
}

void frmContinuous::cmdOK_Click()
{
    CSensor* sensor = Sensor();
    if (!sensor)
        return;
    // Without a chosen rate OK writes the interval the instrument has, unless it has none that
    // could be written back (an interval that was never read).
    const std::optional<qint64> interval = TypedNumber::Whole(txtInterval->text(), 1, CR::kLongestInterval);
    if (!interval) {
        // A fraction or a number with two readings is refused under the box's caption.
        const QString notNumeric = QLatin1String(CR::kNotNumeric);
        platform::prompts().message(TypedNumber::WholeRefusalText(QStringLiteral("Interval"), txtInterval->text(), 1,
                                                                  CR::kLongestInterval, notNumeric, notNumeric),
                                    platform::Icon::None, platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        cboRate->setFocus();
        return;
    }
    // A write whose reply was lost went out: the instrument may sample at the new interval or at
    // the old one, and says so (unless the port died under it, which the link has told). A
    // refusal, or a reply that does not match, is told as it is. Either way the dialog stays
    // open, and OK sends it again.
    if (!LineForWriting())
        return;
    const WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    {
        const Writing writing(QStringLiteral("the new continuous interval"));
        rc = sensor->QueryContinousIntervalWrite(Permit(), double(*interval));
    }
    if (!Written(QLatin1String(CR::kOperation), rc, watch, CR::MayBeHeldText(*interval)))
        return;
    accept();
}
