#include "graph/frmGraph.h"

#include "graph/AxisLimits.h"
#include "graph/ui/GraphView.h"
#include "graph/ui/NoteBox.h"
#include "link/Globals.h"
#include "link/UtilsGuard.h"
#include "link/UtilsHelpers.h"
#include "link/UtilsPositions.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "platform/Memory.h"
#include "platform/Platform.h"
#include "platform/widgets/LiteralText.h"
#include "platform/widgets/Named.h"
#include "sensor/CSensor.h"
#include "sensor/UnitsTables.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <new>

namespace {

frmGraph* gWindow = nullptr;

class GraphWindowService : public services::GraphWindow {
public:
    void Display(const QString& name, const QString& title) override { frmGraph::Display(name, title); }
    QString DataFileName() override { return gWindow ? gWindow->DataFileName() : QString(); }
    void Unload() override
    {
        if (gWindow)
            gWindow->Unload();
    }
};
GraphWindowService gService;

const QString kFilter = QStringLiteral("Quorvex Data Files(*.tvd);;Quorvex Compensated Files(*.tvb)");

bool validIndex(int index) { return index >= 0 && index <= graph::kMaxAxis; }

bool isDataFileName(const QString& name)
{
    const QString ext = name.right(4).toUpper();
    return ext == QLatin1String(".TVD") || ext == QLatin1String(".TVB");
}

}  // namespace

// ---- Entry points ------------------------------------------------------------------------------------

void frmGraph::Install() { services::setGraphWindow(&gService); }

frmGraph* frmGraph::Instance() { return gWindow; }

bool frmGraph::Loaded() { return gWindow && gWindow->loaded_; }

void frmGraph::Destroy() { delete gWindow; }

void frmGraph::Display(const QString& name, const QString& title)
{
    if (!gWindow) {
        gWindow = new frmGraph;
    }
    frmGraph* w = gWindow;
    if (!w->loaded_)
        w->Form_Load();
    w->mbCloseRequested = false;
    if (w->isMinimized())
        w->showNormal();
    if (!w->mDataFileName.isEmpty()) {
        w->raise();
        w->activateWindow();
        return;
    }
    if (!name.trimmed().isEmpty())
        w->mDataFileName = name;
    else
        w->openDialog();
    if (w->mDataFileName.trimmed().isEmpty())
        return;

    w->mbLoading = true;
    w->setCaption(title);
    w->buttons_.value(QStringLiteral("SHOWCAL"))->setVisible(false);

    graph::ViewOptions view;
    view.Load();
    if (view.note)
        w->setOption(QStringLiteral("NOTE"), true);
    if (view.statistics)
        w->setOption(QStringLiteral("STATISTICS"), true);
    if (view.grid)
        w->setOption(QStringLiteral("GRID"), true);
    if (view.points)
        w->setOption(QStringLiteral("POINTS"), true);
    if (view.inColor)
        w->setOption(QStringLiteral("COLORS"), true);

    const QRect first = w->firstPlace();
    const double dpiX = Utils::DotsPerInchX(w);
    const double dpiY = Utils::DotsPerInchY(w);
    Utils::RestoreFormPosition(w, graph::kSection, Utils::PixelsToTwips(first.left(), dpiX),
                               Utils::PixelsToTwips(first.top(), dpiY), Utils::PixelsToTwips(first.width(), dpiX),
                               Utils::PixelsToTwips(first.height(), dpiY));
    w->show();
    // The window the user asked for has the keys (Ctrl+F4 closes it, not the window behind it),
    // also where no window manager gives a new window the focus.
    w->raise();
    w->activateWindow();
    QPointer<frmGraph> guard(w);
    QCoreApplication::processEvents();
    if (!guard)
        return;

    w->channels_.Load();
    if (!w->mbCloseRequested)
        w->LoadFile(w->mDataFileName);
    if (!guard)
        return;
    w->mbLoading = false;
    if (w->mbCloseRequested)
        w->Unload();
}

QRect frmGraph::firstPlace() const
{
    // The screen's width and two thirds of its height; over the main window's area of child
    // windows when there is one, so that its menus and toolbar stay in view.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect whole = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect place(whole.left(), whole.top(), whole.width(), int(0.66 * whole.height()));
    if (const std::optional<QRect> area = services::mainWindow().ChildArea())
        place = QRect(area->topLeft(),
                      QSize(std::max(area->width(), 400), std::min(place.height(), std::max(area->height(), 300))));
    return place;
}

// ---- Construction ----------------------------------------------------------------------------------

