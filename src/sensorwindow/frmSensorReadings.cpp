// The Sensor window: the readings grid and live readings (Single, Start, Stop, Clear and the
// one-second timer).

#include "sensorwindow/frmSensor.h"

#include "link/Globals.h"
#include "link/LineContinuity.h"
#include "link/Modbus.h"
#include "link/UtilsFormats.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <cmath>

namespace {
constexpr int kColumnTwips = 1600;
}  // namespace

bool frmSensor::ReadingsRunning() const { return timerRealTime->isActive(); }

void frmSensor::StopLiveReadings() { timerRealTime->stop(); }

void frmSensor::GridInit()
{
    if (!loaded_)
        return;
    timerRealTime->stop();

    gridData->setUpdatesEnabled(false);
    gridData->clear();
    // Back to the first row and column now, while the grid does not paint. Left to the grid's
    // next layout, the scroll back would come with the grid's repaint pending (the main window
    // repaints after a dialog), and Qt moves that pending area along with the scroll: the grid's
    // white would be painted past its edge, as far as the rows scrolled back, outside the Sensor
    // window onto the main window's workspace, where nothing paints it over.
    gridData->scrollToTop();
    gridData->horizontalScrollBar()->setValue(0);
    gridData->setFont(font());
    gridData->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6);
    gridData->show();
    const int n = mSensor->ChannelsUsedCount();
    gridData->setColumnCount(n + 1);
    gridData->setRowCount(1);  // the header and one empty row
    const QFontMetrics metrics(font());
    for (int i = 1; i <= n; ++i) {
        const int channel = mSensor->ChannelMap(i - 1);
        auto* header = new QTableWidgetItem(mSensor->ChannelHeader(channel));
        header->setData(Qt::UserRole, channel);
        header->setTextAlignment(Qt::AlignCenter);
        gridData->setHorizontalHeaderItem(i, header);
        int width = look::Px(kColumnTwips);
        const int text = metrics.horizontalAdvance(header->text() + QStringLiteral("    "));
        if (text > width)
            width = text;
        // The heading whole in the header's own font, within the margins the style keeps.
        const QHeaderView* head = gridData->horizontalHeader();
        const int heading = static_cast<int>(std::ceil(QFontMetricsF(head->font()).horizontalAdvance(header->text()))) +
                            2 * head->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, head) + 2;
        gridData->setColumnWidth(i, std::max(width, heading));
    }
    auto* stamp = new QTableWidgetItem(QStringLiteral("Date / Time"));
    stamp->setTextAlignment(Qt::AlignCenter);
    gridData->setHorizontalHeaderItem(0, stamp);
    gridData->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral(" 06-May-01 12:34:56  ")));
    gridData->setUpdatesEnabled(true);
    // A window the user has not sized grows to show the new columns.
    fitToContents();

    enableReadingButtons();
    cmdClear->setEnabled(true);
    cmdStop->setEnabled(false);
    cmdStop->hide();
}

bool frmSensor::readingsLaidOut() const
{
    using Part = CSensor::ReadPart;
    // Without the table a reading would be laid out by what a cleared object holds. An instrument
    // not initialised has no table to read.
    return mSensor->WasRead(Part::Configuration) && (!mSensor->Initialized() || mSensor->WasRead(Part::ChannelTable));
}

void frmSensor::enableReadingButtons()
{
    const bool table = readingsLaidOut();
    const bool reads = table && LiveReadings::TakesReadings(mSensor->ChannelsUsedCount());
    const QString why = QString::fromLatin1(table ? LiveReadings::NoReadingsTip : LiveReadings::TableNotReadTip);
    cmdStart->setEnabled(reads);
    cmdSingle->setEnabled(reads);
    cmdStart->setToolTip(reads ? QStringLiteral("Start Continuous Sensor Readings") : why);
    cmdSingle->setToolTip(reads ? QStringLiteral("Take a Single Sensor Reading") : why);
}

void frmSensor::Clear()
{
    if (!loaded_)
        return;
    timerRealTime->stop();
    configureMenus(false);
    GridInit();
}

void frmSensor::TakeReadings()
{
    if (!mSensor)
        return;
    // Whoever asked for it (the live readings, a Measure window, the debug window), the reading is
    // of the instrument read: checked as it comes (mSensor_RealTimeReadingsAquired).
    readings_.Watch(InstrumentWatch::Of(*mSensor));
    mSensor->QueryReadings();  // a failure arrives as a reading event with its code
}

