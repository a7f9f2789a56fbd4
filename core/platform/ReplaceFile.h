#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` beside `path` (as "<path>.writing"), syncs them and renames them over it:
// the file is either old or new, never half written. A symbolic link is followed, and the
// new file keeps the old one's permissions. False, with the file as it was, when any step
// fails.
bool replaceFile(const QString& path, const QByteArray& bytes);
