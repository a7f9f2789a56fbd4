/*
 * Reads the arguments for a help or version request and builds the console text for each; unknown
 * only drops the program's own argument.
 */
#include "core/platform/CommandLine.h"

#include "core/platform/Maker.h"

#include <cstring>

commandline::Request commandline::request(int argc, const char* const* argv)
{
    // The scan starts at 1 to skip the program. The first match wins, so "-v -h" gives Version,
    // and "-- --help" gives Run.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // After "--" nothing is an option.
        if (std::strcmp(arg, "--") == 0)
            break;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            return Request::Help;
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0)
            return Request::Version;
    }
    return Request::Run;
}

QByteArray commandline::helpText()
{
    return QByteArray("用法：vidorra [--help | --version]\n") + maker::kProductName + " " +
           maker::kVersion +
           "：摄像头预览、录像（AVI）、回放和抓图。\n"
           "\n"
           "  -h, --help     显示本帮助并退出\n"
           "  -v, --version  显示版本并退出\n"
           "\n"
           "程序没有别的参数；设置、文件和环境变量见 man vidorra。\n";
}

QByteArray commandline::versionText()
{
    return QByteArray("vidorra ") + maker::kVersion + "\n";
}

QStringList commandline::unknown(const QStringList& arguments)
{
    // An empty list or one holding only the program gives an empty result.
    return arguments.mid(1);
}
