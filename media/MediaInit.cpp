/*
 * Initialises GStreamer, which takes its own options out of argc and argv.
 */
#include "media/MediaInit.h"

#include <gst/gst.h>

void initMediaFramework(int* argc, char*** argv)
{
    gst_init(argc, argv);
}
