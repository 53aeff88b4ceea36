#pragma once

#include <QtGlobal>

#include <vector>

// Register words in memory: 32-bit signed integers indexed from 0, one register (0 to 65535) per
// element, sized by the caller.
using RegisterWords = std::vector<qint32>;