frmGraph::frmGraph() : QMainWindow(services::mainWindow().Widget(), Qt::Window)
{
    graphFont_ = look::SansFont(8.25);
    buildControls();
    buildOutputControls();
}

frmGraph::~frmGraph()
{
    if (gWindow == this)
        gWindow = nullptr;
}

QAction* frmGraph::addButton(const QString& key, const QString& tip, bool twoState)
{
    QAction* a = Toolbar1->addAction(key);
    a->setObjectName(key);
    a->setToolTip(tip);
    a->setCheckable(twoState);
    buttons_.insert(key.toUpper(), a);
    connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key.toUpper()); });
    return a;
}

void frmGraph::buildControls()
{
    setObjectName(QStringLiteral("frmGraph"));
    setWindowTitle(QStringLiteral("Plot - "));
    buildMenus();
    buildToolbar();
    buildZoomMenu();
    buildPlotArea();

    tmrRepaint = widgets::named<QTimer>(this, "tmrRepaint");
    tmrRepaint->setInterval(100);
    connect(tmrRepaint, &QTimer::timeout, this, [this] { tmrRepaint_Timer(); });

    painter_.caption = [this](const QString& text) {
        lblLoading->setText(text);
        if (lblLoading->isVisible())
            lblLoading->repaint();
    };
    painter_.progress = [this](qint64 record) {
        if (ProgressBar1->isVisible())
            ProgressBar1->setValue(int(std::min<qint64>(record / mlProgressDivisor, ProgressBar1->maximum())));
    };
}

// The File and View menus and the zoom-out button's menu.
void frmGraph::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    mnuOpen = file->addAction(QStringLiteral("&Open..."), this, [this] { mnuOpen_Click(); });
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    mnuClose = file->addAction(QStringLiteral("&Close"), this, [this] { Unload(); });
    mnuClose->setObjectName(QStringLiteral("mnuClose"));
    // The platform's keys for closing the window in front, as in the main window's child windows.
    mnuClose->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)});
    // Held down, the keys close this window, not the windows behind it one by one.
    mnuClose->setAutoRepeat(false);

    mnuView = menuBar()->addMenu(QStringLiteral("&View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    auto option = [this](const QString& caption, const char* name, const QString& key) {
        QAction* a = mnuView->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        // The menu item toggles itself; ToggleViewOption inverts it again, so undo that first.
        connect(a, &QAction::triggered, this, [this, a, key] {
            a->setChecked(!a->isChecked());
            ToggleViewOption(key);
        });
        return a;
    };
    mnuViewNotes = option(QStringLiteral("&Notes"), "mnuViewNotes", QStringLiteral("NOTE"));
    mnuViewStatistics = option(QStringLiteral("&Statistics"), "mnuViewStatistics", QStringLiteral("STATISTICS"));
    mnuViewGrid = option(QStringLiteral("&Grid"), "mnuViewGrid", QStringLiteral("GRID"));
    mnuViewDataPoints = option(QStringLiteral("Data &Points"), "mnuViewDataPoints", QStringLiteral("POINTS"));
    mnuViewColor = option(QStringLiteral("In &Color"), "mnuViewColor", QStringLiteral("COLORS"));
    mnuView->addSeparator();
    mnuViewDataWindow = mnuView->addAction(QStringLiteral("File &Display Window"), this, [this] { mnuViewDataWindow_Click(); });
    mnuViewDataWindow->setObjectName(QStringLiteral("mnuViewDataWindow"));
    mnuViewDataWindow->setShortcut(QKeySequence(Qt::Key_F6));
    mnuViewPlot.push_back(mnuView->addSeparator());
    mnuViewPlot[0]->setObjectName(QStringLiteral("mnuViewPlot_0"));

    mnuZoomOutPopup = widgets::named<QMenu>(this, "mnuZoomOutPopup");
    const QString zoomCaptions[] = {QStringLiteral("&Full Scale"), QStringLiteral("Zoom to &Data"), QStringLiteral("&User")};
    for (int k = 0; k < 3; ++k) {
        QAction* a = mnuZoomOutPopup->addAction(zoomCaptions[k]);
        a->setObjectName(QStringLiteral("mnuZoomout_%1").arg(k));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, k] { mnuZoomout_Click(k); });
        mnuZoomout[std::size_t(k)] = a;
    }
    mnuZoomout[0]->setChecked(true);
}

