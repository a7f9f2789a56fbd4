#pragma once

#include <QUrl>
#include <QVariant>
#include <functional>

class QWidget;

// The browser of the web panel. The web engine lives in a library of its own that the panel
// loads once the window is up: linked into the program, loading it alone would come before
// the first line of ours at every start, and the camera's picture would wait for it.
class InfoBrowser
{
public:
    virtual ~InfoBrowser() = default;

    // The browser's widget; it belongs to the parent it was made with.
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual QUrl url() const = 0;
    // True when the last load failed: the engine's own error page is in the user's language
    // and may carry none of the markers we look for.
    virtual bool lastLoadFailed() const = 0;
    // Asks for the page's body markup, read where page scripts cannot redefine what is read.
    // `answer` gets a string, or nothing when the page has no body or goes away first.
    virtual void readBodyMarkup(std::function<void(const QVariant&)> answer) = 0;
    // `done` runs after every finished load, failed or not.
    virtual void setLoadFinished(std::function<void()> done) = 0;
};

namespace infobrowser
{
// The library's file name and its one entry, which makes a browser inside `parent`.
inline constexpr char kModuleFile[] = "libvidorra_web.so";
inline constexpr char kEntry[] = "vidorra_create_info_browser";
using Factory = InfoBrowser* (*)(QWidget* parent);
} // namespace infobrowser
