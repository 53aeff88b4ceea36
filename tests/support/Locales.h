#pragma once

// The locales every number a user types or sees is tested under, and a guard that sets one as
// the default for a scope and puts the previous one back.

#include <QLocale>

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

inline std::string LocaleName(const QLocale& locale) { return locale.name().toStdString(); }

}  // namespace testsupport
