#pragma once

// Reading a stored session's profile back from the instrument: its name and phase table.

#include "link/STS.h"

#include <QString>

class CSensor;
class PhaseTable;

namespace SessionExamine {

// The name (20 bytes from the session's address + 2, blanks trimmed) and the phase table (header
// words 10-49, read as two blocks of 20 words, the second only when the first five phases are
// all in use) of session SessionIndex (from 1) into Name and Table: the phase count and every
// phase's period and records texts. A continuous phase shows the instrument's whole rate (model
// 4: "00/00:00:02", model 11: "00/00:00:01", an instrument without a known rate the 2-second
// interval). Returns the first failing read's status; what was read before stays.
StatusCode Read(CSensor& sensor, int sessionIndex, int continuousMs, QString& name, PhaseTable& table);

}  // namespace SessionExamine
