#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// How automatic recordings are named: the next free number in the folder, then ".avi".
namespace recnames
{

// The number a recording's file name stands for: the name with every ".avi" (lower case
// only) removed wherever it stands, when what remains is a whole decimal integer (optional
// sign, digits, within the signed 32-bit range). Other names stand for no number.
std::optional<int> RecordingNumberOf(const QString& fileName);

// The next number after the highest one among the names (0 when none counts), skipping
// every number whose "N.avi" is already taken. `taken` holds every entry name of the folder;
// it is compared without regard to letter case, since a file system that ignores case
// would otherwise let the new recording land on 9.AVI. When the highest number is already
// 2147483647 the count cannot go on, so the lowest free positive number is taken instead.
int NextRecordingNumber(const QStringList& foundNames, const QStringList& taken);

// The automatic name of a number: "%d.avi".
QString RecordingName(int number);

// The full path of the next automatic recording in the folder text (used exactly as typed):
// the folder is created with its parents first, then scanned; the name is joined with "/",
// so a folder text ending in "/" gives a doubled separator. Empty for an empty folder text.
QString NextRecordingPathIn(const QString& folderText);

} // namespace recnames
