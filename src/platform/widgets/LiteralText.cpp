/*
 * Escapes text against Qt's markup and title-mark handling; ShownTitle halves the runs
 * LiteralTitle doubled, so a text passed through both comes back unchanged.
 */
#include "platform/widgets/LiteralText.h"

#include <QTextDocument>

namespace widgets {

QString LiteralTip(const QString& text)
{
    // A plain tooltip does not wrap its lines; blanks made non-breaking keep it so.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

namespace {
const QString kPlaceholder = QStringLiteral("[*]");
}

QString LiteralTitle(const QString& text)
{
    QString title = text;
    return title.replace(kPlaceholder, kPlaceholder + kPlaceholder);
}

QString ShownTitle(const QString& title)
{
    QString shown;
    qsizetype i = 0;
    while (i < title.size()) {
        int run = 0;
        while (QStringView(title).mid(i).startsWith(kPlaceholder)) {
            ++run;
            i += kPlaceholder.size();
        }
        // A run of 3 shows one mark: 3 / 2 drops the odd one.
        for (int k = 0; k < run / 2; ++k)
            shown += kPlaceholder;
        // After a run, i may already be at the end, where at(i) would be out of range.
        if (run == 0)
            shown += title.at(i++);
    }
    return shown;
}

}  // namespace widgets
