/*
 * Runs the modal dialog that turns chosen sensor files into compensated files with the help of one
 * barometric file. Display builds the window on the stack, and cmdOK_Click does a whole run inside
 * one button click: it checks the paths, reads the barometric file into mSensorBaro, then calls
 * WriteCompensatedFile for one sensor file after another. The progress panel covers the other
 * controls meanwhile, and its visibility is the state that Running() reports. The panel's Cancel
 * only sets mCancel, which the loop reads after each file. A run normally ends in finish, which
 * closes the dialog; an unreadable barometric file leads through backToIdle to a new choice.
 */
#include "datafiles/frmBaroUtility.h"

#include "datafiles/CompensatedWriter.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/UtilsHelpers.h"
#include "platform/AppSettings.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"
#include "platform/widgets/LiteralText.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace {

// Set by the constructor and cleared by the destructor, so Instance() answers nullptr once Display
// has returned.
frmBaroUtility* gWindow = nullptr;

class BaroService : public services::BaroUtility {
public:
    void Display() override { frmBaroUtility::Display(); }
};
// Lives as long as the program, so the pointer that Install hands to the services stays valid.
BaroService gService;

// The window's height in the units that look::Px converts to pixels.
constexpr int kHeight = 4000;
const QString kFilter = QStringLiteral("Quorvex Data Files (*.tvd)");

void status(const QString& panel1, const QString& panel2) { hooks::mainWindow().StatusBar(panel1, panel2); }

// Cuts the last four characters whatever they are, so Path must end in a dot and three letters:
// "run1.tvd" with ".tvb" gives "run1.tvb". A path shorter than four characters leaves only the
// extension.
QString withExtension(const QString& path, const char* extension)
{
    return path.left(std::max<qsizetype>(0, path.size() - 4)).trimmed() + QLatin1String(extension);
}

platform::Answer box(const QString& text, platform::Icon icon, platform::Buttons buttons,
                     platform::Answer byDefault = platform::Answer::OK)
{
    return platform::prompts().message(text, icon, buttons, platform::appTitle(), byDefault);
}

// Why the compensated file of one of Sources cannot be made beside it (its folder is on a
// read-only or full disk, or may not be written), naming that file and folder; empty when every
// folder takes a new file. Checked before the conversion reads anything, so a folder that takes no
// file is told at once rather than after each file was read.
QString outputFolderRefusal(const QStringList& sources)
{
    // Folders already tested, so that twenty files in one folder cost one write test and not
    // twenty.
    QStringList checked;
    for (const QString& source : sources) {
        const QFileInfo output(withExtension(source, ".tvb"));
        const QString folder = output.absolutePath();
        if (checked.contains(folder))
            continue;
        checked << folder;
        // Zero means that the folder takes a new file. The first folder that answers with an error
        // code ends the search, and the message names the first source file found in it.
        if (const int error = platform::FolderWriteError(folder))
            return QStringLiteral("\"%1\" cannot be saved in the folder \"%2\": %3.\r\nNothing was converted. Make room "
                                  "there, or move the data files to a folder that takes new files.")
                .arg(output.fileName(), QDir::toNativeSeparators(folder), platform::SystemErrorText(error));
    }
    return {};
}

}  // namespace

void frmBaroUtility::Install() { services::setBaroUtility(&gService); }

frmBaroUtility* frmBaroUtility::Instance() { return gWindow; }

void frmBaroUtility::Display()
{
    // exec() runs its own event loop until the dialog is accepted or rejected; the window is
    // destroyed when this function returns.
    frmBaroUtility window;
    window.exec();
}

frmBaroUtility::frmBaroUtility()
{
    gWindow = this;
    // The controls come first, because the two Set calls below write into their text boxes.
    buildControls();
    // An empty setting makes a list of one empty text, which SetSensorFiles drops, so the window
    // then starts with no file chosen.
    SetSensorFiles(QStringList(AppSettings::GetText(QStringLiteral("Upload"), QStringLiteral("LastUpload"))));
    SetBaroFile(AppSettings::GetText(QStringLiteral("BaroConversion"), QStringLiteral("BaroFile")));
}

