#pragma once

// How much memory the machine can still give the program. Readers that size a table from a
// file's length ask first, so that a damaged or padded file is refused with a message instead
// of the system ending the program when the table is filled. Tests install a machine of their
// own size.

#include <QtGlobal>

namespace platform {

class Memory {
public:
    virtual ~Memory() = default;
    // The bytes that can be taken now without pushing other programs out; the most a
    // quint64 holds when the system does not say.
    virtual quint64 availableBytes() = 0;
};

// The system's figure: the memory available to new allocations ("MemAvailable" on Linux), or the
// free physical pages where that is not given.
class SystemMemory : public Memory {
public:
    quint64 availableBytes() override;
};

Memory& memory();
// nullptr puts the system's back. The caller keeps ownership.
void setMemory(Memory* memory);

}  // namespace platform
