/*
 * Scans a folder for files whose names contain a text, and orders recording names by the signed
 * number they begin with. RecordingPathsIn adds the "/" separator and asks FindFilesContaining for
 * names containing "avi". RecordingNamesIn cuts those paths down with FileNamePart.
 * SortRecordingNames stable-sorts a list of positions with CompareRecordingNumbers, which compares
 * the keys RecordingSortKey reads from the start of each name.
 */
#include "core/library/RecordingList.h"

#include "core/platform/Text.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <numeric>
#include <vector>

namespace reclist
{

void FindFilesContaining(const QString& folder, const QString& searchText, QStringList& found)
{
    const bool takeAll = text::trimLow(searchText).isEmpty();
    const QString wanted = text::asciiUpper(searchText);
    // Files only (no "." / ".." and no folders), hidden and system entries included, in the
    // order the file system enumerates them.
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        if (takeAll || text::asciiUpper(name).contains(wanted))
            found.append(folder + name);
    }
}

QStringList RecordingPathsIn(const QString& folder)
{
    QStringList found;
    FindFilesContaining(folder + QLatin1Char('/'), QStringLiteral("avi"), found);
    return found;
}

QStringList RecordingNamesIn(const QString& folder)
{
    QStringList names = RecordingPathsIn(folder);
    for (QString& path : names)
        path = FileNamePart(path);
    return names;
}

int RecordingSortKey(const QString& name)
{
    qsizetype i = 0;
    const bool negative = name.startsWith(QLatin1Char('-'));
    if (negative)
        i = 1;
    // The value may grow one step past INT_MAX+1 before the guard stops it, at most about 2.1e10,
    // which qint64 holds.
    qint64 value = 0;
    bool anyDigit = false;
    for (; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        anyDigit = true;
        // Past 2^31 the value only saturates, so stop growing it before it could overflow.
        if (value <= qint64(INT_MAX) + 1)
            value = value * 10 + (c - u'0');
    }
    if (!anyDigit)
        return 0;
    if (negative)
        return value > qint64(INT_MAX) + 1 ? INT_MIN : int(-value);
    return value > INT_MAX ? INT_MAX : int(value);
}

int CompareRecordingNumbers(const QStringList& list, int a, int b)
{
    if (a < 0 || b < 0 || a >= list.size() || b >= list.size())
        return 0;
    const int ka = RecordingSortKey(list.at(a));
    const int kb = RecordingSortKey(list.at(b));
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

void SortRecordingNames(QStringList& names)
{
    if (names.size() < 2)
        return;
    // Positions are sorted instead of strings because CompareRecordingNumbers takes the list and
    // two positions.
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&names](int a, int b) { return CompareRecordingNumbers(names, a, b) < 0; });
    QStringList sorted;
    sorted.reserve(names.size());
    for (int i : order)
        sorted.append(names.at(i));
    names = sorted;
}

QString FileNamePart(const QString& path)
{
    // With no "/", lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace reclist
