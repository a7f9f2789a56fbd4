#pragma once

// Starts the media framework. Must run before the QApplication exists.
void initMediaFramework(int* argc, char*** argv);

// Sends what GLib and the libraries built on it (GStreamer, its plug-ins) log through Qt's
// message handling, in the categories "glib.<log domain>", so that the program's console
// rules apply to it. Runs once, before the media framework starts.
void forwardMediaFrameworkLog();

namespace media
{
// Makes the process's GStreamer ready (idempotent); the program itself does it in main().
void ensureGst();
} // namespace media