frmBaroUtility::~frmBaroUtility()
{
    if (gWindow == this)
        gWindow = nullptr;
}

void frmBaroUtility::buildControls()
{
    setObjectName(QStringLiteral("frmBaroUtility"));
    setWindowTitle(QStringLiteral("Barometric Compensation"));
    // CustomizeWindowHint with only the title hint asks for a title bar without a close button;
    // the dialog is left by its own buttons or by Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(look::SansFont(9.75));
    auto* label1 = new QLabel(QStringLiteral("&Select one or more files to be converted........"), this);
    label1->move(look::Px(120), look::Px(120));
    txtFiles = new QLineEdit(this);
    txtFiles->setObjectName(QStringLiteral("txtFiles"));
    txtFiles->setReadOnly(true);
    // The key marked with & in the label's text puts the focus into the buddy, since a label takes
    // no focus itself.
    label1->setBuddy(txtFiles);
    cmdFiles = new QPushButton(QStringLiteral("&Browse"), this);
    cmdFiles->setObjectName(QStringLiteral("cmdFiles"));
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    auto* label2 = new QLabel(QStringLiteral("Barometric Sensor &Data File"), this);
    txtBaro = new QLineEdit(this);
    txtBaro->setObjectName(QStringLiteral("txtBaro"));
    txtBaro->setReadOnly(true);
    label2->setBuddy(txtBaro);
    cmdBrowseBaro = new QPushButton(QStringLiteral("B&rowse"), this);
    cmdBrowseBaro->setObjectName(QStringLiteral("cmdBrowseBaro"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel2 = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel2->setObjectName(QStringLiteral("cmdCancel2"));
    // The boxes show the chosen files; the Browse buttons choose them. They take the look of
    // boxes that cannot be typed into (their text can still be selected and copied).
    for (QLineEdit* box : {txtFiles, txtBaro}) {
        QPalette look = box->palette();
        look.setColor(QPalette::Base, look.color(QPalette::Window));
        box->setPalette(look);
    }

    picProgress = new QWidget(this);
    picProgress->setObjectName(QStringLiteral("picProgress"));
    // A plain child widget paints no background of its own, so the dialog's controls would show
    // through the panel without this.
    picProgress->setAutoFillBackground(true);
    auto* title = new QLabel(QStringLiteral("Converting"), picProgress);
    title->setObjectName(QStringLiteral("lblConverting"));
    QFont big = font();
    big.setPointSize(12);
    big.setBold(true);
    title->setFont(big);
    lblFile = new QLabel(picProgress);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setAlignment(Qt::AlignCenter);
    lblFile->setTextFormat(Qt::PlainText);  // the path as it stands
    barFile = new QProgressBar(picProgress);
    barFile->setObjectName(QStringLiteral("barFile"));
    auto* total = new QLabel(QStringLiteral("Total"), picProgress);
    total->setObjectName(QStringLiteral("lblTotal"));
    barTotal = new QProgressBar(picProgress);
    barTotal->setObjectName(QStringLiteral("barTotal"));
    cmdCancel1 = new QPushButton(QStringLiteral("Cancel"), picProgress);
    cmdCancel1->setObjectName(QStringLiteral("cmdCancel1"));
    // Hidden explicitly, otherwise the panel would appear together with the dialog and Running()
    // would be true before any run.
    picProgress->hide();

    // Only the vertical positions are final here. resizeEvent places and sizes the controls across
    // the window, and it takes the margin back from the x of txtFiles, so that box must stand at
    // m.
    const int m = look::Px(120);
    int y = m + label1->sizeHint().height();
    txtFiles->move(m, y);
    cmdFiles->move(m, y);
    y += cmdFiles->sizeHint().height() + m;
    line->move(m, y);
    y += m;
    label2->move(m, y);
    y += label2->sizeHint().height();
    txtBaro->move(m, y);
    cmdBrowseBaro->move(m, y);
    y += cmdBrowseBaro->sizeHint().height() + 2 * m;
    cmdOK->move(m, y);
    cmdCancel2->move(m, y);
    // The panel's children are placed relative to the panel, so their column starts again at the
    // top margin.
    int py = m;
    for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(lblFile), static_cast<QWidget*>(barFile),
                       static_cast<QWidget*>(total), static_cast<QWidget*>(barTotal), static_cast<QWidget*>(cmdCancel1)}) {
        w->move(m, py);
        // The font's height is the lower limit of a row, so a label that has no text yet still
        // gets room for a line.
        py += std::max(w->sizeHint().height(), w->fontMetrics().height()) + m / 2;
    }

    connect(cmdFiles, &QPushButton::clicked, this, [this] { cmdFiles_Click(); });
    connect(cmdBrowseBaro, &QPushButton::clicked, this, [this] { cmdBrowseBaro_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel2, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdCancel1, &QPushButton::clicked, this, [this] { cmdCancel1_Click(); });
    // The height is fixed after the first size is given, so the user can change the window's width
    // only.
    resize(look::Px(6500), look::Px(kHeight));
    setFixedHeight(look::Px(kHeight));
}

void frmBaroUtility::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int m = txtFiles->x();
    const int button = cmdFiles->sizeHint().width();
    // With a width of 433, a margin of 8 and a button of 75 pixels, the Browse buttons start at
    // 350 and the boxes are 350 - 16 = 334 wide, ending at 342, one margin before the button.
    const int buttonLeft = width() - m - button;
    for (QPushButton* b : {cmdFiles, cmdBrowseBaro})
        b->setGeometry(buttonLeft, b->y(), button, b->sizeHint().height());
    for (QLineEdit* t : {txtFiles, txtBaro})
        t->setGeometry(m, t->y(), std::max(10, buttonLeft - 2 * m), cmdFiles->sizeHint().height());
    // Cancel is placed first because OK is set one margin to the left of it.
    cmdCancel2->move(width() - m - cmdCancel2->width(), cmdCancel2->y());
    cmdOK->move(cmdCancel2->x() - m - cmdOK->width(), cmdOK->y());
    if (QFrame* line = findChild<QFrame*>(QStringLiteral("Line1")))
        line->setGeometry(m, line->y(), std::max(10, width() - 2 * m), 2);
    // The panel follows the window even while hidden, so that it always covers every control when
    // it is shown.
    picProgress->setGeometry(rect());
    const int barWidth = std::max(10, width() - 4 * m);
    // Only the panel's own children are centred; widgets nested inside them keep the places their
    // parents gave them.
    for (QWidget* w : picProgress->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The file's name changes during a run: its label spans the panel, its text centred.
        const int w0 = qobject_cast<QProgressBar*>(w) ? barWidth
                       : w == lblFile                  ? std::max(10, width() - 2 * m)
                                                       : std::min(w->sizeHint().width(), width());
        w->setGeometry((width() - w0) / 2, w->y(), w0, std::max(w->sizeHint().height(), w->fontMetrics().height()));
    }
    showFile(lblFile->toolTip());
}

