#pragma once

// The advanced-configuration password, kept as a salted one-way hash.

#include <QString>

namespace Utils {

// The advanced-configuration password is kept only as a salted, slow one-way hash:
// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (PBKDF2-HMAC-SHA256 over the password's UTF-8
// bytes, a random 16-byte salt, a 32-byte hash, salt and hash in base64). Each call draws a new
// salt, so two hashes of one password differ: check a password with VerifyPassword, never by
// comparing hashes.
inline constexpr int kPasswordIterations = 600000;
QString PasswordHash(const QString& password, int iterations = kPasswordIterations);
// True when Password is the one Stored was made from. Compares in constant time; a stored text
// of another form, or with an iteration count outside 1 to 10000000, never matches.
bool VerifyPassword(const QString& password, const QString& stored);

}  // namespace Utils
