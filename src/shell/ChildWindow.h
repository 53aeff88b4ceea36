#pragma once

// The members by which the main window drives its child windows (the Sensor, Session and File
// Display windows): the File commands, the font size, Dump and Debug Channel Math act on the
// active child through them.
//
// A child window derives from its QWidget class and from ChildWindow and overrides the members
// it offers. A member it does not offer keeps the default here, which answers false; a member
// that fails inside (and abandons the rest of its work) answers false too, and the main window
// treats both alike: Close, Save, Save As, Export, Print and the font size are then passed over
// silently, Dump and Debug Channel Math beep, and File Open falls back to the File Display
// window's own Open.
//
// In return a child, when it becomes the active child window (the Sensor and File Display windows
// also when they load), calls Main::ShowFontSize with its font size and sets the File menu and the
// toolbar to its own state; when it stops being the active window it hides the FontSize submenu
// (Main::HideFontSize).
class ChildWindow {
public:
    virtual ~ChildWindow() = default;

    virtual bool mnuFileOpen() { return false; }
    virtual bool mnuFileSave() { return false; }
    virtual bool mnuFileSaveAs() { return false; }
    virtual bool mnuFileClose() { return false; }
    virtual bool mnuFileExport() { return false; }
    virtual bool mnuFilePrint() { return false; }
    // Points: 8, 9, 10, 11, 12 or 14.
    virtual bool SetFontSize(int points)
    {
        (void)points;
        return false;
    }
    virtual bool Dump() { return false; }
    virtual bool DebugParams() { return false; }
};
