#pragma once

// The windows of other subsystems as the application shell calls them. Each window installs
// itself here when it exists; until then a stand-in answers that nothing is loaded and opens
// nothing.

#include <QString>

namespace services {

// The File Display window.
class DataWindow {
public:
    virtual ~DataWindow() = default;
    // True while the window is loaded.
    virtual bool Loaded() { return false; }
    // Loads the data or compensated file (an empty name asks for one first), shows the window and
    // gives it the focus: true. False when no file was loaded (the window then unloads itself).
    virtual bool Display(const QString& fileName)
    {
        (void)fileName;
        return false;
    }
    // The next Display shows the window maximised.
    virtual void SetMaximized() {}
    // The name of the loaded file, empty when none.
    virtual QString CurrentFile() { return {}; }
    // Closes the window, whatever it shows.
    virtual void Unload() {}
};

DataWindow& dataWindow();
// nullptr puts the stand-in back. The caller keeps ownership.
void setDataWindow(DataWindow* window);

}  // namespace services
