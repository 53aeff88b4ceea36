#pragma once

// Files the program reads must be regular files: opening a pipe or a device under a file's name
// blocks until something writes to it, and reading it never ends.

#include <QFileInfo>
#include <QString>

namespace platform {

inline constexpr char kNotRegularFile[] = "It is not a regular file.";

// True for a regular file (also through a symbolic link) and for a name that names nothing (the
// open then fails with the system's own reason).
inline bool IsRegularOrMissing(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

}  // namespace platform
