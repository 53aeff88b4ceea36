#pragma once

// The time axis under the plot: a tick step from a fixed table of 29 steps (1 second to 10000
// days) chosen so that the labels fit the plot's width, ticks on multiples of the step, a time
// label under every tick and a date label under the first tick and under every tick that starts
// a new calendar day.

#include <QLocale>
#include <QString>

#include <vector>

namespace graph::timeaxis {

inline constexpr int kSteps = 29;
// The sample whose width, in the graph's font, one label is given.
inline const QString kSampleLabel = QStringLiteral(" 12-Dec-1999  ");

// Step Entry (1 to 29) in days.
double StepDays(int entry);
// How many labels fit: Width / SampleWidth, rounded half to even.
qint64 LabelRoom(double width, double sampleWidth);
// The first step of the table for which Span / step <= Room; the last step when none does.
double ChooseStep(double span, qint64 room);
// The first tick: the multiple of Step at or below Lower, moved on by a step when it lies more
// than a third of a second below Lower.
double FirstTick(double lower, double step);

// "HH:mm:ss" and "d-MMM-yyyy" (the locale's short month name) of a day number.
QString TimeLabel(double t);
QString DateLabel(double t, const QLocale& locale = QLocale::system());

struct Tick {
    double t = 0;     // day number
    double x = 0;     // unrounded position in pixels
    QString time;     // under every tick
    QString date;     // empty unless the tick starts a new date (always on the first)
};
// The ticks of the window Lower to Upper over a plot from PlotLeft to PlotRight with Step. At
// most MaxTicks (a window and step that are not finite give none).
std::vector<Tick> Ticks(double lower, double upper, double plotLeft, double plotRight, double step,
                        const QLocale& locale = QLocale::system(), int maxTicks = 100000);

}  // namespace graph::timeaxis
