#pragma once

// The raw codes of the channel types (ParamCode), as a channel table holds them, for tests that
// lay out register images, choose display units by code or compare a channel's code. Taken from
// the one table of the channel types, so a test never spells a type's number twice.

#include "sensor/ChannelTypes.h"

namespace ParamCode {

#define QUORVEX_PARAM_CODE(Name) inline constexpr int Name = ChannelTypes::Code(ChannelType::Name);
QUORVEX_PARAM_CODE(None)
QUORVEX_PARAM_CODE(Pressure)
QUORVEX_PARAM_CODE(Thermistor)
QUORVEX_PARAM_CODE(PH)
QUORVEX_PARAM_CODE(ISE)
QUORVEX_PARAM_CODE(Redox)
QUORVEX_PARAM_CODE(Conductivity)
QUORVEX_PARAM_CODE(MilliVolt)
QUORVEX_PARAM_CODE(CurrentLoop)
QUORVEX_PARAM_CODE(Pulse)
QUORVEX_PARAM_CODE(DissolvedOxygen)
QUORVEX_PARAM_CODE(OxygenTemperature)
QUORVEX_PARAM_CODE(Pressure2)
QUORVEX_PARAM_CODE(OneWireTemperature)
QUORVEX_PARAM_CODE(Digital)
QUORVEX_PARAM_CODE(Nitrate)
QUORVEX_PARAM_CODE(Thermistor2)
QUORVEX_PARAM_CODE(MicroVolt)
QUORVEX_PARAM_CODE(TippingBucket)
#undef QUORVEX_PARAM_CODE

}  // namespace ParamCode
