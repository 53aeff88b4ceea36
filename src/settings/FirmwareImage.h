#pragma once

// The firmware image of an instrument, read from an Intel HEX file.
//
// The reader is strict, because a wrong byte in an image leaves an instrument that no longer
// starts: every record's checksum is checked and its type interpreted (00 data, 01 end of file,
// 02 and 04 an extended address, 03 and 05 a start address, which is of no use here). Any fault
// rejects the whole file, so nothing is ever sent from a file that was not read in full.

#include <QByteArray>
#include <QString>

namespace FirmwareImage {

inline constexpr auto kBadData = "** Bad data in Input File **";
inline constexpr auto kOutOfRange = "** Data out of Range in Input File **";
// A file cut short: its end-of-file record never came.
inline constexpr auto kNoEndRecord = "** The file ends before its end record **";

struct Result {
    bool ok = false;
    QString error;      // kBadData, kOutOfRange or kNoEndRecord when not ok
    int line = 0;       // the line (from 1) that was refused; 0 when ok
    QByteArray image;   // imageSize bytes, 0x00 where no record placed data; empty when not ok
    int dataBytes = 0;  // data bytes the file placed (a byte written twice counts twice)
};

// Reads Text, the whole file, into an image of ImageSize bytes. The byte at image index i is the
// data byte a record placed at address i (its load offset plus the extended address in force); a
// later record overwrites an earlier one. Lines end in LF or CR LF; blanks at a line's end are
// ignored. Reading stops at the end-of-file record; a file without one was cut short (a copy or
// a download that stopped) and is refused, since the rest of its image would be made up. A file
// that places no data at all is refused as bad data.
Result Read(const QByteArray& text, int imageSize);

}  // namespace FirmwareImage
