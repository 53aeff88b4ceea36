#include "graph/ui/NoteBox.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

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
