#include "graph/ui/NoteBox.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace graph {

NoteBox::NoteBox(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 10));
    connect(document(), &QTextDocument::contentsChange, this, &NoteBox::limitLength);
}

int NoteBox::length() const { return document()->characterCount() - 1; }

void NoteBox::ShowHint()
{
    setPlainText(kNoteHint);
    moveCursor(QTextCursor::Start);
}

QFont NoteBox::SelectionFont(const QFont& start) const
{
    const QTextCursor selection = textCursor();
    std::vector<QTextCharFormat> formats;
    if (!selection.hasSelection()) {
        formats.push_back(selection.charFormat());
    } else {
        const int from = selection.selectionStart();
        const int to = selection.selectionEnd();
        for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.position() + f.length() > from && f.position() < to)
                    formats.push_back(f.charFormat());
            }
        }
    }
    QFont font = start;
    font.setStrikeOut(false);
    if (formats.empty())
        return font;
    auto uniform = [&formats](auto get) {
        const auto first = get(formats.front());
        for (const QTextCharFormat& f : formats)
            if (get(f) != first)
                return false;
        return true;
    };
    const QTextCharFormat& first = formats.front();
    const QFont firstFont = first.font();
    if (uniform([](const QTextCharFormat& f) { return f.font().family(); }))
        font.setFamily(firstFont.family());
    if (uniform([](const QTextCharFormat& f) { return f.font().pointSizeF(); }) && firstFont.pointSizeF() > 0)
        font.setPointSizeF(firstFont.pointSizeF());
    if (uniform([](const QTextCharFormat& f) { return f.font().bold(); }))
        font.setBold(firstFont.bold());
    if (uniform([](const QTextCharFormat& f) { return f.font().italic(); }))
        font.setItalic(firstFont.italic());
    if (uniform([](const QTextCharFormat& f) { return f.font().underline(); }))
        font.setUnderline(firstFont.underline());
    return font;
}

void NoteBox::ApplyFont(const QFont& font)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList{font.family()});
    if (font.pointSizeF() > 0)
        format.setFontPointSize(font.pointSizeF());
    format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(font.italic());
    format.setFontUnderline(font.underline());
    mergeCurrentCharFormat(format);
}

void NoteBox::MakeBlack()
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setForeground(Qt::black);
    cursor.mergeCharFormat(format);
}

void NoteBox::limitLength(int position, int /*removed*/, int added)
{
    const int over = length() - kMaxLength;
    if (limiting_ || over <= 0 || added <= 0)
        return;
    // The characters just added beyond the limit are taken out again.
    limiting_ = true;
    QTextCursor cursor(document());
    const int end = std::min(position + added, document()->characterCount() - 1);
    const int from = std::max(position, end - over);
    cursor.setPosition(from);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    limiting_ = false;
}

void NoteBox::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Insert) {
        emit copyGraph();
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier) {
        const QTextCharFormat current = textCursor().charFormat();
        QTextCharFormat format;
        switch (event->key()) {
        case Qt::Key_B:
            format.setFontWeight(current.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
            break;
        case Qt::Key_I:
            format.setFontItalic(!current.fontItalic());
            break;
        case Qt::Key_U:
            format.setFontUnderline(!current.fontUnderline());
            break;
        case Qt::Key_A:
            selectAll();
            event->accept();
            return;
        default:
            QTextEdit::keyPressEvent(event);
            return;
        }
        mergeCurrentCharFormat(format);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

}  // namespace graph
