#pragma once

// The stored limits of a loaded file's axes: Full Scale from each channel's type, range,
// calibration and display unit; Data from the smallest and largest value in the file; User
// starting equal to Full Scale; and the file's whole time span for the time axis.

#include "graph/GraphState.h"

#include <optional>
#include <utility>

class SensorData;

namespace graph {

// Lower and upper Full Scale limit of the file's channel Ch, either of them absent where the
// channel's type or unit gives none. Not yet ordered.
struct FullScale {
    std::optional<double> lower;
    std::optional<double> upper;
};
FullScale FullScaleOf(const SensorData& sensor, int ch);

// The Data limits of a column from its smallest and largest value: a fiftieth of the span
// (taken in single precision, 1 when 0) beyond either end.
std::pair<double, double> DataLimitsOf(double minimum, double maximum);

// The time axis limits: the whole second at or below the first stamp (unless within 0.1 s below
// a whole second) and the whole second at or above the last (unless within 0.1 s above one).
std::pair<double, double> TimeSpanOf(double firstStamp, double lastStamp);

// Data, Full Scale (a bound the table gives none takes the Data bound), User and current limits
// of plotted channel I (1 to channelCount), with Full Scale selected. A Full Scale of no span or
// not finite is the Data limits.
void ComputeChannelLimits(GraphState& state, const SensorData& sensor, int i);
// The time span of the records into every set of axis 0, Full Scale selected.
void ComputeTimeLimits(GraphState& state);

// The text beside a value axis: the channel's heading and, for a conductivity channel, its
// reference temperature and either its temperature coefficient or the non-linear correction.
QString AxisTitleOf(const SensorData& sensor, int ch);

}  // namespace graph
