/*
 * Chooses the settings folder and the default recording folder: both go beside the executable when
 * its folder is writable, otherwise under configHome and videosFolder.
 */
#include "core/platform/AppDeps.h"

void chooseAppLocations(AppDeps& deps, bool exeFolderWritable, const QString& configHome,
                        const QString& videosFolder)
{
    if (exeFolderWritable) {
        deps.settingsFolder = deps.exeFolder;
        deps.defaultRecPath = deps.exeFolder + QStringLiteral("/REC");
    } else {
        deps.settingsFolder = configHome + QStringLiteral("/vidorra");
        deps.defaultRecPath = videosFolder + QStringLiteral("/REC");
    }
}
