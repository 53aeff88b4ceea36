#pragma once

// The Graphing window's note: a rich-text box of at most 500 characters whose Ctrl+B, Ctrl+I and
// Ctrl+U switch bold, italic and underline of the selection and whose Ctrl+A selects it all.

#include <QTextEdit>

namespace graph {

class NoteBox : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 500;
    explicit NoteBox(QWidget* parent = nullptr);

    // What a file load puts into the note, with the cursor at its start.
    void ShowHint();
    // Sets the colour of the whole note to black (In Color switched off).
    void MakeBlack();
    // The number of characters of the note.
    int length() const;
    // The font dialog's start in the note: Start, with the name, size, bold, italic and underline
    // of the selection wherever the selection is uniform in them; strikethrough off.
    QFont SelectionFont(const QFont& start) const;
    // Gives the selection the name, size, bold, italic and underline of Font (not its
    // strikethrough).
    void ApplyFont(const QFont& font);

signals:
    // Ctrl+Insert: the window copies the graph, also while the note has the focus.
    void copyGraph();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void limitLength(int position, int removed, int added);
    bool limiting_ = false;
};

inline const QString kNoteHint = QStringLiteral("Type notes into this area. (500 char max)");

}  // namespace graph