// The toolbar: a button for each command, the two-state ones for the view options and the zoom.
void frmGraph::buildToolbar()
{
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    addButton(QStringLiteral("Open"), QStringLiteral("Open a file to graph"), false);
    addButton(QStringLiteral("SAVE"), QStringLiteral("Export Graph as graphic file"), false);
    addButton(QStringLiteral("Print"), QStringLiteral("Print the graph"), false);
    addButton(QStringLiteral("Copy"), QStringLiteral("Copy the graph to the clipboard as graphic"), false);
    addButton(QStringLiteral("SCALES"), QStringLiteral("Display Setup"), false);
    addButton(QStringLiteral("DATA"), QStringLiteral("View Data Window"), false);
    Toolbar1->addSeparator();
    addButton(QStringLiteral("NOTE"), QStringLiteral("Enter notes to be displayed with graph"), true);
    addButton(QStringLiteral("STATISTICS"), QStringLiteral("Display file statistics"), true);
    addButton(QStringLiteral("GRID"), QStringLiteral("Turn grid on graph on/off"), true);
    addButton(QStringLiteral("POINTS"), QStringLiteral("Show/Hide data points on the graph"), true);
    addButton(QStringLiteral("COLORS"), QStringLiteral("Use color or blank only on the graph"), true);
    addButton(QStringLiteral("FONT"), QStringLiteral("set the font for text on the graph"), false);
    Toolbar1->addSeparator();
    addButton(QStringLiteral("ZOOM"), QStringLiteral("Enable zoom selection"), true);
    QAction* zoomOut = addButton(QStringLiteral("ZOOMOUT"), QStringLiteral("zoom to full scale"), false);
    zoomOut->setMenu(mnuZoomOutPopup);
    if ((zoomOutButton_ = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(zoomOut))))
        zoomOutButton_->setPopupMode(QToolButton::MenuButtonPopup);
    addButton(QStringLiteral("ZOOMDATA"), QStringLiteral("Zoom to show the data full height"), true);
    addButton(QStringLiteral("SHOWCAL"), QStringLiteral("Show Cal values for the file."), false);
}

// The View menu's zoom commands: the toolbar's ZOOM, ZOOMOUT (with its choice of limits) and
// ZOOMDATA as menu items, and the keyboard's zoom in and out about the middle of the graph.
void frmGraph::buildZoomMenu()
{
    QMenu* zoom = new QMenu(QStringLiteral("&Zoom"), this);
    zoom->setObjectName(QStringLiteral("mnuZoomMenu"));
    mnuView->insertMenu(mnuViewDataWindow, zoom);
    mnuView->insertSeparator(mnuViewDataWindow);
    QAction* select = zoom->addAction(QStringLiteral("Zoom &Selection"));
    select->setObjectName(QStringLiteral("mnuZoom"));
    select->setCheckable(true);
    QAction* button = buttons_.value(QStringLiteral("ZOOM"));
    connect(button, &QAction::toggled, select, &QAction::setChecked);
    connect(select, &QAction::triggered, this, [this, button](bool on) {
        button->setChecked(on);
        Toolbar1_ButtonClick(QStringLiteral("ZOOM"));
    });
    QAction* in = zoom->addAction(QStringLiteral("Zoom &In"), this, [this] { ZoomBy(2.0); });
    in->setObjectName(QStringLiteral("mnuZoomIn"));
    in->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction* out = zoom->addAction(QStringLiteral("Zoom &Out"), this, [this] { ZoomBy(0.5); });
    out->setObjectName(QStringLiteral("mnuZoomOutKey"));
    out->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    zoom->addSeparator();
    // The zoom-out button's menu: back to the full view on Full Scale, the data or the User limits.
    mnuZoomOutPopup->setTitle(QStringLiteral("Zoom &All Out"));
    zoom->addMenu(mnuZoomOutPopup);
}

