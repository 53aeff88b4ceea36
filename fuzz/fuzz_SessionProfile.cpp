// Arbitrary bytes as a session profile: the reader never addresses a row beyond the tenth, keeps
// its counts and flags in range, and a profile it accepts is written back and read again alike.

#include "sessions/SessionProfileFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SessionProfileData profile;
    const SessionProfileFile::ReadResult r = SessionProfileFile::Parse(bytes, profile);
    if (r.phasesRead < 0 || r.phasesRead > 10 || profile.phaseCount < 1 || profile.phaseCount > 10 || profile.name.size() > 20)
        __builtin_trap();
    if (!r.ok)
        return 0;
    // Texts that carry double quotes, control characters or leading blanks do not survive a write;
    // the program never writes them. A comma is written between quotes.
    const auto writable = [](const QString& t) {
        if (t.startsWith(QLatin1Char(' ')) || t.startsWith(QLatin1Char('\t')) || t.contains(QLatin1Char('"')))
            return false;
        // Line ends and other control characters end or split a field when read back.
        for (const QChar c : t)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return false;
        return true;
    };
    if (!writable(profile.name))
        return 0;
    for (const auto& p : profile.phases)
        if (!writable(p.period) || !writable(p.records))
            return 0;
    SessionProfileData again;
    const SessionProfileFile::ReadResult r2 = SessionProfileFile::Parse(SessionProfileFile::Compose(profile), again);
    if (!r2.ok || again.name != profile.name || again.phaseCount != profile.phaseCount || again.year != profile.year ||
        again.eventFlag != profile.eventFlag || again.rest != profile.rest)
        __builtin_trap();
    for (int i = 0; i < 10; ++i)
        if (again.phases[static_cast<std::size_t>(i)].period != profile.phases[static_cast<std::size_t>(i)].period ||
            again.phases[static_cast<std::size_t>(i)].records != profile.phases[static_cast<std::size_t>(i)].records)
            __builtin_trap();
    return 0;
}
