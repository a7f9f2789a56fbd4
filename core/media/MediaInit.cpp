#include "core/media/MediaInit.h"

#include "core/media/gst/GstHandle.h"
#include "core/platform/ConsoleLog.h"

#include <QByteArray>
#include <QMessageLogger>

#include <gst/gst.h>

void initMediaFramework(int* argc, char*** argv)
{
    gst_init(argc, argv);
}

namespace media
{
void ensureGst()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}
} // namespace media

namespace
{
GLogWriterOutput writeToQt(GLogLevelFlags level, const GLogField* fields, gsize nFields, gpointer)
{
    // An error ends the program (GLib aborts after it): its reason goes out the usual way.
    // Debug and info lines GLib would not print keep out of Qt's way as well.
    if ((level & G_LOG_LEVEL_ERROR) || (level & G_LOG_FLAG_FATAL)) {
        // To the console itself: the standard error may point at nothing (ConsoleLog.h).
        const GstHandle<gchar> line =
            GstHandle<gchar>::adopt(g_log_writer_format_fields(level, fields, nFields, FALSE));
        if (line)
            console::writeToConsole(QByteArray(line.get()));
        return G_LOG_WRITER_HANDLED;
    }
    // A field's length is -1 for a text that ends with a nul, else its size in bytes.
    auto text = [](const GLogField& f) {
        const auto* data = static_cast<const char*>(f.value);
        return f.length < 0 ? QByteArray(data) : QByteArray(data, qsizetype(f.length));
    };
    QByteArray domain, message;
    for (gsize i = 0; i < nFields; ++i) {
        if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0)
            domain = text(fields[i]);
        else if (g_strcmp0(fields[i].key, "MESSAGE") == 0)
            message = text(fields[i]);
    }
    if (g_log_writer_default_would_drop(level, domain.isEmpty() ? nullptr : domain.constData()))
        return G_LOG_WRITER_HANDLED;
    const QByteArray category = "glib." + (domain.isEmpty() ? QByteArray("default") : domain);
    QMessageLogger logger(nullptr, 0, nullptr, category.constData());
    if (level & G_LOG_LEVEL_CRITICAL)
        logger.critical("%s", message.constData());
    else if (level & G_LOG_LEVEL_WARNING)
        logger.warning("%s", message.constData());
    else if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO))
        logger.info("%s", message.constData());
    else
        logger.debug("%s", message.constData());
    return G_LOG_WRITER_HANDLED;
}
} // namespace

void forwardMediaFrameworkLog()
{
    g_log_set_writer_func(writeToQt, nullptr, nullptr);
}
