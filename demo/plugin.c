/* Plugin "vidorrademo": demo camera and microphone for machines without
 * capture hardware. Found through GST_PLUGIN_PATH only. */
#include "vidorrademo.h"

#define PACKAGE "vidorra"

GST_DEBUG_CATEGORY(vidorra_demo_debug);

static gboolean plugin_init(GstPlugin* plugin)
{
    GST_DEBUG_CATEGORY_INIT(vidorra_demo_debug, "vidorrademo", 0, "Vidorra demo devices");

    /* Rank NONE: only picked by name or through the demo devices. */
    if (!gst_element_register(plugin, "vidorrademocamsrc", GST_RANK_NONE,
                              GST_TYPE_VIDORRA_DEMO_CAM_SRC))
        return FALSE;
    if (!gst_element_register(plugin, "vidorrademomicsrc", GST_RANK_NONE,
                              GST_TYPE_VIDORRA_DEMO_MIC_SRC))
        return FALSE;
    if (!gst_element_register(plugin, "vidorrademojpegsrc", GST_RANK_NONE,
                              GST_TYPE_VIDORRA_DEMO_JPEG_SRC))
        return FALSE;
    return gst_device_provider_register(plugin, "vidorrademodeviceprovider", GST_RANK_PRIMARY,
                                        GST_TYPE_VIDORRA_DEMO_DEVICE_PROVIDER);
}

/* The macro leaves the descriptor's padding to zero-initialisation. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vidorrademo,
                  "Vidorra demo camera and microphone", plugin_init, "1.0", "Proprietary",
                  "vidorra", "https://example.invalid/vidorra")
#pragma GCC diagnostic pop
