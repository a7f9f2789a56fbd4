#pragma once

#include <QString>
#include <functional>

class Messages;
class Shell;

// What the main window needs from the outside world. The program fills it with the real
// things; tests point it at a temporary folder, a page server on 127.0.0.1 and recorders.
struct AppDeps {
    QString exeFolder;   // folder of the executable, no trailing "/"
    QString exeBaseName; // executable file name without extension ("vidorra")
    // Where defualt.ini lives and what the recording folder defaults to. Beside the
    // executable for a portable copy; see appLocations() for an installed one.
    QString settingsFolder;
    QString defaultRecPath;
    QString siteAddress; // maker's web site, no trailing "/"
    QString siteHost;    // host name of the site, the default caption
    Messages* messages = nullptr;
    Shell* shell = nullptr;
    std::function<int()> random100; // a fresh draw from 0 to 99
};

// Fills settingsFolder and defaultRecPath. A portable copy (its folder writable) keeps both
// beside itself; an installed copy lives in a folder the user cannot write to, so its
// settings go to `configHome`/vidorra and its recordings default to `videosFolder`/REC.
void chooseAppLocations(AppDeps& deps, bool exeFolderWritable, const QString& configHome,
                        const QString& videosFolder);
