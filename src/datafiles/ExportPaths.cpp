#include "datafiles/ExportPaths.h"

#include "link/UtilsHelpers.h"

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

}  // namespace datafiles
