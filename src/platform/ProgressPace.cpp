#include "platform/ProgressPace.h"

#include "platform/Platform.h"

namespace platform {

bool ProgressPace::due(bool final)
{
    const qint64 now = clock().ms();
    // A clock that went back (another clock installed) starts the pace again.
    if (!final && started_ && now >= shownMs_ && now - shownMs_ < intervalMs_)
        return false;
    started_ = true;
    shownMs_ = now;
    return true;
}

}  // namespace platform
