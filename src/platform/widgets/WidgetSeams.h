/*
 * Puts the platform's prompt and desktop interfaces on top of Qt Widgets: one class shows message
 * boxes and file dialogs, the other deals with keyboard, beep, pointer and documents. Code
 * elsewhere calls through the base interfaces, as the map compiler does with platform::prompts(),
 * and so stays free of widget headers. Default arguments follow the caller's static type, so the
 * ones given here have to agree with those in Prompts.
 */
#pragma once

#include "platform/Desktop.h"
#include "platform/Prompts.h"

namespace platform {

// Message boxes through QMessageBox.
class WidgetPrompts : public Prompts {
public:
    Answer message(const QString& text, Icon icon, Buttons buttons, const QString& title,
                   Answer defaultAnswer) override;
    // Through QFileDialog.
    QString getSaveFileName(const QString& title, const QString& directory, const QString& proposedName,
                            const QString& filter, ExistingFile existing, const QString& selectedFilter = {},
                            const QString& defaultSuffix = {}) override;
    QString getExistingDirectory(const QString& prompt, const QString& directory) override;
    QString getOpenFileName(const QString& title, const QString& directory, const QString& proposedName,
                            const QString& filter) override;
    FileChoice getOpenFileNames(const QString& title, const QString& directory, const QString& proposedName,
                                const QString& filter, int filterIndex, bool multiple) override;
    FileChoice getSaveFileNameIndexed(const QString& title, const QString& directory, const QString& proposedName,
                                      const QString& filter, int filterIndex, ExistingFile existing) override;
};

// The keyboard state, the beep and the pointer of the running QApplication.
class WidgetDesktop : public Desktop {
public:
    bool ctrlDown() override;
    bool altDown() override;
    void beep() override;
    Pointer pointer() override;
    // Takes the same type that pointer() returns, so a caller can keep the current value and put
    // it back.
    void setPointer(Pointer pointer) override;
    bool openDocument(const QString& target) override;
};

}  // namespace platform