// The graph with its scroll bars and labels, and over the graph the loading panel, the zoom
// rectangle and the marker line.
void frmGraph::buildPlotArea()
{
    picPanel = widgets::named<QWidget>(this, "picPanel");
    setCentralWidget(picPanel);
    picGraph = new graph::GraphView(this, picPanel);
    picGraph->setFont(graphFont_);
    hsb = widgets::named<QScrollBar>(picPanel, "hsb", Qt::Horizontal);
    vsb = widgets::named<QScrollBar>(picPanel, "vsb", Qt::Vertical);
    for (QScrollBar* bar : {hsb, vsb}) {
        bar->setRange(0, 0);
        bar->setPageStep(graph::kScrollUnits);
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);  // the focus stays with the graph
    }
    // A position change while the thumb is dragged is a Scroll, any other a Change.
    connect(hsb, &QScrollBar::valueChanged, this, [this] { hsb->isSliderDown() ? hsb_Scroll() : hsb_Change(); });
    connect(hsb, &QScrollBar::sliderReleased, this, [this] { hsb_Change(); });
    connect(vsb, &QScrollBar::valueChanged, this, [this] { vsb->isSliderDown() ? vsb_Scroll() : vsb_Change(); });
    connect(vsb, &QScrollBar::sliderReleased, this, [this] { vsb_Change(); });

    lblHScroll = widgets::named<QLabel>(picPanel, "lblHScroll");
    lblHScroll->setAlignment(Qt::AlignCenter);
    lblHScroll->hide();
    lblStartTime = widgets::named<QLabel>(picPanel, "lblStartTime");
    lblStartTime->setAutoFillBackground(true);
    {
        QPalette pal = lblStartTime->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
        pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
        lblStartTime->setPalette(pal);
    }
    lblStartTime->hide();

    lblLoading = widgets::named<QLabel>(picGraph, "lblLoading");
    lblLoading->setTextFormat(Qt::PlainText);  // names the channels being plotted
    lblLoading->hide();
    ProgressBar1 = widgets::named<QProgressBar>(picGraph, "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    shpZoom = widgets::named<QFrame>(picGraph, "shpZoom");
    shpZoom->setStyleSheet(QStringLiteral("QFrame { border: 1px dotted black; background: transparent; }"));
    shpZoom->setAttribute(Qt::WA_TransparentForMouseEvents);
    shpZoom->hide();
    lnMarker = widgets::named<QFrame>(picGraph, "lnMarker");
    lnMarker->setStyleSheet(QStringLiteral("QFrame { border-top: 1px dotted palette(highlight); }"));
    lnMarker->setAttribute(Qt::WA_TransparentForMouseEvents);
    lnMarker->hide();
}

void frmGraph::Form_Load()
{
    mnuZoomOutPopup->hide();
    loaded_ = true;
}

// ---- Channel settings -------------------------------------------------------------------------------

graph::Rgb frmGraph::Plotcolor(int index) const { return validIndex(index) ? channels_.plotColor[index] : 0; }
void frmGraph::SetPlotcolor(int index, graph::Rgb color)
{
    if (validIndex(index))
        channels_.plotColor[index] = color;
}
graph::Rgb frmGraph::Gridcolor(int index) const { return validIndex(index) ? channels_.gridColor[index] : 0; }
void frmGraph::SetGridcolor(int index, graph::Rgb color)
{
    if (validIndex(index))
        channels_.gridColor[index] = color;
}
bool frmGraph::GridLines(int index) const { return validIndex(index) && channels_.gridLines[index]; }
void frmGraph::SetGridLines(int index, bool showLines)
{
    if (validIndex(index))
        channels_.gridLines[index] = showLines;
}
bool frmGraph::Plot(int index) const { return validIndex(index) && channels_.plot[index]; }
void frmGraph::SetPlot(int index, bool showPlot)
{
    if (validIndex(index))
        channels_.plot[index] = showPlot;
    if (index >= 1 && index < int(mnuViewPlot.size()))
        mnuViewPlot[std::size_t(index)]->setChecked(showPlot);
}
bool frmGraph::OnLeft(int index) const { return validIndex(index) && channels_.onLeft[index]; }
void frmGraph::SetOnLeft(int index, bool plotOnLeft)
{
    if (validIndex(index))
        channels_.onLeft[index] = plotOnLeft;
}

// ---- View options ----------------------------------------------------------------------------------

bool frmGraph::ViewNotes() const { return mnuViewNotes->isChecked(); }
bool frmGraph::ViewStatistics() const { return mnuViewStatistics->isChecked(); }
bool frmGraph::ViewGrid() const { return buttons_.value(QStringLiteral("GRID"))->isChecked(); }
bool frmGraph::ViewDataPoints() const { return mnuViewDataPoints->isChecked(); }
bool frmGraph::ViewColor() const { return mnuViewColor->isChecked(); }

void frmGraph::setOption(const QString& key, bool on)
{
    QAction* item = key == QLatin1String("NOTE")         ? mnuViewNotes
                    : key == QLatin1String("STATISTICS") ? mnuViewStatistics
                    : key == QLatin1String("GRID")       ? mnuViewGrid
                    : key == QLatin1String("POINTS")     ? mnuViewDataPoints
                                                         : mnuViewColor;
    item->setChecked(on);
    if (QAction* button = buttons_.value(key))
        button->setChecked(on);
}

