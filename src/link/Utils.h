#pragma once

// Helpers every subsystem shares.

#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;

namespace Utils {

// The time stamp that starts every log line: "mm/dd/yy HH:nn:ss " (with its trailing blank).
QString LogTimeStamp();

// Appends the time stamp, Text and a line end in Colour to the communication log window, when
// logging to the window is on.
void LogToWindow(std::uint32_t colour, const QString& text);

// Appends the time stamp, Text and a line end to the log window's error entry (red, whether or
// not logging to the window is on) and, when error logging is on, to the error log file.
void LogErrorLine(const QString& text);

// Ends the error log file's entry with a line of 75 "-" and closes it; does the same in the log
// window.
void CloseErrorLog();

// The error log file, "Log-Quorvex errors.txt" in the default data folder.
QString ErrorLogPath();
// What the user is told when the error log cannot be opened or written (once, until a line is
// written again; logging goes on trying).
QString ErrorLogFailureText(const QString& path, const QString& reason);

// True while the error log file is open (between the first error line of a failed query and
// CloseErrorLog).
bool ErrorLogOpen();
// Closes the error log file without writing anything; LinkState::Reset uses it.
void DiscardErrorLog();

// ---- Busy guard ----

// True when the command is refused (another holds the guard: a beep). Otherwise takes the guard
// and, in test mode, shows Name in the status bar's LOCK panel.
bool BeginCommand(const QString& name);
void EndCommand();

// ---- Instrument number and date formats ----

// SensorFloat: the instruments' own two-register floating point (not IEEE). The encoder grows
// the array to hold both words; the decoder reads 0 past its end.
void EncodeSensorFloat(std::vector<qint32>& words, int index, double value);
double DecodeSensorFloat(const std::vector<qint32>& words, qint32 index);

// "D-MMM-YY HH:NN:SS"; "unknown" before 1 January 2000.
QString FormatDateTime(double value);
// "D-MMM-YY HH:NN"; "unknown" unless later than 1 January 2005 00:00.
QString FormatDateTimeShort(double value);
// "D-MMM-YY HH:NN:" and the seconds in SecondsFormat ("00", "00.#", "00.##", "00.###").
QString FormatDateTimeFraction(double value, const QString& secondsFormat);
// FormatDateTime of now.
QString NowText();

// ---- Shared helpers: texts, numbers, units, model predicates, password, positions ----

// The part of Path after its last "\" or "/" (all of Path when it has neither).
QString FileNameOf(const QString& path);
// The low 8 bits of Value as two upper-case hexadecimal digits ("0A").
QString Hex2(int value);
// Value modulo 2000000000 (the tick deadlines of the firmware download).
qint64 WrapTick(qint64 value);
// The low 16 bits of Word as a signed number, -32768 to 32767.
int ToSigned16(qint64 word);

// Reads 2 x Count bytes from the file's current position into Words[0] to Words[Count - 1], high
// byte first, one register (0 to 65535) per element; Words grows to Count when it is shorter.
// Returns how many whole words were read: fewer than Count at the end of the file or on a read
// error, and the elements after those keep what they held.
int ReadFileWords(std::vector<qint32>& words, int count, QIODevice& file);

// "A" for an even channel and "B" for an odd one, followed by Channel / 2 rounded down, plus 1:
// channels 0, 1, 2, 3 are A1, B1, A2, B2.
QString ChannelLabel(int channel);
// The model predicates (IsRadioModel ...), ConvertUnits and ParamName know the instruments and
// live in sensor/SensorUtils.h.

// The number at the start of the text (blanks skipped, an optional sign, then digits, at most
// nine of them counted); 0 when there is none.
int LeadingNumber(const QString& text);

// True when Text, trimmed, reads as a number (in the user's locale or with a point as the
// decimal separator).
bool IsNumericText(const QString& text);
// When Text is not a number: sets Cancel and shows "Must be a numeric value!" with the warning
// icon. Returns the negation of Cancel.
bool ValidateNumeric(const QString& text, bool& cancel);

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

// Window positions, in twips (1/1440 inch), kept in the settings section named after the window
// under the keys Left, Top, Width and Height.
struct FormPosition {
    qint64 Left = 0;
    qint64 Top = 0;
    qint64 Width = 0;
    qint64 Height = 0;
    bool operator==(const FormPosition&) const = default;
};
// The position stored in Section, Defaults where a key is absent (text that is not a number reads
// as 0), rounded to whole twips; a negative top becomes 0, and so does a negative left outside
// test mode (test mode keeps it, for screens left of the main one).
FormPosition ReadFormPosition(const QString& section, const FormPosition& defaults);
void WriteFormPosition(const QString& section, const FormPosition& position);
// Twips and pixels at a screen's logical resolution (dots per inch; 96 gives 15 twips a pixel).
int TwipsToPixels(double twips, double dotsPerInch);
qint64 PixelsToTwips(int pixels, double dotsPerInch);
// Where a restored window goes (pixels): where it was put, when a part of it that can be grasped
// (kMinVisiblePixels wide and high, or the whole window when smaller) lies on one of the screens'
// available areas; otherwise at the top left of the primary screen's area, no larger than that
// area. A saved position off every screen (a monitor since unplugged, a damaged store) must not
// leave the window out of reach.
inline constexpr int kMinVisiblePixels = 48;
QRect PlaceOnScreens(const QRect& window, const QList<QRect>& screens, const QRect& primary);

}  // namespace Utils
