#pragma once

#include <QString>
#include <optional>

namespace diskspace
{
// Bytes an ordinary user may still write on the file system holding `path`; none when the
// path cannot be reached.
std::optional<qint64> freeBytes(const QString& path);
} // namespace diskspace