void frmGraph::ToggleViewOption(const QString& key)
{
    static const QMap<QString, QString> settingKeys = {{QStringLiteral("NOTE"), QStringLiteral("Note")},
                                                       {QStringLiteral("STATISTICS"), QStringLiteral("Statistics")},
                                                       {QStringLiteral("GRID"), QStringLiteral("Grid")},
                                                       {QStringLiteral("POINTS"), QStringLiteral("Points")},
                                                       {QStringLiteral("COLORS"), QStringLiteral("InColor")}};
    if (!settingKeys.contains(key))
        return;
    const bool on = !(key == QLatin1String("NOTE")         ? ViewNotes()
                      : key == QLatin1String("STATISTICS") ? ViewStatistics()
                      : key == QLatin1String("GRID")       ? mnuViewGrid->isChecked()
                      : key == QLatin1String("POINTS")     ? ViewDataPoints()
                                                           : ViewColor());
    setOption(key, on);
    // Without colour the note turns black too.
    if (key == QLatin1String("COLORS") && !on)
        rtfNote->MakeBlack();
    if (key == QLatin1String("NOTE") || key == QLatin1String("STATISTICS")) {
        if (key == QLatin1String("STATISTICS") && on)
            FillStatistics();
        ArrangeControls(true);
    } else {
        Paint(true, false);
    }
    AppSettings::SaveBool(graph::kSection, settingKeys.value(key), on);
}

void frmGraph::Toolbar1_ButtonClick(const QString& key)
{
    if (key == QLatin1String("OPEN")) {
        mnuOpen_Click();
    } else if (key == QLatin1String("SAVE")) {
        mnuSaveAs_Click();
    } else if (key == QLatin1String("PRINT")) {
        mnuPrint_Click();
    } else if (key == QLatin1String("COPY")) {
        mnuCopy_Click();
    } else if (key == QLatin1String("SCALES")) {
        mnuEditScales_Click();
    } else if (key == QLatin1String("FONT")) {
        ChangeFont();
    } else if (key == QLatin1String("DATA")) {
        mnuViewDataWindow_Click();
    } else if (key == QLatin1String("NOTE") || key == QLatin1String("STATISTICS") || key == QLatin1String("GRID") ||
               key == QLatin1String("POINTS") || key == QLatin1String("COLORS")) {
        // The button has changed its own state; the menu item's mark decides.
        const bool menuOn = key == QLatin1String("NOTE")         ? ViewNotes()
                            : key == QLatin1String("STATISTICS") ? ViewStatistics()
                            : key == QLatin1String("GRID")       ? mnuViewGrid->isChecked()
                            : key == QLatin1String("POINTS")     ? ViewDataPoints()
                                                                 : ViewColor();
        buttons_.value(key)->setChecked(menuOn);
        ToggleViewOption(key);
    } else if (key == QLatin1String("ZOOM")) {
        SetZoomMode(buttons_.value(key)->isChecked());
    } else if (key == QLatin1String("ZOOMOUT")) {
        buttons_.value(QStringLiteral("ZOOMDATA"))->setChecked(false);
        ZoomAllOut();
        picGraph->unsetCursor();
    } else if (key == QLatin1String("ZOOMDATA")) {
        // "Zoom to show the data full height": pressed, every axis shows its data; released, its
        // full scale again (the zoom-out menu marks the choice).
        mnuZoomout_Click(buttons_.value(key)->isChecked() ? graph::DataLimits - 1 : graph::FullScaleLimits - 1);
    }
}

void frmGraph::mnuViewPlot_Click(int index)
{
    if (index < 1 || index >= int(mnuViewPlot.size()))
        return;
    channels_.plot[std::size_t(index)] = mnuViewPlot[std::size_t(index)]->isChecked();
    Paint(true, false);
}

void frmGraph::SetGraphFont(const QFont& font, const QColor& color)
{
    graphFont_ = font;
    graphTextColor_ = color;
    picGraph->setFont(font);
}

graph::PaintOptions frmGraph::paintOptions() const
{
    graph::PaintOptions o;
    o.color = ViewColor();
    o.markers = ViewDataPoints();
    o.grid = ViewGrid();
    o.font = graphFont_;
    o.textColor = graphTextColor_;
    return o;
}


// ---- Opening a file ----------------------------------------------------------------------------------

bool frmGraph::openDialog()
{
    const int index = std::clamp(AppSettings::GetInt16(graph::kSection, QStringLiteral("FileIndex"), 1), 1, 2);
    const auto choice = platform::prompts().getOpenFileNames(QStringLiteral("Open a file to graph"), gPrefs.gsDefaultPath,
                                                             QString(), kFilter, index, false);
    if (choice.files.isEmpty())
        return false;
    AppSettings::SaveText(graph::kSection, QStringLiteral("FileIndex"), QString::number(choice.filterIndex));
    mDataFileName = choice.files.constFirst();
    return true;
}

