/*
 * Builds the one start-up window and keeps it in gSplash. Display creates it on the first call and
 * refreshes its version text, a mouse press on a watched child sets canceled, and Canceled reports
 * that until Unload deletes the window. The layout is worked out in twips from the picture's size;
 * look::Px turns the values into pixels, and the frame's width is added in pixels.
 */
#include "shell/frmSplash.h"

#include "Version.h"
#include "link/Globals.h"
#include "link/Numeric.h"
#include "shell/Startup.h"
#include "shell/ui/Look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace {
frmSplash* gSplash = nullptr;

// Design tops of the lblVersion members, in twips: the version (0), the comments (1), two empty
// lines (2, 3) and the description (4).
constexpr int kVersionTops[5] = {1320, 1500, 1920, 2100, 900};
}  // namespace

frmSplash::frmSplash(QWidget* parent) : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setFont(look::SansFont(9.75));
    canceled = false;

    const QPixmap picture = look::ProgramPicture();
    const int picW = look::Tw(picture.width());
    const int picH = look::Tw(picture.height());
    const int frame = frameWidth();

    // Inner width: the picture and a margin of 135 twips on each side.
    const int innerW = picW + 270;
    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("Image1"));
    image_->setPixmap(picture);
    image_->setGeometry(frame + look::Px(135), frame + look::Px(135), picture.width(), picture.height());
    image_->installEventFilter(this);

    // With the picture of 5250 by 3750 twips, innerW is 5520 and x is 2760, the picture's middle
    // (135 + 2625); y comes to about 2648, where the contact lines start.
    const int x = int(Numeric::RoundEven(innerW / 2.0));
    const int y = int(Numeric::RoundEven(0.67 * picH + 135));

    // The labels lie over the picture, so their background stays clear; made after image_, they
    // are stacked above it.
    auto label = [this](const QString& name, double points) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setFont(look::SansFont(points));
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setAutoFillBackground(false);
        return l;
    };
    const int smallHeight = look::Tw(QFontMetrics(look::SansFont(8.25)).height() + 2);
    const int textWidth = innerW - x;

    auto* phone = label(QStringLiteral("lblPhone"), 8.25);
    phone->setText(QString::fromUtf8(version::Phone));
    phone->setGeometry(frame + look::Px(x), frame + look::Px(y), look::Px(textWidth), look::Px(smallHeight));
    phone->installEventFilter(this);
    auto* link = label(QStringLiteral("lblLink"), 8.25);
    link->setText(QString::fromUtf8(version::WebAddress));
    link->setGeometry(frame + look::Px(x), frame + look::Px(y + smallHeight), look::Px(textWidth), look::Px(smallHeight));
    link->installEventFilter(this);

    for (int i = 0; i < 5; ++i) {
        auto* l = label(QStringLiteral("lblVersion"), 8.25);
        look::SetIndex(l, i);
        l->setGeometry(frame + look::Px(x), frame + look::Px(kVersionTops[i]), look::Px(textWidth), look::Px(smallHeight));
        // A line that would run into the phone label at y is hidden: at a height of 225 twips the
        // lowest ends at 2100 + 225 = 2325 and stays.
        l->setVisible(kVersionTops[i] + smallHeight <= y);
        l->installEventFilter(this);
    }
    // The casts rely on the loop above having made and numbered these labels.
    static_cast<QLabel*>(look::Member(this, QStringLiteral("lblVersion"), 1))->setText(QString::fromUtf8(version::Comments));
    static_cast<QLabel*>(look::Member(this, QStringLiteral("lblVersion"), 4))
        ->setText(QString::fromUtf8(version::FileDescription));

    auto* legal = label(QStringLiteral("lblLegal"), 9.75);
    legal->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    legal->setWordWrap(true);
    legal->setText(QString::fromUtf8(version::LegalCopyright) + QLatin1Char('\n') +
                   QString::fromUtf8(version::LegalTrademarks));
    const int legalW = innerW - 270;
    // Text, font and wrapping must be set before heightForWidth is asked; it takes and gives
    // pixels, and 4 are added as slack.
    const int legalH = look::Tw(legal->heightForWidth(look::Px(legalW)) + 4);
    legal->setGeometry(frame + look::Px(135), frame + look::Px(picH + 270), look::Px(legalW), look::Px(legalH));

    // 405 is three margins of 135: above the picture, between it and the legal text, and below
    // that.
    const int innerH = 405 + picH + legalH;
    setFixedSize(look::Px(innerW) + 2 * frame, look::Px(innerH) + 2 * frame);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

frmSplash::~frmSplash()
{
    // Keeps the pointer from dangling however the window is destroyed; another instance leaves it
    // alone.
    if (gSplash == this)
        gSplash = nullptr;
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse button counts, and the press is still passed on.
    if (event->type() == QEvent::MouseButtonPress && watched != this)
        canceled = true;
    return QFrame::eventFilter(watched, event);
}

void frmSplash::Display()
{
    if (!gSplash)
        gSplash = new frmSplash;
    QString text = Startup::VersionText();
    if (gMode.gbFactoryMode)
        text += QStringLiteral(" (Factory)");
    if (QWidget* v = look::Member(gSplash, QStringLiteral("lblVersion"), 0))
        static_cast<QLabel*>(v)->setText(text);
    gSplash->show();
    // Paints now; update() would wait for an event loop that may not be running yet during
    // start-up.
    gSplash->repaint();
}

bool frmSplash::Canceled() { return gSplash && gSplash->canceled; }

void frmSplash::Unload()
{
    delete gSplash;
    gSplash = nullptr;
}

frmSplash* frmSplash::instance() { return gSplash; }
