#include "core/library/RecordingNames.h"

#include "core/library/RecordingFolder.h"
#include "core/library/RecordingList.h"
#include "core/platform/Text.h"

#include <QDir>
#include <QSet>

#include <climits>

namespace recnames
{

std::optional<int> RecordingNumberOf(const QString& fileName)
{
    QString rest = fileName;
    rest.remove(QStringLiteral(".avi"), Qt::CaseSensitive);
    qsizetype i = 0;
    if (rest.startsWith(QLatin1Char('+')) || rest.startsWith(QLatin1Char('-')))
        i = 1;
    if (i >= rest.size())
        return std::nullopt;
    for (qsizetype j = i; j < rest.size(); ++j) {
        const char16_t c = rest.at(j).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = rest.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString RecordingName(int number)
{
    return QStringLiteral("%1.avi").arg(number);
}

int NextRecordingNumber(const QStringList& foundNames, const QStringList& taken)
{
    int highest = 0;
    for (const QString& name : foundNames) {
        const std::optional<int> n = RecordingNumberOf(name);
        if (n && *n > highest)
            highest = *n;
    }
    QSet<QString> takenLower;
    for (const QString& name : taken)
        takenLower.insert(text::asciiLower(name));

    qint64 candidate = qint64(highest) + 1;
    if (candidate > INT_MAX)
        candidate = 1;
    // At most takenLower.size() numbers can be taken, so a free one turns up within that
    // many steps (plus one), wrapping past the largest number to 1.
    for (qsizetype step = 0; step <= takenLower.size(); ++step) {
        if (!takenLower.contains(RecordingName(int(candidate))))
            break;
        candidate = candidate == INT_MAX ? 1 : candidate + 1;
    }
    return int(candidate);
}

QString NextRecordingPathIn(const QString& folderText)
{
    if (!recfolder::ForceFolder(folderText))
        return QString();
    const QStringList names = reclist::RecordingNamesIn(folderText);
    // Folders and every other entry count as taken too: a recording cannot be written
    // over a folder of the same name either.
    const QStringList taken =
        QDir(folderText)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::NoSort);
    return folderText + QLatin1Char('/') + RecordingName(NextRecordingNumber(names, taken));
}

} // namespace recnames