void frmGraph::mnuOpen_Click()
{
    openDialog();
    LoadFile(mDataFileName);
}

void frmGraph::mnuViewDataWindow_Click()
{
    services::DataWindow& data = services::dataWindow();
    if (data.CurrentFile() != mDataFileName)
        data.Display(mDataFileName);
    else
        data.SetFocus();
    // The File Display window lives in the main window, which this window may cover: the main
    // window comes to the front with it.
    if (data.Loaded())
        services::mainWindow().BringToFront();
}

void frmGraph::setCaption(const QString& title)
{
    setWindowTitle(widgets::LiteralTitle(QStringLiteral("Plot - ") + title));
}

bool frmGraph::aborted() const { return mbCloseRequested || !loaded_; }

void frmGraph::showLoadingPanel(const QString& text)
{
    const int width = std::max(0, picGraph->width() - 40);
    lblLoading->setText(text);
    lblLoading->setGeometry(20, 40, width, lblLoading->sizeHint().height());
    ProgressBar1->setGeometry(20, 70, width, ProgressBar1->sizeHint().height());
    ProgressBar1->setValue(0);
    lblLoading->show();
    ProgressBar1->show();
}

void frmGraph::hideLoadingPanel()
{
    lblLoading->hide();
    ProgressBar1->hide();
}

bool frmGraph::LoadFile(const QString& fileName)
{
    // The load lets events run; an Open or a drop meanwhile must not replace the file being read.
    if (inLoad_) {
        platform::desktop().beep();
        return false;
    }
    struct Pointer {
        Pointer() { platform::desktop().setPointer(platform::Pointer::Hourglass); }
        ~Pointer() { platform::desktop().setPointer(platform::Pointer::Default); }
    } hourglass;
    QPointer<frmGraph> guard(this);
    // A close while the file is read leaves the reading object to the load, which lets it go
    // when it notices.
    struct Busy {
        QPointer<frmGraph>& w;
        explicit Busy(QPointer<frmGraph>& window) : w(window) { w->inLoad_ = true; }
        ~Busy()
        {
            if (!w)
                return;
            w->inLoad_ = false;
            if (!w->loaded_) {
                w->mSensor.reset();
                w->state_.ClearRecords();
            }
        }
    } busy(guard);
    auto stop = [&] { return loadStopped(guard); };

    mDataFileName = fileName;
    setCaption(Utils::FileNameOf(mDataFileName));
    if (!readForPlot(guard)) {
        // The empty graph takes the room the scroll bars and their label had.
        if (!loadStopped(guard))
            ArrangeControls(true);
        return false;
    }
    SensorData* sensor = mSensor.get();

    // The display starts afresh, the note with its hint.
    rtfNote->ShowHint();
    state_.recordCount = 0;
    ZoomAllOut();
    markZoomout(0);
    if (stop())
        return false;
    picGraph->clearPicture();
    const int n = std::min<int>(sensor->ChannelsUsedCount(), graph::kMaxAxis);
    const qint32 count = sensor->RecordCount();
    state_.channelCount = n;
    ProgressBar1->setMaximum(int(count / mlProgressDivisor));
    describeChannels(*sensor, n);
    if (stop())
        return false;
    if (!copyRecords(*sensor, n, count, guard))
        return false;
    // The plot works on its copy from here on: the reader's table goes, and the window keeps of
    // the file only the copy, the statistics and the channels.
    sensor->ReleaseRecordTable();

    for (int i = 1; i <= n; ++i) {
        if (stop())
            return false;
        graph::ComputeChannelLimits(state_, *sensor, i);
    }
    graph::ComputeTimeLimits(state_);
    for (int i = 0; i <= n; ++i)
        state_.limitSelections[std::size_t(i)] = graph::FullScaleLimits;

    if (stop())
        return false;
    ZoomAllOut();
    if (stop())
        return false;
    if (buttons_.value(QStringLiteral("STATISTICS"))->isChecked())
        FillStatistics();
    ArrangeControls(true);
    return true;
}

bool frmGraph::loadStopped(const QPointer<frmGraph>& guard)
{
    return !guard || guard->aborted();
}

void frmGraph::forgetShownFile()
{
    mSensor.reset();
    state_.ClearRecords();
    state_.channelCount = 0;
    picGraph->clearPicture();
    picPlot_ = QImage();
    lastPass_ = graph::PaintResult();
    for (std::size_t i = 1; i < mnuViewPlot.size(); ++i)
        delete mnuViewPlot[i];
    mnuViewPlot.resize(1);
    statistics_ = {};
    statisticsGrid_->setRowCount(0);
    statisticsGrid_->setHorizontalHeaderLabels(graph::StatisticsHeadings());
    mbZoomedOut = true;
    vsb->hide();
    hsb->hide();
    lblHScroll->hide();
    lblHScroll->clear();
    lblHScroll->setToolTip(QString());
    picGraph->setToolTip(QString());
}

