#include "LayoutChecks.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextEdit>
#include <QTableView>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace testsupport {

namespace {

// A window's title bar and borders where the platform draws none (the offscreen platform draws a
// thin border only): the style's title bar over a border of 4 pixels all round.
QMargins assumedFrame(const QWidget* window)
{
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {4, title + 4, 4, 4};
}

QString withoutMnemonic(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The right edge of a group box's title (after its check box, when it has one).
int groupBoxTitleEnd(const QGroupBox& box)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(&box);
    opt.text = box.title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = box.alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box.isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box.isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &box);
    return label.x() + box.fontMetrics().horizontalAdvance(withoutMnemonic(box.title()));
}

// The part of W that its parents leave in view, in W's coordinates: W's rectangle cut by every
// parent's up to Root. Inside a scrolling area (a viewport) the contents scroll into view, so
// the cut stops there.
QRect visiblePart(QWidget* w, QWidget* root)
{
    QRect part = w->rect();
    for (QWidget* parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
        const auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
        if (area && area->viewport() == parent)
            break;
        part &= QRect(-w->mapTo(parent, QPoint(0, 0)), parent->size());
        if (parent == root)
            break;
    }
    return part;
}

// Every cell of a table, and every heading of its columns, shows its whole text: each line
// within the cell's width less the margins the style draws it with, all lines within its height
// (a table that wraps its texts wraps them at word boundaries within the width).
void checkTable(QTableView* table, QStringList& clipped)
{
    const QAbstractItemModel* model = table->model();
    if (!model)
        return;
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (table->isRowHidden(r) || table->rowHeight(r) <= 0)
            continue;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (table->isColumnHidden(c) || table->columnWidth(c) <= 0)
                continue;
            const QModelIndex index = model->index(r, c);
            if (table->rowSpan(r, c) < 1 || table->columnSpan(r, c) < 1)
                continue;
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty() || !index.data(Qt::DecorationRole).isNull())
                continue;
            const QVariant font = index.data(Qt::FontRole);
            const QFont cellFont = font.isValid() ? font.value<QFont>() : table->font();
            const QRect cell = table->visualRect(index);  // less the grid line
            const int width = cell.width() - 2 * margin;
            // Laid out as the style draws it: line by line at the cell's width (a line wider
            // than that is shown cut short), wrapped at word boundaries when the table wraps.
            QString laid = text;
            laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
            QTextLayout layout(laid, cellFont);
            QTextOption option;
            option.setWrapMode(table->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
            layout.setTextOption(option);
            qreal widest = 0;
            qreal height = 0;
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                widest = std::max(widest, line.naturalTextWidth());
                height += line.height();
            }
            layout.endLayout();
            const QSize need(int(std::ceil(widest)), int(std::ceil(height)));
            if (widest > width || height > cell.height())
                clipped << QStringLiteral("%1 cell %2,%3 '%4' needs %5 x %6 px, has %7 x %8")
                               .arg(table->objectName())
                               .arg(r)
                               .arg(c)
                               .arg(text)
                               .arg(need.width() + 2 * margin)
                               .arg(need.height())
                               .arg(cell.width())
                               .arg(cell.height());
        }
    }
    const QHeaderView* header = table->horizontalHeader();
    if (!header->isVisibleTo(table))
        return;
    const int headerMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QFontMetrics fm = header->fontMetrics();
    const QFontMetricsF exact(header->font());
    for (int c = 0; c < model->columnCount(); ++c) {
        if (header->isSectionHidden(c) || header->sectionSize(c) <= 0)
            continue;
        const QString text = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const QStringList lines = text.split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, int(std::ceil(exact.horizontalAdvance(line))));
        const int high = fm.height() + int(lines.size() - 1) * fm.lineSpacing();
        if (!text.trimmed().isEmpty() && (widest + headerMargin > header->sectionSize(c) || high > header->height()))
            clipped << QStringLiteral("%1 heading %2 '%3' needs %4 x %5 px, has %6 x %7")
                           .arg(table->objectName())
                           .arg(c)
                           .arg(text)
                           .arg(widest + headerMargin)
                           .arg(high)
                           .arg(header->sectionSize(c))
                           .arg(header->height());
    }
}

// The room a window's frame leaves for its title: the title bar spans the window's width less
// the frame's borders; on the left stands the window's icon, on the right its buttons (close,
// and minimise and maximise where the window has them), each about as wide as the bar is high
// and a half, with a few pixels of padding at each end.
int titleRoom(const QWidget* window, int buttons)
{
    const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const int button = bar * 3 / 2;
    return window->width() - (1 + buttons) * button - 2 * 8;
}

