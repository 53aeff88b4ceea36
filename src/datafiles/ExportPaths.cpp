#include "datafiles/ExportPaths.h"

#include "link/UtilsHelpers.h"

#include <algorithm>

namespace datafiles {

QString CsvPath(const QString& fileName, int filterIndex)
{
    QString path = fileName;
    if (filterIndex == 2)
        path += QStringLiteral(".csv");
    if (!path.right(4).toUpper().endsWith(QLatin1String(".CSV")))
        path += QStringLiteral(".csv");
    return path;
}

QString WorkbookPath(const QString& fileName)
{
    const QString upper = fileName.toUpper();
    if (upper.endsWith(QLatin1String(".XLSX")))
        return fileName;
    if (upper.endsWith(QLatin1String(".XLS")))
        return fileName + QLatin1Char('x');
    return fileName + QStringLiteral(".xlsx");
}

QString ProposedExportName(const QString& dataFile)
{
    const QString name = Utils::FileNameOf(dataFile);
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

qint64 EstimatedCsvBytes(qint64 records, int valueColumns)
{
    // "12345,01/02/2024 10:00:00,12.34,...\r\n" below a head of a few lines.
    return 2048 + std::max<qint64>(records, 0) * (28 + 6 * qint64(std::max(valueColumns, 0)));
}

qint64 EstimatedWorkbookBytes(qint64 records, int valueColumns)
{
    // A row's number, date serial and tags compress to about 14.8 bytes, a value to about 5 (its
    // last digits wander); the workbook's other parts and the head's rows take some kilobytes.
    return 8192 + (std::max<qint64>(records, 0) * (148 + 50 * qint64(std::max(valueColumns, 0))) + 9) / 10;
}

}  // namespace datafiles