void frmBaroUtility::showFile(const QString& path)
{
    // A path longer than the label keeps its file name whole and shortens its folder.
    lblFile->setToolTip(widgets::LiteralTip(path));
    const QFontMetrics metrics = lblFile->fontMetrics();
    const int room = lblFile->width();
    if (metrics.horizontalAdvance(path) <= room) {
        lblFile->setText(path);
        return;
    }
    const QString name = Utils::FileNameOf(path);
    const QString folder = path.left(path.size() - name.size());
    // The file name's width is taken off first and the folder gets the rest: with room for 300
    // pixels and a name of 120, the folder is shortened to 180. An empty result means that nothing
    // of the folder fits, and then the name itself is cut at its right end.
    const QString shortFolder = metrics.elidedText(folder, Qt::ElideMiddle, room - metrics.horizontalAdvance(name));
    lblFile->setText(shortFolder.isEmpty() ? metrics.elidedText(name, Qt::ElideRight, room) : shortFolder + name);
}

void frmBaroUtility::SetSensorFiles(const QStringList& files)
{
    // The list is replaced, not extended. Blank entries are dropped, so an empty files_ is the one
    // sign of "nothing chosen" that cmdOK_Click has to test.
    files_.clear();
    for (const QString& f : files)
        if (!f.trimmed().isEmpty())
            files_ << f.trimmed();
    QStringList names;
    for (const QString& f : files_)
        names << Utils::FileNameOf(f);
    // The box shows bare file names, while the tool tip lists the full paths, one to a line.
    txtFiles->setText(names.join(QStringLiteral(", ")));
    txtFiles->setToolTip(widgets::LiteralTip(files_.join(QLatin1Char('\n'))));
}

