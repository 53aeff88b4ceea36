#pragma once

// The OK and Cancel buttons every small dialog of the program has, made alike: OK is the default
// button, pressed by Enter in the dialog's boxes; a button with the focus takes Enter itself
// (widgets::InstallButtonKeys), Cancel included.

class QPushButton;
class QWidget;

namespace widgets {

struct OkCancel {
    QPushButton* ok = nullptr;      // named "cmdOK"
    QPushButton* cancel = nullptr;  // named "cmdCancel"
};

// Makes the two buttons as children of Parent; the caller connects and places them.
OkCancel MakeOkCancel(QWidget* parent);

}  // namespace widgets
