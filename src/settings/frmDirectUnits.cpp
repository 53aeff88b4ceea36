#include "settings/frmDirectUnits.h"

#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/ReferenceFile.h"
#include "sensor/Units.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace DU = DirectUnits;

frmDirectUnits::frmDirectUnits(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmDirectUnits"), QLatin1String(DU::kCaption), parent)
{
    auto* grid = new QGridLayout;
    const char* captions[] = {"Temperature:", "Pressure:", "mV:", "Voltage:", "4 - 20 mA:", "Generic Digital:"};
    const char* names[] = {"cboTemperature", "cboPressure", "cbomV", "cboVoltage", "cbo4_20", "cboDigital"};
    QComboBox** lists[] = {&cboTemperature, &cboPressure, &cbomV, &cboVoltage, &cbo4_20, &cboDigital};
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QLatin1String(captions[i]), this);
        label->setObjectName(QStringLiteral("lblUnits"));
        label->setProperty("index", i);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(names[i]));
        combo->setEditable(false);
        combo->setToolTip(QStringLiteral("Select the desired units"));
        label->hide();
        combo->hide();
        grid->addWidget(label, i, 0);
        grid->addWidget(combo, i, 1);
        lblUnits << label;
        *lists[i] = combo;
        // Any choice enables OK; the preselection does not count as one.
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this](int) { cmdOK->setEnabled(true); });
    }
    body()->addLayout(grid);

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmDirectUnits::cmdOK_Click);
}

QComboBox* frmDirectUnits::list(DU::Row row) const
{
    switch (row) {
    case DU::Row::Temperature: return cboTemperature;
    case DU::Row::Pressure: return cboPressure;
    case DU::Row::MilliVolt: return cbomV;
    case DU::Row::Voltage: return cboVoltage;
    case DU::Row::CurrentLoop: return cbo4_20;
    }
    return nullptr;
}

void frmDirectUnits::Display(CSensor& sensor)
{
    frmDirectUnits dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmDirectUnits::Load(CSensor& sensor)
{
    // The rows follow the channels in use; the lists preselect the unit the field calibration
    // holds, and a user-defined unit writes its factor and offset back.
    if (!Start(sensor, nullptr, Guard::TitleOnly, {SensorImage::Part::ChannelTable, SensorImage::Part::FieldCal}))
        return false;
    Modbus::WaitModbusIdle();
    rows_ = DU::Rows(sensor);
    if (rows_.isEmpty()) {
        platform::prompts().message(QLatin1String(DU::kNoRows), platform::Icon::Information, platform::Buttons::OK,
                                    platform::appTitle(), platform::Answer::OK);
        return false;
    }
    // The unit lists are read anew at every opening, so edits to the file show up.
    QByteArray bytes;
    QString error;
    std::optional<DU::UnitClasses> classes;
    if (ReferenceFile::ReadBytes(QLatin1String(Units::kFileName), &bytes, &error))
        classes = DU::ParseClasses(bytes, &error);
    if (!classes) {
        platform::prompts().message(QStringLiteral("Error processing Units.inf\n") + error, platform::Icon::Critical,
                                    platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        return false;
    }
    classes_ = *classes;
    for (const DU::RowPlan& row : rows_) {
        QComboBox* combo = list(row.row);
        combo->clear();
        const QVector<DU::Unit> entries = DU::Entries(row, classes_);
        for (const DU::Unit& unit : entries)
            combo->addItem(unit.name);
        combo->setCurrentIndex(DU::Preselect(sensor.FieldCal(row.channel, row.item), int(entries.size())));
        combo->show();
        lblUnits[static_cast<int>(row.row)]->show();
    }
    cmdOK->setEnabled(false);
    return true;
}

void frmDirectUnits::cmdOK_Click()
{
    CSensor* sensor = Sensor();
    if (!sensor)
        return;
    if (!LineForWriting())
        return;
    // Row by row, each row's items one at a time, the first failure ending them: its one box says
    // which rows went through, whether the failed one may be held all the same, and which were
    // not sent (the items before it in its row stay written); OK tries the whole sequence again.
    std::vector<WriteStep> steps;
    for (const DU::RowPlan& row : rows_) {
        const QVector<DU::ItemWrite> items = DU::Plan(*sensor, {row}, {list(row.row)->currentIndex()}, classes_);
        if (items.isEmpty())
            continue;
        steps.push_back({DU::RowStep(row.row),
                         [sensor, items, &permit = Permit()] {
                             for (const DU::ItemWrite& w : items) {
                                 StatusCode rc;
                                 if (w.advanced) {
                                     sensor->SetAdvancedCal(w.channel, w.item, w.value);
                                     rc = sensor->QueryAdvancedCalWriteItem(permit, w.value, w.channel, w.item);
                                 } else {
                                     sensor->SetFieldCal(w.channel, w.item, w.value);
                                     rc = sensor->QueryFieldCalWriteItem(permit, w.value, w.channel, w.item);
                                 }
                                 if (rc != stsOK)
                                     return rc;
                             }
                             return stsOK;
                         },
                         QString(), QLatin1String(DU::kWriteFailed)});
    }
    const CSensor::FailuresToldByCaller quiet(*sensor);
    if (!WriteSteps(steps))
        return;
    accept();
}