void frmBaroUtility::SetBaroFile(const QString& path)
{
    baroPath_ = path.trimmed();
    txtBaro->setText(Utils::FileNameOf(baroPath_));
    txtBaro->setToolTip(widgets::LiteralTip(baroPath_));
}

// isVisible() is also false while the dialog itself is hidden, so a run counts as running only in
// a shown window.
bool frmBaroUtility::Running() const { return picProgress->isVisible(); }

void frmBaroUtility::cmdFiles_Click()
{
    const auto choice = platform::prompts().getOpenFileNames(
        QStringLiteral("Select one or more Data Files to Convert"), gPrefs.gsDefaultPath, QString(), kFilter, 1, true);
    // A cancelled choice comes back empty and leaves the earlier selection in place.
    if (!choice.files.isEmpty())
        SetSensorFiles(choice.files);
}

void frmBaroUtility::cmdBrowseBaro_Click()
{
    const auto choice = platform::prompts().getOpenFileNames(QStringLiteral("Select the Barometic data file"),
                                                             gPrefs.gsDefaultPath, baroPath_, kFilter, 1, false);
    if (!choice.files.isEmpty())
        SetBaroFile(choice.files.constFirst());
}

// The idle window's Cancel button and the Escape key both arrive here. Closing in the middle of a
// run would end the dialog while cmdOK_Click is still working with its sensors.
void frmBaroUtility::reject()
{
    if (Running())
        return;  // the progress panel's own Cancel stops a run
    done_ = true;
    QDialog::reject();
}

void frmBaroUtility::backToIdle()
{
    // The run's progress texts do not outlive it.
    status(QString(), QString());
    // With the panel hidden Running() is false again, so the window takes another OK.
    picProgress->hide();
    platform::desktop().setPointer(platform::Pointer::Default);
}

void frmBaroUtility::finish()
{
    done_ = true;
    picProgress->hide();
    // Both sensors are given up here, before the closing messages of cmdOK_Click. accept() hides
    // the window, but exec() returns only after the running click handler does, so that handler
    // may go on using the object.
    mSensor.reset();
    mSensorBaro.reset();
    QDialog::accept();
}

// Counts one file on barFile, whose maximum is a fifth of the records plus one. With 1000 records
// that is 201: the barometric file, divisor 5, fills the bar up to 200, while a sensor file,
// divisor 10, stops at 100 and leaves the other half to the writing.
void frmBaroUtility::onProgress(const CSensor* sensor, qint32 record, int divisor)
{
    if (record == 0) {
        barFile->setMaximum(sensor->RecordCount() / 5 + 1);
        barFile->setValue(1);
    }
    barFile->setValue(std::min(record / divisor, barFile->maximum()));
    status(QStringLiteral("-"),
           QStringLiteral("Record %1 of %2").arg(record).arg(QLocale().toString(qint64(sensor->RecordCount()))));
}

