#pragma once

// The shell's shared look: fonts, measures in twips, the program's picture and colours.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

#include <cstdint>

class QObject;
class QPalette;
class QWidget;

namespace look {

// The platform's default sans-serif font at the given point size (the windows' fonts are given
// as sizes of a sans-serif font).
QFont SansFont(double points);
// The family SansFont uses.
QString SansFamily();

// The program's style for every window: the platform's, with a dotted focus frame drawn inside
// the push button that has the keyboard focus (the platform's own cue is faint or missing). Once;
// later calls do nothing.
void InstallStyle();
// In Menu the arrow keys and access keys stop on greyed items too, as a desktop's menus do, so
// that the keyboard reaches an item whose status tip says why it is greyed (the program's style).
void LetKeysReachGreyedItems(QWidget* menu);

// Twips (1/1440 inch) to pixels at the 96 dots per inch of a logical pixel, and back.
int Px(double twips);
int Tw(int pixels);

// The picture of the splash window and the About box: 5250 x 3750 twips, its right half kept
// light for the texts laid over it.
QPixmap ProgramPicture();

// The image of a toolbar button, by the button's key ("New", "Open", "Save", "Print",
// "SensorWin", "SessionWin", "Upload", "DataWin", "GraphWin", "Export").
QIcon ToolbarIcon(const QString& key);

// Members of control arrays share their objectName and carry their index in the property
// "index"; these find one member, or tell a member's index (-1 for a control in no array).
QWidget* Member(const QObject* parent, const QString& name, int index);
int IndexOf(const QObject* control);
void SetIndex(QObject* control, int index);

}  // namespace look
