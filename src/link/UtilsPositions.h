#pragma once

// Window positions kept in the settings, and where a restored window goes.

#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

namespace Utils {

// Window positions, in twips (1/1440 inch), kept in the settings section named after the window
// under the keys Left, Top, Width and Height.
struct FormPosition {
    qint64 Left = 0;
    qint64 Top = 0;
    qint64 Width = 0;
    qint64 Height = 0;
    bool operator==(const FormPosition&) const = default;
};
// The position stored in Section, Defaults where a key is absent (text that is not a number reads
// as 0), rounded to whole twips; a negative top becomes 0, and so does a negative left outside
// test mode (test mode keeps it, for screens left of the main one).
FormPosition ReadFormPosition(const QString& section, const FormPosition& defaults);
void WriteFormPosition(const QString& section, const FormPosition& position);
// True when Section remembers where its window stood (a Left or a Top key).
bool HasFormPosition(const QString& section);
// Twips and pixels at a screen's logical resolution (dots per inch; 96 gives 15 twips a pixel).
int TwipsToPixels(double twips, double dotsPerInch);
qint64 PixelsToTwips(int pixels, double dotsPerInch);
// Where a restored window goes (pixels): where it was put, when a part of it that can be grasped
// (kMinVisiblePixels wide and high, or the whole window when smaller) lies on one of the screens'
// available areas; otherwise at the top left of the primary screen's area, no larger than that
// area. A saved position off every screen (a monitor since unplugged, a damaged store) must not
// leave the window out of reach.
inline constexpr int kMinVisiblePixels = 48;
QRect PlaceOnScreens(const QRect& window, const QList<QRect>& screens, const QRect& primary);

}  // namespace Utils