bool frmBaroUtility::WriteCompensatedFile(const QString& sourcePath)
{
    status(QStringLiteral("Reading TVD file"), QString());
    // Replacing the pointer frees the sensor of the file converted before.
    mSensor = std::make_unique<CSensor>();
    CSensor* source = mSensor.get();
    // Connected before ReadFile, which emits the signal while it reads. The direct connection runs
    // the handler inside that call, so the bar moves during the reading.
    connect(source, &CSensor::Progress, this,
            [this, source](qint32 record, bool&) { onProgress(source, record, 10); }, Qt::DirectConnection);
    if (!source->ReadFile(sourcePath))
        return false;
    // This can be asked only after the reading, because the sensor's code is among the data read
    // from the file.
    if (!Models::IsLevel(source->SensorCode())) {
        platform::desktop().setPointer(platform::Pointer::Default);
        box(datafiles::NotPressureSensorText(false), platform::Icon::Critical, platform::Buttons::OK);
        return false;
    }
    status(QStringLiteral("Writing TVB file"), QString());
    datafiles::CompensationJob job;
    job.source = source;
    // The job borrows both sensors, which stay owned by this window. The barometric one must have
    // been read already, as cmdOK_Click does before its loop.
    job.baro = mSensorBaro.get();
    job.sourcePath = sourcePath;
    job.baroPath = mBaroFileName;
    // Built just as cmdOK_Click builds the name it asks about; the two must agree, or the question
    // would concern another file.
    job.outputPath = withExtension(sourcePath, ".tvb");
    const QString total = QLocale().toString(qint64(source->RecordCount()));
    // The total is captured by reference, which holds because WriteCompensated returns before it
    // goes out of scope.
    job.progress = [this, &total](qint32 r) {
        // Writing takes the second half of the bar: of 201 steps it starts at 100 and adds one for
        // every ten records, reaching 200 at record 1000.
        barFile->setValue(std::min(barFile->maximum() / 2 + r / 10, barFile->maximum()));
        // Lets the panel repaint and a click on its Cancel arrive while the file is being written.
        platform::clock().processEvents();
        status(QStringLiteral("-"), QStringLiteral("Record %1 of %2").arg(r).arg(total));
    };
    const datafiles::CompensationResult result = datafiles::WriteCompensated(job);
    // Only ever set here, so one file with a gap is enough for the warning after the last file.
    if (result.gapFound)
        mGapFound = true;
    if (!result.ok) {
        platform::desktop().setPointer(platform::Pointer::Default);
        box(result.error, platform::Icon::Critical, platform::Buttons::OK);
        // The loop goes on with the next file after a failed one, so the busy pointer returns.
        platform::desktop().setPointer(platform::Pointer::Hourglass);
    }
    return result.ok;
}

