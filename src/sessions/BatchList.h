#pragma once

// The Batch Operations window's list as the Sensor window's tree gives it: one ticked row per
// instrument node, in tree order, except the radio products (no sessions) and the models the
// batch operations do not serve (those are remembered, so the window can say so).

#include "sessions/BatchRows.h"

#include <QString>

#include <vector>

class SensorTree;

namespace sessions {

struct BatchList {
    std::vector<BatchRow> rows;
    // The tree node's image key of each row ("SC" and the model code).
    std::vector<QString> images;
    // An instrument of a model without batch operations was left out.
    bool leftOut = false;
};

BatchList ListFromTree(const SensorTree& tree);

// The row of an address, -1 when there is none.
int RowOfAddress(const std::vector<BatchRow>& rows, int address);

}  // namespace sessions
