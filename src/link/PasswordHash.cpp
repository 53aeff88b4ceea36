/*
 * Turns a password into one self-describing text and checks a password against such a text. Both
 * directions run through derive: PasswordHash gives it a fresh random salt, VerifyPassword the
 * salt, count and length read back from the stored text, so that the same password yields the same
 * bytes. Failures are not thrown: PasswordHash returns an empty text, which its caller has to test
 * for, and VerifyPassword returns false.
 */
#include "link/PasswordHash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

// The password hash is PBKDF2-HMAC-SHA256 from OpenSSL's libcrypto, stored as one text that names
// the scheme, the iteration count, the salt and the hash, so that a later, stronger count can be
// introduced without invalidating stored hashes.

namespace Utils {

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kMaxIterations = 10000000;  // a tampered settings file cannot stall the program

QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    // The buffer starts uninitialised, so its bytes count only once libcrypto has returned 1; any
    // other result becomes an empty array.
    QByteArray key(length, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     static_cast<int>(salt.size()), iterations, EVP_sha256(), length,
                                     reinterpret_cast<unsigned char*>(key.data()));
    if (ok != 1)
        return {};
    return key;
}

// The base64 alphabet has no '$', so that character can part the fields. Without padding the
// 16-byte salt takes 22 characters and the 32-byte hash 43.
constexpr auto kBase64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;
}  // namespace

QString PasswordHash(const QString& password, int iterations)
{
    // The same bounds VerifyPassword checks, so a text made here is not refused there for its
    // count.
    iterations = qBound(1, iterations, kMaxIterations);
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        return {};
    const QByteArray hash = derive(password.toUtf8(), salt, iterations, kHashBytes);
    if (hash.isEmpty())
        return {};
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64(kBase64)) + QLatin1Char('$') +
           QString::fromLatin1(hash.toBase64(kBase64));
}

bool VerifyPassword(const QString& password, const QString& stored)
{
    const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    const auto saltResult = QByteArray::fromBase64Encoding(parts[2].toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto hashResult = QByteArray::fromBase64Encoding(parts[3].toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!saltResult || !hashResult)
        return false;
    const QByteArray& salt = saltResult.decoded;
    const QByteArray& expected = hashResult.decoded;
    // The stored text decides how many bytes are derived and compared, so a very short hash, which
    // many passwords would match, is refused here.
    if (salt.isEmpty() || expected.size() < 16 || expected.size() > 64)
        return false;
    const QByteArray actual = derive(password.toUtf8(), salt, iterations, static_cast<int>(expected.size()));
    // Catches a failed derive: its empty result would otherwise compare zero bytes and count as a
    // match.
    if (actual.size() != expected.size())
        return false;
    return CRYPTO_memcmp(actual.constData(), expected.constData(), static_cast<std::size_t>(actual.size())) == 0;
}

}  // namespace Utils
