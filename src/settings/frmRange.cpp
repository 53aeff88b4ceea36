#include "settings/frmRange.h"

#include "link/Modbus.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/WriteOutcome.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace CR = ChannelRanges;

frmRange::frmRange(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmRange"), QLatin1String(CR::kCaption), parent)
{
    grid_ = new QWidget(this);
    auto* grid = new QGridLayout(grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Scale:"), grid_), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Offset:"), grid_), 0, 3);
    body()->addWidget(grid_);
    addRow(0);  // row 0 is always there; the others follow the instrument

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmRange::cmdOK_Click);
}

void frmRange::addRow(int index)
{
    auto* grid = static_cast<QGridLayout*>(grid_->layout());
    auto* label = new QLabel(grid_);
    auto* list = new QComboBox(grid_);
    auto* scale = new QLineEdit(grid_);
    auto* offset = new QLineEdit(grid_);
    label->setObjectName(QStringLiteral("lblParam"));
    label->setTextFormat(Qt::PlainText);  // the channel's name as it stands
    list->setObjectName(QStringLiteral("cboParam"));
    scale->setObjectName(QStringLiteral("txtScale"));
    offset->setObjectName(QStringLiteral("txtOffset"));
    for (QWidget* w : std::initializer_list<QWidget*>{label, list, scale, offset})
        w->setProperty("index", index);
    list->setEditable(false);
    list->setProperty(Utils::kTagProperty, QString::number(index));
    scale->setAlignment(Qt::AlignRight);
    offset->setAlignment(Qt::AlignRight);
    grid->addWidget(label, index + 1, 0);
    grid->addWidget(list, index + 1, 1);
    grid->addWidget(scale, index + 1, 2);
    grid->addWidget(offset, index + 1, 3);
    lblParam << label;
    cboParam << list;
    txtScale << scale;
    txtOffset << offset;
    connect(list, qOverload<int>(&QComboBox::activated), this, [this, index](int) { cboParam_Click(index); });
    // Selecting the whole text on focus; the checks run on OK and when the focus moves on.
    SelectAllOnFocus(scale);
    SelectAllOnFocus(offset);
    AddCheck(scale, [this, index] { return txtScale_Validate(index); });
    AddCheck(offset, [this, index] { return txtOffset_Validate(index); });
}

void frmRange::Display(CSensor& sensor)
{
    frmRange dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmRange::Load(CSensor& sensor)
{
    // The boxes show the channel table's ranges, slopes and offsets.
    if (!Start(sensor, cmdOK, Guard::BannerWithOverride, {SensorImage::Part::ChannelTable}))
        return false;
    // The table is read anew at every opening, so edits to the file show up; a file that cannot
    // be read has been reported by the reader.
    const std::optional<QVector<SensorRange>> table = Range::ReadSensorRangeTable();
    if (!table)
        return false;
    table_ = *table;
    rows_ = CR::BuildRows(sensor, table_);
    for (int i = int(cboParam.size()); i < rows_.size(); ++i)
        addRow(i);
    for (int i = 0; i < cboParam.size(); ++i) {
        const bool used = i < rows_.size();
        for (QWidget* w : std::initializer_list<QWidget*>{lblParam[i], cboParam[i], txtScale[i], txtOffset[i]})
            w->setVisible(used);
        if (!used)
            continue;
        const CR::Row& row = rows_[i];
        lblParam[i]->setText(row.label);
        cboParam[i]->clear();
        for (const CR::Entry& e : row.entries)
            cboParam[i]->addItem(e.text, e.record);
        cboParam[i]->setCurrentIndex(row.selected);
        if (row.selected >= 0)
            applyChoice(i);
        Utils::LockControl(cboParam[i], row.locked);
        // The boxes show the instrument's values, whatever the preselection proposed.
        txtScale[i]->setText(CR::BoxText(sensor.ChannelSlope(row.channel)));
        txtOffset[i]->setText(CR::BoxText(sensor.ChannelOffset(row.channel)));
    }
    return true;
}

void frmRange::applyChoice(int index)
{
    const int record = cboParam[index]->currentData().toInt();
    if (record >= 0 && record < table_.size()) {
        txtScale[index]->setText(CR::BoxText(table_[record].Scale));
        txtOffset[index]->setText(CR::BoxText(table_[record].Offset));
    }
    const bool custom = CR::IsCustom(cboParam[index]->currentText());
    Utils::SetLockedColors(txtScale[index], !custom);
    Utils::SetLockedColors(txtOffset[index], !custom);
}

void frmRange::cboParam_Click(int index)
{
    if (index < 0 || index >= rows_.size() || rows_[index].locked)
        return;
    rows_[index].selected = cboParam[index]->currentIndex();
    applyChoice(index);
}

bool frmRange::txtScale_Validate(int index)
{
    const QString refusal = CR::ScaleRefusal(txtScale[index]->text());
    if (refusal.isEmpty())
        return true;
    platform::prompts().message(refusal, platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                                platform::Answer::OK);
    return false;
}

bool frmRange::txtOffset_Validate(int index)
{
    const QString refusal = CR::OffsetRefusal(txtOffset[index]->text());
    if (refusal.isEmpty())
        return true;
    platform::prompts().message(refusal, platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                                platform::Answer::OK);
    return false;
}

void frmRange::cmdOK_Click()
{
    CSensor* sensor = Sensor();
    if (!sensor || !CheckAll())
        return;
    if (!LineForWriting())
        return;
    // Row by row, the first failure ending them: its box says which rows went through, whether
    // the failed one may be held all the same, and which were not sent; the dialog stays open for
    // OK to write them all again.
    std::vector<WriteStep> steps;
    for (int i = 0; i < rows_.size(); ++i) {
        const int channel = rows_[i].channel;
        const int code = CR::RangeCodeToWrite(rows_[i], table_, sensor->ChannelRangeCode(channel));
        const qint32 scale = *CR::Scale(txtScale[i]->text());
        const int offset = *CR::Offset(txtOffset[i]->text());
        steps.push_back({CR::RowStep(rows_[i].label),
                         [=, &permit = Permit()] {
                             return sensor->QueryChannelRangeInfoWrite(permit, channel, code, scale, offset);
                         },
                         QString(),
                         QLatin1String(CR::kFailed)});
    }
    bool written = false;
    {
        Modbus::ModbusOp op(QLatin1String(CR::kOperation));
        written = WriteSteps(steps);
        // The object learns the instrument's new state, also after a partial write (whose box
        // has told what went through).
        if (written)
            sensor->NoteWriteBeforeReadBack(QStringLiteral("the channel ranges"), WriteOutcome::Watch(), stsOK);
        if (platform::serial().isOpen())
            sensor->Refresh();
    }
    if (written)
        accept();
}