int frameButtons(const QWidget* window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    int buttons = 1;  // close
    if (flags & Qt::WindowMinimizeButtonHint)
        ++buttons;
    if (flags & Qt::WindowMaximizeButtonHint)
        ++buttons;
    if (flags & Qt::WindowContextHelpButtonHint)
        ++buttons;
    return buttons;
}

// The title a frame shows, as wide as it is in the title font (drawn bold by most frames).
int titleWidth(const QString& title, QFont font)
{
    font.setBold(true);
    QString shown = title;
    shown.remove(QLatin1String("[*]"));
    return QFontMetrics(font).horizontalAdvance(shown);
}

}  // namespace

QStringList clippedTexts(QWidget* root)
{
    QStringList clipped;
    const auto check = [&](QWidget* w, const QString& shown, int need, int have) {
        if (!shown.isEmpty() && need > have)
            clipped << QStringLiteral("%1 '%2' needs %3 px, has %4").arg(w->objectName(), shown).arg(need).arg(have);
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0)
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (auto* table = qobject_cast<QTableView*>(w)) {
            checkTable(table, clipped);
            continue;
        }
        // A control with a text that its parents cut off (it runs past a panel's or the
        // window's edge) shows only the part in view.
        const bool hasText = [&] {
            if (auto* label = qobject_cast<QLabel*>(w))
                return !label->text().isEmpty();
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                return !button->text().isEmpty();
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                return !edit->text().isEmpty();
            if (auto* group = qobject_cast<QGroupBox*>(w))
                return !group->title().isEmpty();
            return false;
        }();
        if (hasText) {
            const QRect part = visiblePart(w, root);
            if (part != w->rect())
                clipped << QStringLiteral("%1 is cut by its parents to %2 x %3 px of %4 x %5")
                               .arg(w->objectName())
                               .arg(std::max(part.width(), 0))
                               .arg(std::max(part.height(), 0))
                               .arg(w->width())
                               .arg(w->height());
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
                continue;
            if (label->wordWrap()) {
                // Wrapped at word boundaries: every line within the width, all lines within the height.
                const QString text = label->buddy() ? withoutMnemonic(label->text()) : label->text();
                const QRect r = label->contentsRect().marginsRemoved(QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
                const QRect need = fm.boundingRect(QRect(0, 0, std::max(r.width(), 1), 1 << 20),
                                                   int(label->alignment()) | Qt::TextWordWrap, text);
                check(w, text, need.width(), r.width());
                check(w, text, need.height(), r.height());
                continue;
            }
            // A label with a buddy shows its '&' as an underline; a text of several lines needs
            // its widest line and all its lines.
            const QString text = label->buddy() ? withoutMnemonic(label->text()) : label->text();
            const QRect r = label->contentsRect();
            const QStringList lines = text.split(QLatin1Char('\n'));
            int widest = 0;
            for (const QString& line : lines)
                widest = std::max(widest, fm.horizontalAdvance(line));
            // Several lines as the label draws them: each placed on whole pixels, which can take
            // a pixel more a line than the font's (rounded) line spacing.
            const int high = lines.size() == 1
                ? fm.height()
                : fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, text).height();
            check(w, text, widest + 2 * label->margin(), r.width());
            check(w, text, high + 2 * label->margin(), r.height());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            const QString text = withoutMnemonic(button->text());
            const int margins = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                + 2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            check(w, text, fm.horizontalAdvance(text) + margins, button->width());
            check(w, text, fm.height(), button->height());
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            check(w, box->text(), box->sizeHint().width(), box->width());
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            check(w, radio->text(), radio->sizeHint().width(), radio->width());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The text a box shows when it is not being edited (a box the user types into may
            // scroll; a box the program fills must show what it holds).
            if (edit->echoMode() == QLineEdit::Normal && edit->isReadOnly()) {
                QStyleOptionFrame opt;
                opt.initFrom(edit);
                opt.rect = edit->rect();
                opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
                const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit)
                                           .marginsRemoved(edit->textMargins());
                check(w, edit->text(), fm.horizontalAdvance(edit->text()) + 4, contents.width());
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            check(w, group->title(), groupBoxTitleEnd(*group), group->width());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            // A tab narrower than its text's room shows the text cut short or elided.
            const int padding = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
            for (int i = 0; i < tabs->count(); ++i) {
                const QString text = withoutMnemonic(tabs->tabText(i));
                if (tabs->isTabVisible(i))
                    check(w, text, fm.horizontalAdvance(text) + padding, tabs->tabRect(i).width());
            }
        }
    }
    // The window's title within its frame's title bar: a top-level window's frame, or the frame
    // of a child window inside the main window.
    if (root->isWindow() && !root->windowTitle().isEmpty()) {
        const int need = titleWidth(root->windowTitle(), QFontDatabase::systemFont(QFontDatabase::TitleFont));
        const int room = titleRoom(root, frameButtons(root));
        if (need > room)
            clipped << QStringLiteral("title '%1' needs %2 px, the frame of %3 has %4")
                           .arg(root->windowTitle())
                           .arg(need)
                           .arg(root->objectName())
                           .arg(room);
    } else if (auto* frame = qobject_cast<QMdiSubWindow*>(root->parentWidget()); frame && !frame->windowTitle().isEmpty()) {
        const int need = titleWidth(frame->windowTitle(), QApplication::font("QMdiSubWindowTitleBar"));
        const int room = titleRoom(frame, 3);
        if (need > room)
            clipped << QStringLiteral("title '%1' needs %2 px, the frame of %3 has %4")
                           .arg(frame->windowTitle())
                           .arg(need)
                           .arg(root->objectName())
                           .arg(room);
    }
    if (root->isWindow() && qEnvironmentVariableIsSet("QUORVEX_TEST_SCREEN")) {
        // The window with a title bar and borders, within the screen less its task bar. Only on
        // a screen of a size that users have: the offscreen platform's own is 800 x 800.
        const QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QRect frame = root->frameGeometry();
        const QRect inner = root->geometry();
        QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
        if (margins.top() < assumedFrame(root).top())
            margins = assumedFrame(root);
        const QSize outer = inner.size().grownBy(margins);
        if (area.isValid() && (outer.width() > area.width() || outer.height() > area.height()))
            clipped << QStringLiteral("window %1 is %2 x %3 px with its frame; the screen has %4 x %5")
                           .arg(root->objectName())
                           .arg(outer.width())
                           .arg(outer.height())
                           .arg(area.width())
                           .arg(area.height());
    }
    return clipped;
}

