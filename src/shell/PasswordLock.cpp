/*
 * Checks typed passwords against stored hashes and saves a new user password. Accepts tries the
 * hash in gPrefs first and reads the master hash only when that one does not match.
 * StoreNewPassword does not test the length or the second box, so NewPasswordProblem has to be
 * asked before it.
 */
#include "shell/PasswordLock.h"

#include "link/Globals.h"
#include "link/PasswordHash.h"
#include "platform/AppSettings.h"

#include <QDir>

namespace PasswordLock {

namespace {
// The master password's hash as shipped (PBKDF2, in the form of Utils::PasswordHash).
constexpr const char* kShippedMasterHash =
    "pbkdf2-sha256$600000$4I5QHk8R8bL4RpxdHLWYDw$D+4VOxET7a7A+Jdb4BhOlTyBR327F26/GTd8preOEpg";
}  // namespace

QString MasterPasswordHash()
{
    return AppSettings::GetText(QLatin1String(Section), QLatin1String(MasterPasswordKey),
                                QLatin1String(kShippedMasterHash));
}

bool Accepts(const QString& typed)
{
    return Utils::VerifyPassword(typed, gPrefs.gsPasswordHash) || Utils::VerifyPassword(typed, MasterPasswordHash());
}

QString NewPasswordProblem(const QString& first, const QString& second)
{
    // Length is tested first: "abcd" typed twice is refused here, while "abcde" goes on to the
    // comparison.
    if (first.size() < MinLength)
        return QStringLiteral("*** Password must be at least 5 characters in length");
    if (first != second)
        return QStringLiteral("*** Please Verify that the Password is the same in both boxes");
    return {};
}

QString StoreNewPassword(const QString& password)
{
    const QString hash = Utils::PasswordHash(password);
    AppSettings::Failure failure;
    if (!AppSettings::TrySaveText(QLatin1String(Section), QLatin1String(PasswordKey), hash, &failure))
        return QStringLiteral("The new password could not be saved to the settings file\r\n") +
               QDir::toNativeSeparators(failure.file) + QStringLiteral(":\r\n") + failure.reason +
               QStringLiteral("\r\n\r\nThe password is unchanged.");
    // Reached only once the save has succeeded, so after a failed one Accepts still works with the
    // old hash.
    gPrefs.gsPasswordHash = hash;
    return {};
}

}  // namespace PasswordLock
