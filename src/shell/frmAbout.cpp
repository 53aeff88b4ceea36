/*
 * Lays out the About box by hand around the program's picture and handles clicks on the picture
 * and the web address. Sizes are worked out in twips: look::Tw converts pixel measurements on the
 * way in and look::Px converts back when a widget is placed. The two clickable labels send their
 * events through eventFilter, which calls Image1_Click or lblLink_Click. Display builds a new box
 * for each call, so font changes made by clicking do not carry over to the next one.
 */
#include "shell/frmAbout.h"

#include "Version.h"
#include "link/Globals.h"
#include "link/Numeric.h"
#include "platform/Platform.h"
#include "platform/widgets/WindowTitle.h"
#include "shell/Startup.h"
#include "shell/ui/Look.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace {
// Design tops of the lblVersion members, in twips.
constexpr int kVersionTops[5] = {1320, 1500, 1920, 2100, 900};
}  // namespace

// The result has to differ from look::SansFamily(), or the step in Image1_Click that switches
// family would change nothing; hence the second name when the default is already "Sans Serif".
QString frmAbout::AlternateFamily()
{
    const QString generic = QStringLiteral("Sans Serif");
    return look::SansFamily().compare(generic, Qt::CaseInsensitive) == 0 ? QStringLiteral("Sans") : generic;
}

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                 Qt::MSWindowsFixedSizeDialogHint))
{
    setObjectName(QStringLiteral("frmAbout"));
    setFont(look::SansFont(9.75));
    setWindowTitle(QStringLiteral("About ") + platform::appTitle());

    const QPixmap picture = look::ProgramPicture();
    const int picW = look::Tw(picture.width());
    const int picH = look::Tw(picture.height());
    // The 270 twips are a margin of 135 on each side of the picture.
    const int innerW = picW + 270;

    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("Image1"));
    image_->setPixmap(picture);
    image_->setGeometry(look::Px(135), look::Px(135), picture.width(), picture.height());
    // QLabel has no clicked signal, so the dialog watches the label's events itself.
    image_->installEventFilter(this);

    const int x = int(Numeric::RoundEven(innerW / 2.0));
    // The contact lines start about two thirds down the picture: a picture 3000 twips high gives
    // 0.67 * 3000 + 135 = 2145.
    const double y = 0.67 * picH + 135;
    const int textWidth = innerW - x;

    auto label = [this](const QString& name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setAttribute(Qt::WA_TranslucentBackground);
        return l;
    };
    const int rowHeight = look::Tw(QFontMetrics(look::SansFont(9.75)).height() + 2);
    const int smallHeight = look::Tw(QFontMetrics(look::SansFont(8.25)).height() + 2);

    auto* phone = label(QStringLiteral("lblPhone"));
    phone->setText(QString::fromUtf8(version::Phone));
    phone->setGeometry(look::Px(x), look::Px(y), look::Px(textWidth), look::Px(rowHeight));
    link_ = label(QStringLiteral("lblLink"));
    link_->setText(QString::fromUtf8(version::WebAddress));
    link_->setCursor(Qt::PointingHandCursor);
    link_->setGeometry(look::Px(x), look::Px(y + rowHeight), look::Px(textWidth), look::Px(rowHeight));
    link_->installEventFilter(this);

    for (int i = 0; i < 5; ++i) {
        auto* l = label(QStringLiteral("lblVersion"));
        // All five labels share one object name, so the index is what tells them apart in the
        // look::Member calls below.
        look::SetIndex(l, i);
        l->setFont(look::SansFont(8.25));
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(pal);
        l->setGeometry(look::Px(x), look::Px(kVersionTops[i]), look::Px(textWidth), look::Px(smallHeight));
        // Hides a row that would run into the phone line. With y at 2145 and rows 240 high, the
        // row at 1920 would end at 2160 and is hidden, while the one at 1500 ends at 1740 and
        // stays.
        l->setVisible(kVersionTops[i] + smallHeight <= y);
    }
    QString versionText = Startup::VersionText();
    if (gMode.gbFactoryMode)
        versionText += QStringLiteral(" (Factory)");
    static_cast<QLabel*>(look::Member(this, QStringLiteral("lblVersion"), 0))->setText(versionText);
    static_cast<QLabel*>(look::Member(this, QStringLiteral("lblVersion"), 1))->setText(QString::fromUtf8(version::Comments));
    static_cast<QLabel*>(look::Member(this, QStringLiteral("lblVersion"), 2))->clear();
    static_cast<QLabel*>(look::Member(this, QStringLiteral("lblVersion"), 3))->clear();
    static_cast<QLabel*>(look::Member(this, QStringLiteral("lblVersion"), 4))->setText(QString::fromUtf8(version::FileDescription));

    auto* legal = label(QStringLiteral("lblLegal"));
    legal->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    legal->setWordWrap(true);
    legal->setText(QString::fromUtf8(version::LegalCopyright) + QLatin1Char('\n') +
                   QString::fromUtf8(version::LegalTrademarks));
    const int legalW = innerW - 270;
    const int legalH = 945;
    legal->setGeometry(look::Px(135), look::Px(picH + 270), look::Px(legalW), look::Px(legalH));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    const int okW = 1215;
    const int okH = 375;
    // The 540 is four gaps of 135: above the picture, below it, below the legal text and below the
    // button. With picH 3000 the height is 4860, the legal text ends at 4215 and the button starts
    // at 4350.
    const int innerH = 540 + picH + legalH + okH;
    ok->setGeometry(look::Px(innerW - 135 - okW), look::Px(innerH - 135 - okH), look::Px(okW), look::Px(okH));

    setFixedSize(look::Px(innerW), look::Px(innerH));
    // The fixed size must already be set, because the centring uses width() and height(). Without
    // a primary screen the position is left to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the press of any mouse button, not on the release. The event still goes on to the
    // base class, so the label receives it as usual.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == image_)
            Image1_Click();
        else if (watched == link_)
            lblLink_Click();
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::Image1_Click()
{
    const QString primary = look::SansFamily();
    const QList<QWidget*> controls = findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (control == image_)
            continue;  // a picture has no font
        QFont font = control->font();
        // Each control steps on from its own current font. One at the primary family and 9.75
        // points goes to the alternate family, then to primary 8, primary 9, alternate 9 and
        // primary 8 again. One that starts at 8.25 goes to primary 9 first, so the two groups are
        // not in step.
        if (font.family().toUpper() != primary.toUpper()) {
            font.setFamily(primary);
            if (font.pointSizeF() < 10)
                font.setPointSizeF(8);
        } else if (font.pointSizeF() < 9) {
            font.setPointSizeF(9);
        } else {
            font.setFamily(AlternateFamily());
        }
        control->setFont(font);
    }
    auto* version = static_cast<QLabel*>(look::Member(this, QStringLiteral("lblVersion"), 0));
    // The version text gives way to the family and size now in use, read back after the loop has
    // changed them, and does not return while this box is open.
    version->setText(version->font().family() + QLatin1Char(' ') + QString::number(version->font().pointSizeF()));
}

// The page opened and the address shown in the label are separate constants, so changing one
// leaves the other as it was.
void frmAbout::lblLink_Click() { platform::desktop().openDocument(QString::fromUtf8(version::WebPage)); }

void frmAbout::Display()
{
    frmAbout box(QApplication::activeWindow());
    box.exec();
}
