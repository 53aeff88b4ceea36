// Tooltips and window titles made from texts that come from outside show those texts character
// for character: markup, entities, runs of blanks, line breaks and the title placeholder "[*]".

#include "platform/widgets/LiteralText.h"

#include <QTextDocument>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// What a tooltip shows of Tip: Qt shows it in a label that takes a text that looks like markup
// for rich text.
QString shownTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

// What the frame of a window shows of the title it was given.
QString shownTitle(const QString& title)
{
    QWidget window;
    window.setWindowTitle(title);
    window.winId();  // the platform window, which carries the title the frame shows
    return window.windowHandle()->title();
}

}  // namespace

TEST(LiteralText, ATooltipShowsItsTextAsItStands)
{
    const char* texts[] = {
        "<b>Rich</b> <font color=red>name</font>",
        "<i>Tank</i>  2 @ 555;ATH",        // two blanks
        "<b>first line</b>\nsecond line",  // a line break
        "&lt;b&gt; Well",                  // an entity Qt would show as "<"
        "Well 7 @ 9,5551234",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString tip = widgets::LiteralTip(QString::fromUtf8(text));
        EXPECT_EQ(shownTip(tip), QString::fromUtf8(text));
    }
    // A text Qt shows as it stands anyway keeps its plain form (and so its line breaking).
    EXPECT_EQ(widgets::LiteralTip(QStringLiteral("  5000  ")), QStringLiteral("  5000  "));
}

TEST(LiteralText, AWindowTitleShowsItsTextAsItStandsAndTheWindowMenuWhatTheFrameShows)
{
    for (const char* text : {"Plot - Well[*]7.tvd", "[*][*][*]", "Dump - KP40:<b>Tank</b> (5)"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shownTitle(widgets::LiteralTitle(QString::fromUtf8(text))), QString::fromUtf8(text));
    }
    // What a frame shows of any title, placeholders and all.
    for (const char* title : {"File Display - a[*]b", "x[*][*]y", "[*][*][*]", "[*]", "Sensors"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(widgets::ShownTitle(QString::fromUtf8(title)), shownTitle(QString::fromUtf8(title)));
    }
}