void frmSensor::cmdSingle_Click()
{
    if (!mSensor->Initialized() || !LiveReadings::TakesReadings(mSensor->ChannelsUsedCount()) || !readingsLaidOut())
        return;
    if (!beginReadings())
        return;
    readings_.BeginSingle();
    // Takes a reading deferred by an operation at once and marks the link idle.
    Modbus::EndModbusOp();
    timerRealTime->setInterval(LiveReadings::TimerIntervalMs);
    timerRealTime->start();
}

bool frmSensor::beginReadings()
{
    cmdSingle->setEnabled(false);
    cmdStart->setEnabled(false);
    cmdStop->setEnabled(false);
    cmdStop->hide();
    // Nothing is read from another instrument at the address: once the line no longer shows that
    // the instrument read is the one there, it is asked first (one box then says what answers).
    readings_.Watch(InstrumentWatch::Of(*mSensor));
    if (readings_.Check(0, false) == InstrumentWatch::Verdict::Other) {
        endRun();
        Modbus::EndModbusOp();
        readingsOfAnother();
        return false;
    }
    // The instrument's current coefficients, so that the readings convert as it does.
    StatusCode r = mSensor->QueryAdvancedCal();
    if (r == stsOK)
        r = mSensor->QueryFieldCal();
    if (r != stsOK) {
        endRun();
        Modbus::EndModbusOp();
        return true;
    }
    // Another instrument at the address takes no power switch (one box says what answers): no
    // readings then.
    if (mSensor->PowerUp(InstrumentGate(*mSensor).Permit()) == stsNotConfirmed) {
        endRun();
        Modbus::EndModbusOp();
        return false;
    }
    return true;
}

void frmSensor::cmdStart_Click()
{
    if (!LiveReadings::TakesReadings(mSensor->ChannelsUsedCount()) || !readingsLaidOut())
        return;
    configureMenus(true);
    Modbus::WaitModbusIdle();
    GridInit();
    readings_.BeginStart();
    if (mSensor->Initialized()) {
        // Another instrument answers: no run.
        if (!beginReadings()) {
            configureMenus(false);
            return;
        }
        Modbus::EndModbusOp();
    }
    readings_.BeginStart();
    configureMenus(true);
    cmdStart->setEnabled(false);
    cmdStop->setEnabled(true);
    cmdStop->show();
    cmdStop->setFocus();
    cmdSingle->setEnabled(false);
    timerRealTime->setInterval(LiveReadings::TimerIntervalMs);
    timerRealTime->start();
}

void frmSensor::cmdStop_Click()
{
    if (!loaded_)
        return;
    // Nothing to read into (a dial-out, or no readable instrument): the window closes, unless it
    // is busy. A grid hidden because the port failed under the window is not that: the window
    // stays, with the commands that need the line saying so until Rescan Sensors opens it again,
    // as after a Refresh that met the failure.
    if (gridData->isHidden() && !lineClosed_) {
        timerRealTime->stop();
        configureMenus(false);
        cmdStop->setEnabled(false);
        cmdStop->hide();
        CloseWindow();
        return;
    }
    stopRun();
}

void frmSensor::endRun()
{
    // A run that ends by itself never closes the window: after a read that stopped part-way the
    // panels say what was not read, and the window stays for the user to read it again.
    if (loaded_)
        stopRun();
}

void frmSensor::stopRun()
{
    timerRealTime->stop();
    configureMenus(false);
    // Stop stands on Start's place: the keyboard focus it had goes to Start once that is usable.
    const bool stopHadFocus = cmdStop->hasFocus();
    cmdStop->setEnabled(false);
    cmdStop->hide();
    if (gAccess.gbConnected && !gridData->isHidden()) {
        enableReadingButtons();
        if (stopHadFocus && cmdStart->isEnabled())
            cmdStart->setFocus(Qt::OtherFocusReason);
    }
    if (gAccess.gbConnected)
        mSensor->PowerDown(InstrumentGate(*mSensor).Permit());
}

void frmSensor::cmdClear_Click()
{
    Clear();
    mSensor->PowerDown(InstrumentGate(*mSensor).Permit());
}

void frmSensor::timerRealTime_Timer()
{
    if (readings_.Tick())
        endRun();
}

QStringList frmSensor::readingRow(bool rawCounts) const
{
    QStringList cells{Utils::FormatDateTime(mSensor->TimeStamp(0))};
    for (int i = 0; i < mSensor->ChannelsUsedCount(); ++i) {
        if (rawCounts)
            cells << QString::number(static_cast<qint64>(std::floor(mSensor->Results(i, CSensor::Stage::Counts))));
        else
            cells << mSensor->ResultsFormatted(i, CSensor::Stage::Display);
    }
    return cells;
}

