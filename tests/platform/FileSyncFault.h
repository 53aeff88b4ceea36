#pragma once

// A disk seen through the call that takes a written file to it before the file is put in place
// (platform::SetFileSync): while a FileSyncFault lives, that call is Sync.

#include "platform/FileWrite.h"

#include <cerrno>

namespace platformtest {

class FileSyncFault {
public:
    explicit FileSyncFault(int (*sync)(int descriptor)) { platform::SetFileSync(sync); }
    ~FileSyncFault() { platform::SetFileSync(nullptr); }
    FileSyncFault(const FileSyncFault&) = delete;
    FileSyncFault& operator=(const FileSyncFault&) = delete;

    // A disk that takes the writes and fails them on their way to it.
    static int failing(int)
    {
        errno = EIO;
        return -1;
    }
};

}  // namespace platformtest
