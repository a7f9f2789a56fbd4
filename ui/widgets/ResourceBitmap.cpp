/*
 * Finds a picture by listing directories under ":/" and comparing names case-insensitively: first
 * the type folder, then the file. It loads only once both are found.
 */
#include "ui/widgets/ResourceBitmap.h"

#include <QDir>
#include <QFileInfo>

namespace
{
// Returns the first entry, in name order, whose name matches. With compareBaseName only the part
// before the last dot counts, so the suffix is never compared ("CSAVETOPATH.bmp" gives
// "CSAVETOPATH"). No match gives an empty string.
QString findIgnoringCase(const QDir& dir, const QString& wanted, QDir::Filters filters,
                         bool compareBaseName)
{
    const QStringList entries = dir.entryList(filters, QDir::Name);
    for (const QString& entry : entries) {
        const QString key = compareBaseName ? QFileInfo(entry).completeBaseName() : entry;
        if (key.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}
} // namespace

bool LoadResourceBitmap(QImage& bitmap, const QString& name, const QString& type)
{
    if (name.isEmpty() || type.isEmpty())
        return false;
    const QString typeDir = findIgnoringCase(QDir(QStringLiteral(":/")), type, QDir::Dirs, false);
    if (typeDir.isEmpty())
        return false;
    const QString file = findIgnoringCase(QDir(typeDir), name, QDir::Files, true);
    if (file.isEmpty())
        return false;
    // The picture is loaded into a temporary so that a file that fails to decode leaves the
    // caller's bitmap untouched.
    QImage loaded;
    if (!loaded.load(file))
        return false;
    bitmap = loaded;
    return true;
}
