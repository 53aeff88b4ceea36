#pragma once

// Numbers that a library formats or reads through the C library (printf, strtod and their kin)
// follow the C library's numeric locale, which a program on a desktop takes from its environment
// (QApplication sets it from LANG or LC_ALL): under a German or French desktop they come out with
// a decimal comma. Files are written and read the same under every locale; the screen follows
// the user's locale through QLocale, which does not look at the C library's.

namespace platform {

// For its lifetime the calling thread formats and reads numbers through the C library with the
// "C" convention (a point, no grouping); every other category of the thread's locale stays as it
// was, and the thread's previous locale is back when the scope ends. Scopes nest. Wraps every
// call into a library that writes a file with printf-family formatting.
class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    void* previous_ = nullptr;  // the thread's locale before (a locale_t)
    void* own_ = nullptr;       // the locale this scope made (a locale_t), freed at its end
};

}  // namespace platform