void frmBaroUtility::cmdOK_Click()
{
    // The run handles events while it works, so a second OK could arrive; it would replace the
    // barometric sensor that the first run is still using.
    if (Running())
        return;
    // The time reported at the end also includes what the user took to answer questions during the
    // run.
    const qint64 start = platform::clock().ms();
    if (files_.isEmpty()) {
        box(QStringLiteral("Select one or more files to convert."), platform::Icon::Information,
            platform::Buttons::OKCancel);
        cmdFiles->setFocus();
        return;
    }
    mBaroFileName = baroPath_.trimmed();
    if (mBaroFileName.isEmpty()) {
        box(QStringLiteral("Select Barometric data file to use in conversion."), platform::Icon::Information,
            platform::Buttons::OKCancel);
        cmdBrowseBaro->setFocus();
        return;
    }
    if (!QFileInfo::exists(mBaroFileName)) {
        box(QStringLiteral("Barometric data file not found:\r\n") + Utils::FileNameOf(mBaroFileName),
            platform::Icon::Warning, platform::Buttons::OK);
        cmdBrowseBaro->setFocus();
        return;
    }
    // Remembered before the conversion, so the choice is offered again even if the run fails.
    AppSettings::SaveText(QStringLiteral("BaroConversion"), QStringLiteral("BaroFile"), baroPath_);
    for (const QString& e : files_) {
        const QString expected = withExtension(e, ".tvd");
        // One missing file stops the whole run, before the panel appears and before anything is
        // read.
        if (!QFileInfo::exists(expected)) {
            box(QStringLiteral("Source file not found:\r\n") + Utils::FileNameOf(expected), platform::Icon::Warning,
                platform::Buttons::OK);
            return;
        }
    }

    if (const QString refusal = outputFolderRefusal(files_); !refusal.isEmpty()) {
        box(refusal, platform::Icon::Warning, platform::Buttons::OK);
        return;
    }

    int converted = 0;
    // Cleared for each run, because the window survives a barometric file that could not be read
    // and may start another.
    mGapFound = false;
    mCancel = false;
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    picProgress->setGeometry(rect());
    picProgress->show();
    picProgress->raise();
    barTotal->setRange(0, static_cast<int>(files_.size()));
    barTotal->setValue(0);
    showFile(Utils::FileNameOf(mBaroFileName));
    status(QStringLiteral("Reading Baro file"), QString());
    update();

    mSensorBaro = std::make_unique<CSensor>();
    CSensor* baro = mSensorBaro.get();
    connect(baro, &CSensor::Progress, this, [this, baro](qint32 record, bool&) { onProgress(baro, record, 5); },
            Qt::DirectConnection);
    if (!baro->ReadFile(mBaroFileName)) {
        // Back to the choice of files: the user picks another barometric file or leaves.
        backToIdle();
        cmdBrowseBaro->setFocus();
        return;
    }
    // Unlike a failed reading, a file from the wrong kind of sensor ends the dialog after the
    // message.
    if (!Models::IsLevel(baro->SensorCode())) {
        platform::desktop().setPointer(platform::Pointer::Default);
        status(QString(), QString());
        box(datafiles::NotPressureSensorText(true), platform::Icon::Critical, platform::Buttons::OK);
        finish();
        return;
    }
    QString lastOutput;
    for (int i = 0; i < files_.size(); ++i) {
        const QString e = files_.at(i);
        showFile(e);
        // Gives the panel the chance to paint the new name before the reading begins.
        platform::clock().processEvents();
        const QString output = withExtension(e, ".tvb");
        bool go = true;
        if (QFileInfo::exists(output)) {
            // No is the default answer, so pressing Enter by reflex keeps the existing file.
            const platform::Answer a =
                box(QStringLiteral("Filename: ") + Utils::FileNameOf(output) + QStringLiteral("\r\nAlready Exists, overwrite?"),
                    platform::Icon::Question, platform::Buttons::YesNo, platform::Answer::No);
            if (a != platform::Answer::Yes) {
                box(QStringLiteral("Move or rename ") + Utils::FileNameOf(output) +
                        QStringLiteral(" before converting this file."),
                    platform::Icon::Information, platform::Buttons::OK);
                // Only this file is left out; the loop still reads mCancel below and then takes
                // the next one.
                go = false;
            }
            // A Yes keeps the old file until the new one is complete: the writer replaces it then.
        }
        if (go && WriteCompensatedFile(e)) {
            ++converted;
            // The position in the list is shown, not the number converted: of three files with the
            // second left out, the bar goes from 1 to 3.
            barTotal->setValue(i + 1);
            lastOutput = output;
        }
        // Reached after files that were skipped or failed too. A cancelled run ends without the
        // closing messages; the files already written stay.
        if (mCancel) {
            // A run stopped part-way leaves no record count of the file it was on.
            status(QString(), QString());
            platform::desktop().setPointer(platform::Pointer::Default);
            finish();
            return;
        }
    }
    status(QStringLiteral("Conversion"), QStringLiteral("took %1 ms").arg(platform::clock().ms() - start));
    platform::desktop().setPointer(platform::Pointer::Default);
    if (mGapFound)
        box(QStringLiteral("Couldn't find a barometric record within 60 minutes for one or more sensor readings.\r\n\r\n"
                           "Affected records will be highlighted in the data view."),
            platform::Icon::Warning, platform::Buttons::OK);
    const bool single = files_.size() == 1;
    finish();
    if (converted == 0) {
        box(QStringLiteral("No Files converted"), platform::Icon::Information, platform::Buttons::OK);
    } else if (single) {
        // With one file chosen and one converted, lastOutput is that file's result.
        if (box(QStringLiteral("Open ") + lastOutput + QStringLiteral(" for viewing?"), platform::Icon::Question,
                platform::Buttons::YesNo, platform::Answer::Yes) == platform::Answer::Yes)
            services::dataWindow().Display(lastOutput);
    } else {
        box(QStringLiteral("%1 File(s) converted").arg(converted), platform::Icon::Information, platform::Buttons::OK);
    }
}
