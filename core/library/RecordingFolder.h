#pragma once

#include <QString>
#include <QStringList>

// The recording folder on the file system: the folder-creation rule, the drive test and
// the moves and deletions that the file actions make. Paths use "/" throughout.
namespace recfolder
{

// The folder-creation rule: a missing folder is created with all its missing parents. A
// path shorter than 3 characters (without a trailing "/") counts as existing, and so does
// the root. A creation that fails is not reported: the caller goes on and a later scan
// simply finds nothing. Only an empty path is an error; it gives false.
bool ForceFolder(const QString& path);

// The drive part of a path. Linux has one root: an absolute path has the drive part "/",
// a relative path has none (empty), so it fails the drive test.
QString DrivePart(const QString& path);

// The roots that count as logical drives here: just "/".
QStringList LogicalDriveRoots();

// True when the trimmed drive text names one of the logical drive roots (compared after
// ASCII upper-casing).
bool DriveExists(const QString& drive);

// Moves a file to a new path but never over an existing one (plain rename(2) would replace
// it silently). A new path into an existing sub-folder works as any move does. Gives false
// when the target exists or the move fails; then both files are left as they were.
bool RenameNoReplace(const QString& from, const QString& to);

} // namespace recfolder

namespace recfolder
{
// Whether new files can be made in `folder`: it exists, is a folder, and this user may
// create entries in it on a file system mounted for writing. Nothing is written to find out.
bool CanWriteInto(const QString& folder);
} // namespace recfolder
