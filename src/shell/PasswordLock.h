#pragma once

// The password lock on the advanced configuration: what the password dialog checks and stores.
//
// Two passwords open the lock: the user's password, whose hash is gsPasswordHash (settings
// section "Defaults", key "Password"; while none is stored, the default password), and the master
// password, which the user cannot change. The master password is kept like the user's, as a
// salted hash in the settings (section "Defaults", key "MasterPassword"); while that key is
// absent the hash shipped with the program applies. Passwords are only ever checked with
// Utils::VerifyPassword against a stored hash, never compared as texts.

#include <QString>

namespace PasswordLock {

inline constexpr const char* Section = "Defaults";
inline constexpr const char* PasswordKey = "Password";
inline constexpr const char* MasterPasswordKey = "MasterPassword";
// The password boxes take at most this many characters; a new password needs at least MinLength.
inline constexpr int MaxLength = 20;
inline constexpr int MinLength = 5;

// The hash of the master password: the stored one, or the one shipped with the program.
QString MasterPasswordHash();

// The typed text opens the lock: it is the user's password or the master password.
bool Accepts(const QString& typed);

// The message that refuses a new password typed as First and Second, or an empty text when it is
// accepted.
QString NewPasswordProblem(const QString& first, const QString& second);

// Makes Password the user's password: the stored hash, then gsPasswordHash. When the settings file
// could not take it, the password stays as it was and the result is the message that says so,
// naming the file and the reason; otherwise an empty text.
QString StoreNewPassword(const QString& password);

}  // namespace PasswordLock
