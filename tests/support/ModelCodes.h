#pragma once

// The raw model codes, as an instrument reports them and a data file's header holds them, for
// tests that make simulated instruments, lay out headers or compare a code. Taken from the one
// table of the models, so a test never spells a model's number twice.

#include "sensor/Models.h"

namespace ModelCode {

#define QUORVEX_MODEL_CODE(Name) inline constexpr int Name = Models::Code(Model::Name);
QUORVEX_MODEL_CODE(None)
QUORVEX_MODEL_CODE(KP40)
QUORVEX_MODEL_CODE(KORO)
QUORVEX_MODEL_CODE(Pelagix)
QUORVEX_MODEL_CODE(MVQ)
QUORVEX_MODEL_CODE(KXR)
QUORVEX_MODEL_CODE(KC40)
QUORVEX_MODEL_CODE(ZKXR)
QUORVEX_MODEL_CODE(Halcyne)
QUORVEX_MODEL_CODE(Orvalle)
QUORVEX_MODEL_CODE(KC44)
QUORVEX_MODEL_CODE(MVQE)
QUORVEX_MODEL_CODE(KP44)
#undef QUORVEX_MODEL_CODE

// The code shown for any code above the last model.
inline constexpr int Unknown = Models::UnknownCode;

// The model's stored name ("none", "KP40", ... "Unknown").
constexpr const char* Name(int code) { return Models::Name(code); }

}  // namespace ModelCode
