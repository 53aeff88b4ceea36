#pragma once

// The locales every number a user types or sees is tested under, and a guard that sets one as
// the default for a scope and puts the previous one back; likewise for the C library's locale,
// which a desktop's program gets from its environment.

#include <QLocale>

#include <clocale>
#include <string>
#include <vector>

namespace testsupport {

class PinnedLocale {
public:
    explicit PinnedLocale(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~PinnedLocale() { QLocale::setDefault(previous_); }
    PinnedLocale(const PinnedLocale&) = delete;
    PinnedLocale& operator=(const PinnedLocale&) = delete;

private:
    QLocale previous_;
};

// C (a point, commas grouping), de_DE (a comma, points grouping), fr_FR (a comma, blanks
// grouping).
inline std::vector<QLocale> TypingLocales()
{
    return {QLocale::c(), QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France)};
}

// Sets the C library's locale of the whole process (every category) to Name for a scope, as
// QApplication does from LANG or LC_ALL at a program's start, and puts the previous one back.
// active() is false when the system does not know Name (the setup generates de_DE.UTF-8 and
// fr_FR.UTF-8): a test asserts on it rather than passing under C unnoticed.
class CLibraryLocale {
public:
    explicit CLibraryLocale(const char* name)
    {
        if (const char* now = std::setlocale(LC_ALL, nullptr))
            previous_ = now;
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~CLibraryLocale() { std::setlocale(LC_ALL, previous_.empty() ? "C" : previous_.c_str()); }
    CLibraryLocale(const CLibraryLocale&) = delete;
    CLibraryLocale& operator=(const CLibraryLocale&) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

inline std::string LocaleName(const QLocale& locale) { return locale.name().toStdString(); }

}  // namespace testsupport
