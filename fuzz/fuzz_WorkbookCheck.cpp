// Arbitrary bytes as a written workbook read back: the check of its worksheet never reads outside
// the file or its own buffers, whatever the zip's directory, sizes and deflated data claim. A
// file cut short by one byte is never whole.

#include "datafiles/WorkbookCheck.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

bool whole(QByteArray bytes, qint64 first, qint64 last)
{
    QBuffer zip(&bytes);
    zip.open(QIODevice::ReadOnly);
    return datafiles::SheetIsWhole(zip, QByteArrayLiteral("xl/worksheets/sheet1.xml"), first, last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // A head row and three records (the seed), and a sheet without records.
    for (const auto& [first, last] : {std::pair<qint64, qint64>{2, 4}, {1, 0}}) {
        if (whole(bytes, first, last) && whole(bytes.chopped(1), first, last))
            __builtin_trap();
    }
    return 0;
}
