#pragma once

// Reading the reference tables that ship beside the program ("units.inf", "sensorelements.inf",
// "sensorrange.inf"). The files come from a Windows world: they are Windows-1252 text. A file
// that is valid UTF-8 (as a modern editor may save it) is read as UTF-8 instead, so an edited
// table keeps its degree and micro signs.

#include "platform/FileKind.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class KeyedTexts;

#include <functional>

namespace ReferenceFile {

// Files larger than this are refused: no reference table comes near it.
inline constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// The text of a file's bytes: UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark is
// dropped), otherwise Windows-1252.
QString Decode(const QByteArray& bytes);

// The lines of a text, split at CR LF, LF or CR. A line end at the very end of the text does not
// start another (empty) line.
QStringList SplitLines(const QString& text);

// The bytes of a file in the program's folder. False, with a description in *error, when the
// file is missing, unreadable or too large.
bool ReadBytes(const QString& fileName, QByteArray* bytes, QString* error);

// The description of a failed read of the file at Path (MaxBytes the most its kind may hold): the
// file's name and the reason, a too large file with its size and the limit.
QString ReadFailureText(const QString& path, const platform::FileReadError& refused, qint64 maxBytes);

// Splits one record line into its comma-separated fields. A field enclosed in double quotes is
// taken as it stands between the quotes (commas included; anything between the closing quote and
// the next comma is dropped); an unquoted field loses its leading and trailing blanks.
QStringList SplitRecord(const QString& line);

// The number at the start of a text: blanks skipped, then an optional sign, digits, an optional
// decimal point with digits and an optional exponent; anything after it is ignored. A text
// without a number gives 0; a number too large for a double gives an infinity.
double LeadingNumber(QStringView text);

// A whole field as a number: the field (already trimmed) must be a decimal number and nothing
// else; an empty field is 0. False when it is not a number.
bool FieldNumber(const QString& field, double* value);

// The record lines of a table whose first line is a header: every line after the first that is
// not blank is split with SplitRecord and handed to onRecord with its line number (counted from
// 1). False, with a description in *error, when the text has no line at all, when a record does
// not have exactly fieldCount fields, or when onRecord returns false (it describes the failure).
bool ForEachRecord(const QByteArray& bytes, int fieldCount,
                   const std::function<bool(const QStringList& fields, int line, QString* error)>& onRecord,
                   QString* error);

// Field Index (0-based) of a record as a 16-bit whole number (a fraction is rounded, halves to
// even) or as a single-precision number; false with a description naming the line, the field
// and its name when it is not a number or does not fit.
bool Int16Field(const QStringList& fields, int index, const char* name, int line, qint16* out, QString* error);
bool SingleField(const QStringList& fields, int index, const char* name, int line, float* out, QString* error);

// Adds one record's Text under Key to a keyed table; false, with a description naming the line
// and the key, when the key is already there.
bool AddKeyed(KeyedTexts* table, const QString& key, const QString& text, int line, QString* error);

// Loads a keyed reference table: reads the file from the program's folder, parses it into a fresh
// table and puts that in place of *target only when all of it was read. Otherwise an error box
// (application title) shows ErrorTitle and the reason, *target stays as it was and the result is
// false.
using KeyedParser = std::function<bool(const QByteArray& bytes, KeyedTexts* table, QString* error)>;
bool LoadKeyedTable(const char* fileName, const char* errorTitle, KeyedTexts* target, const KeyedParser& parse);

}  // namespace ReferenceFile
