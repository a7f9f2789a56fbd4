#pragma once

#include <QString>
#include <functional>

class Messages;
class Shell;

// What the main window needs from the outside world. The program fills it with the real
// things; tests point it at a temporary folder, a page server on 127.0.0.1 and recorders.
struct AppDeps {
    QString exeFolder;      // folder of the executable, no trailing "/"
    QString exeBaseName;    // executable file name without extension ("vidorra")
    QString siteAddress;    // maker's web site, no trailing "/"
    QString siteHost;       // host name of the site, the default caption
    Messages* messages = nullptr;
    Shell* shell = nullptr;
    std::function<int()> random100; // a fresh draw from 0 to 99
};