QStringList clippedTextsWhenShown(QWidget* window)
{
    window->show();
    QCoreApplication::processEvents();
    return clippedTexts(window);
}

namespace {

// Where a control draws its text, in Root's coordinates; empty for a control with no text.
// Boxes, lists and up-downs count whole.
QRect drawnRect(QWidget* w, QWidget* root)
{
    QRect local;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty())
            return {};
        const QFontMetrics fm = label->fontMetrics();
        const QRect r = label->contentsRect();
        const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QString text = label->buddy() ? withoutMnemonic(label->text()) : label->text();
        local = fm.boundingRect(r, flags, text).intersected(r);
    } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
        if (box->text().isEmpty())
            return {};
        local = QRect(0, 0, std::min(box->sizeHint().width(), box->width()), box->height());
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        if (radio->text().isEmpty())
            return {};
        local = QRect(0, 0, std::min(radio->sizeHint().width(), radio->width()), radio->height());
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (button->text().isEmpty())
            return {};
        local = button->rect();
    } else {
        return {};
    }
    return QRect(w->mapTo(root, local.topLeft()), local.size());
}

bool isField(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)
        || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

QString shownText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    return {};
}

}  // namespace

QStringList overlappingTexts(QWidget* root)
{
    QStringList found;
    QList<QWidget*> shown;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisibleTo(root) && w->width() > 0 && w->height() > 0)
            shown << w;
    for (QWidget* a : shown) {
        const QRect text = drawnRect(a, root);
        if (text.isEmpty())
            continue;
        for (QWidget* b : shown) {
            if (a == b || a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            QRect other = drawnRect(b, root);
            if (other.isEmpty() && isField(b))
                other = QRect(b->mapTo(root, QPoint(0, 0)), b->size());
            // Each pair of texts once.
            if (other.isEmpty() || (!drawnRect(b, root).isEmpty() && b < a))
                continue;
            if (text.intersects(other))
                found << QStringLiteral("%1 '%2' overlaps %3 '%4'")
                             .arg(a->objectName(), shownText(a), b->objectName(), shownText(b));
        }
    }
    return found;
}

}  // namespace testsupport
