#pragma once

#include <QString>
#include <QStringList>

// Scanning the recording folder and ordering its names by their leading number.
namespace reclist
{

// Appends folder + name of every file in the folder whose name contains the search text
// (both ASCII upper-cased; the text is matched untrimmed, and a text that trims to nothing
// takes every file). Hidden and system entries take part; folders are neither listed nor
// entered. Names come in the order the file system gives them. The folder should end in
// "/". A folder that cannot be read adds nothing.
void FindFilesContaining(const QString& folder, const QString& searchText, QStringList& found);

// The recordings of `folder` (given without the final "/"): every file whose name contains
// "avi" in any letter case, in the order the file system gives them, as paths.
QStringList RecordingPathsIn(const QString& folder);
// The same recordings, by file name only.
QStringList RecordingNamesIn(const QString& folder);

// The number a name begins with: an optional minus sign and the decimal digits up to the
// first other character, as a signed 32-bit integer; 0 when the name does not begin with
// digits. Digits beyond the 32-bit range saturate at the nearest limit, so 99999999999.avi
// sorts after every number that fits and -99999999999.avi before every one.
int RecordingSortKey(const QString& name);

// -1, 0 or 1 as the key of list[a] is smaller than, equal to or larger than that of list[b].
int CompareRecordingNumbers(const QStringList& list, int a, int b);

// Orders names by their key. Names with equal keys keep the order in which they came (scan
// order), so a rescan of an unchanged folder shows the same list.
void SortRecordingNames(QStringList& names);

// The file-name part of a path: the text after the last "/".
QString FileNamePart(const QString& path);

} // namespace reclist