// Reads the file into a new sensor object; refuses a file of fewer than 2 records. A file that is
// not plotted leaves the window empty under its name, as a file that is starts it afresh.
bool frmGraph::readForPlot(const QPointer<frmGraph>& guard)
{
    forgetShownFile();
    progressPace_.reset();
    showLoadingPanel(QStringLiteral("Reading Data"));
    lblLoading->hide();
    ProgressBar1->hide();
    QCoreApplication::processEvents();
    if (loadStopped(guard) || mbCloseRequested)
        return false;

    // The reader is needed only while the file is read; the window keeps what it read.
    CSensor reader;
    connect(&reader, &CSensor::Progress, this, &frmGraph::onProgress, Qt::DirectConnection);
    connect(&reader, &CSensor::ProgressBlock, this, &frmGraph::onProgressBlock, Qt::DirectConnection);
    reading_ = &reader;
    const bool read = reader.ReadFile(mDataFileName, false);
    if (!guard)
        return false;
    reading_ = nullptr;
    if (!read || loadStopped(guard))
        return false;
    mSensor = std::make_unique<SensorData>(reader.TakeValue());
    const SensorData* sensor = mSensor.get();

    lblLoading->setText(QStringLiteral("Done"));
    if (sensor->RecordCount() < 2) {
        hideLoadingPanel();
        platform::prompts().message(
            Utils::FileNameOf(mDataFileName) + QStringLiteral(" has fewer than 2 records, cannot plot."),
            platform::Icon::None, platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        return false;
    }
    return true;
}

// The title, each channel's codes, axis title and description, and its item of the View menu.
void frmGraph::describeChannels(const SensorData& sensor, int n)
{
    state_.paramCodes.fill(0);
    const QByteArray header = sensor.SessionHeaderString();
    state_.title = QString::fromLatin1(header.left(20)).trimmed();
    while (state_.title.endsWith(QLatin1Char(' ')))
        state_.title.chop(1);
    for (int i = 1; i <= n; ++i) {
        const int ch = sensor.ChannelMap(i - 1);
        state_.paramCodes[i] = sensor.ChannelCode(ch);
        state_.digits[i] = sensor.ChannelUnitsDecPlaces(ch);
        const int code = state_.paramCodes[i];
        state_.unitDecimals[i] = code >= 0 && code < giUnitsDecPlaces.size() ? giUnitsDecPlaces.at(code) : 0;
        state_.axisTitles[i] = graph::AxisTitleOf(sensor, ch);
        state_.descriptions[i] = sensor.ChannelDescription(ch);
        QAction* item = mnuView->addAction(sensor.ChannelDescription(ch) + QLatin1Char('(') +
                                           sensor.ChannelUnitsText(ch) + QLatin1Char(')'));
        item->setObjectName(QStringLiteral("mnuViewPlot_%1").arg(i));
        item->setCheckable(true);
        // The mark shows whether the channel is drawn.
        item->setChecked(channels_.plot[std::size_t(i)]);
        connect(item, &QAction::triggered, this, [this, i] { mnuViewPlot_Click(i); });
        mnuViewPlot.push_back(item);
    }
}

// Copies the N channels' values and the time stamps of Count records into the graph's state.
bool frmGraph::copyRecords(SensorData& sensor, int n, qint32 count, const QPointer<frmGraph>& guard)
{
    // The copy of the records: time stamps and values, one column per plotted channel.
    lblLoading->setText(QStringLiteral("Copying Data"));
    std::vector<double> time;
    std::vector<std::vector<double>> values;
    try {
        // The copy is as large as the file's values: asked for first, as the reader asks for its
        // table, so that the system is not pushed to end the program while it is filled.
        const double bytes = sizeof(double) * (double(count) + 1) * (double(n) + 1);
        if (bytes > double(platform::memory().availableBytes()))
            throw std::bad_alloc();
        // Only reserved: the columns take memory as they are filled, while the reader's table
        // gives back what has been copied, so that the two are not held in full at once.
        time.reserve(std::size_t(count) + 1);
        time.push_back(0.0);
        values.resize(std::size_t(n) + 1);
        for (int i = 1; i <= n; ++i) {
            values[std::size_t(i)].reserve(std::size_t(count) + 1);
            values[std::size_t(i)].push_back(0.0);
        }
    } catch (const std::bad_alloc&) {
        time = {};
        values = {};
        hideLoadingPanel();
        platform::desktop().setPointer(platform::Pointer::Default);
        platform::prompts().critical(QStringLiteral("Not enough memory to plot the file ") +
                                         Utils::FileNameOf(mDataFileName),
                                     platform::appTitle());
        return false;
    }
    constexpr qint32 kReleaseEvery = 65536;
    bool ordered = true;
    for (qint32 r = 1; r <= count; ++r) {
        const double t = sensor.TimeStamp(r);
        if (r > 1 && !(t >= time.back()))
            ordered = false;
        time.push_back(t);
        const double* row = sensor.DataRow(r);
        for (int i = 1; i <= n; ++i)
            values[std::size_t(i)].push_back(row ? row[i - 1] : sensor.Data(r, i - 1));
        if (r % kReleaseEvery == 0)
            sensor.ReleaseRecordRows(r + 1);
        if (r % 300 == 0 && progressDue()) {
            if (ProgressBar1->isVisible())
                ProgressBar1->setValue(int(std::min<qint64>(r / mlProgressDivisor, ProgressBar1->maximum())));
            QCoreApplication::processEvents();
            if (loadStopped(guard))
                return false;
        }
    }
    state_.time = std::move(time);
    state_.values = std::move(values);
    state_.timeOrdered = ordered;
    state_.recordCount = count;
    return true;
}

void frmGraph::onProgressBlock(qint32 count, const QString& title, bool& cancel)
{
    if (mbCloseRequested) {
        cancel = true;
        return;
    }
    // Only the reader of readForPlot raises these; the panel shows for a file of some size.
    const bool show = reading_ && reading_->RecordCount() > 300;
    mlProgressDivisor = graph::ProgressDivisor(count);
    ProgressBar1->setMaximum(int(count / mlProgressDivisor));
    lblLoading->setText(title);
    if (show) {
        showLoadingPanel(title);
        lblLoading->repaint();
    } else {
        hideLoadingPanel();
    }
}

bool frmGraph::progressDue() { return progressPace_.due(); }

void frmGraph::onProgress(qint32 record, bool& cancel)
{
    if (progressDue()) {
        if (ProgressBar1->isVisible()) {
            ProgressBar1->setValue(int(std::min<qint64>(record / mlProgressDivisor, ProgressBar1->maximum())));
            ProgressBar1->repaint();
        }
        QCoreApplication::processEvents();
    }
    if (mbCloseRequested || !loaded_)
        cancel = true;
}

bool frmGraph::DropAcceptable(const QList<QUrl>& urls)
{
    return urls.size() == 1 && isDataFileName(urls.constFirst().toLocalFile());
}

bool frmGraph::DropFiles(const QList<QUrl>& urls)
{
    if (urls.size() != 1 || Utils::BeginCommand(QStringLiteral("Form_OLEDragDrop")))
        return false;
    const QString file = urls.constFirst().toLocalFile();
    if (!isDataFileName(file)) {
        Utils::EndCommand();
        return false;
    }
    // The drop's own event ends before the file is read.
    QPointer<frmGraph> guard(this);
    QTimer::singleShot(0, this, [guard, file] {
        if (guard)
            guard->LoadFile(file);
        Utils::EndCommand();
    });
    return true;
}

// ---- Closing -------------------------------------------------------------------------------------------

void frmGraph::closeEvent(QCloseEvent* event)
{
    // While Display loads, a close is refused and stops the load; the window closes afterwards.
    // Ending the session is never refused.
    if (mbLoading && !qApp->isSavingSession()) {
        mbCloseRequested = true;
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void frmGraph::Unload()
{
    if (!loaded_)
        return;
    if (mbLoading) {
        mbCloseRequested = true;
        return;
    }
    Form_Unload();
    hide();
}

void frmGraph::Form_Unload()
{
    if (!loaded_)
        return;
    // The keys go back to the main window, also where no window manager hands them on: keys meant
    // for the graph that come once it is closed go nowhere else, and the main window's own work.
    const bool hadTheKeys = isActiveWindow();
    Utils::SaveFormPosition(this, graph::kSection);
    mDataFileName.clear();
    loaded_ = false;
    if (!inLoad_) {
        state_.ClearRecords();
        mSensor.reset();
    }
    tmrRepaint->stop();
    mlRepaintCountdown = 0;
    hideLoadingPanel();
    hide();
    if (hadTheKeys)
        services::mainWindow().BringToFront();
}
