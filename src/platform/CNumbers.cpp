#include "platform/CNumbers.h"

#include <clocale>
#include <locale.h>

namespace platform {

CNumericScope::CNumericScope()
{
    // A copy of the thread's locale as it stands (the process's global one unless the thread has
    // its own), with only its numeric category replaced.
    locale_t base = duplocale(uselocale(locale_t(nullptr)));
    if (!base)
        return;
    locale_t own = newlocale(LC_NUMERIC_MASK, "C", base);
    if (!own) {
        freelocale(base);
        return;
    }
    own_ = own;
    previous_ = uselocale(own);
}

CNumericScope::~CNumericScope()
{
    if (!own_)
        return;
    uselocale(static_cast<locale_t>(previous_));
    freelocale(static_cast<locale_t>(own_));
}

}  // namespace platform
