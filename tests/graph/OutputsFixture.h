#pragma once

// Data files made on the fly for the graph's statistics panel, Display Setup and outputs.

#include "DataFilesFixture.h"

namespace graphtest {

using namespace datafilestest;

class OutputsTest : public DataFilesTest {
protected:
    // A file of Model with Count records on its default channels.
    std::unique_ptr<CSensor> file(int model, int count = 4,
                                  const std::function<void(sim::LoggingInstrument&)>& tweak = {})
    {
        return read(dataFile(model, QStringLiteral("m%1-%2.tvd").arg(model).arg(nextAddress_), ramp(count, {}), tweak));
    }
};

}  // namespace graphtest