void frmSensor::LineLost()
{
    if (!loaded_)
        return;
    lineClosed_ = true;
    timerRealTime->stop();
    configureMenus(false);
    cmdStop->setEnabled(false);
    cmdStop->hide();
    cmdStart->setEnabled(false);
    cmdSingle->setEnabled(false);
    // A dial-out's call ended with its port.
    services::mainWindow().ShowDialout(false);
    // The panels no longer show the instrument as read, but that the port is closed.
    ShowPanels(true);
}

void frmSensor::mSensor_RealTimeReadingsAquired(StatusCode& ResultCode)
{
    // A reading that got no reply at all, or the line lost, leaves nothing to ask about: the next
    // reading that gets one is asked for. A refused or spoiled one may come from another device.
    if (!readings_.Watched() || ResultCode == stsCommFailure || !gAccess.gbConnected)
        return;
    // The stretch of the line the reading came in, before anything else is asked.
    const quint64 since = Modbus::Stretch(readings_.Watched()->Watched().address);
    switch (readings_.Check(since, ResultCode != stsOK)) {
    case InstrumentWatch::Verdict::Same:
        return;
    case InstrumentWatch::Verdict::NoAnswer:
        // Not known to be the instrument's: told as the failed reading it now is, and the run goes
        // on, the question still open.
        if (ResultCode == stsOK)
            ResultCode = Modbus::LastQuery().status != stsOK ? Modbus::LastQuery().status : stsCommFailure;
        return;
    case InstrumentWatch::Verdict::Other:
        // Not the instrument's: not taken in, and whoever waits for the reading learns it by this
        // code (a Measure window closes).
        readingOfAnother_ = true;
        ResultCode = stsNotConfirmed;
        return;
    }
}

void frmSensor::readingsOfAnother()
{
    const InstrumentWatch& watch = *readings_.Watched();
    const InstrumentWatch::Instrument& read = watch.Watched();
    // A run stops; a reading asked for by another window (Measure) ends with its window.
    if (ReadingsRunning()) {
        cmdStop_Click();
        if (!loaded_)
            return;
    }
    // The node shows what answers, not read; Start and Single wait for it to be read.
    NotAsRead(read.address, watch.FoundModel(), watch.FoundNodeText());
    cmdStart->setEnabled(false);
    cmdSingle->setEnabled(false);
    const QString found = watch.FoundText().isEmpty() ? QStringLiteral("another sensor") : watch.FoundText();
    platform::desktop().setPointer(platform::Pointer::Default);
    platform::prompts().warning(
        QStringLiteral("Live readings stopped: they were of %1 at address %2, but %3 answers there now (the lead may "
                       "have been moved). No reading of it was shown.\r\n\r\nClick the sensor in the tree or "
                       "Rescan Sensors (F5) to read the one that answers; put the lead back for readings of %1.")
            .arg(InstrumentWatch::InstrumentText(read.model, read.serial, watch.Found().model))
            .arg(read.address)
            .arg(found),
        platform::appTitle() + QStringLiteral(" - Reading sensor values"));
}

void frmSensor::mSensor_RealTimeReading(StatusCode ResultCode)
{
    if (readingOfAnother_) {
        readingOfAnother_ = false;
        readingsOfAnother();
        return;
    }
    if (ResultCode != stsOK && !gAccess.gbConnected)
        return;  // the line was lost, and the user told so
    if (ResultCode != stsOK) {
        platform::desktop().setPointer(platform::Pointer::Default);
        STS::ShowStatusError(QStringLiteral("Reading sensor values"), ResultCode);
        return;  // the run goes on
    }
    if (!LiveReadings::TakesReadings(mSensor->ChannelsUsedCount()))
        return;  // nothing to show but the time
    platform::Desktop& desktop = platform::desktop();
    const QStringList cells = readingRow(desktop.ctrlDown() && desktop.altDown());
    if (!readings_.Accept())
        return;
    const int r = gridData->rowCount();
    gridData->insertRow(r);
    for (int c = 0; c < cells.size() && c < gridData->columnCount(); ++c) {
        auto* item = new QTableWidgetItem(cells.at(c));
        item->setTextAlignment(Qt::AlignCenter);
        gridData->setItem(r, c, item);
    }
    // The empty row a fresh grid starts with gives way to the first reading.
    const QTableWidgetItem* first = gridData->item(0, 0);
    if (gridData->rowCount() > 1 && (!first || first->text().isEmpty()))
        gridData->removeRow(0);
    gridData->scrollToBottom();
}
