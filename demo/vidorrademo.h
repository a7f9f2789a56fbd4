/* Vidorra demo devices: a camera and a microphone that need no hardware.
 *
 * Environment (read at every probe / element start):
 *   VIDORRA_DEMO_DEVICES     unset, "" or "default": one camera + one microphone;
 *                            else a comma list of camera, camera2, mjpegcamera,
 *                            mixedcamera, hdcamera, fullhdcamera, rangedcamera,
 *                            sizelesscamera, virtualcamera, twincamera, microphone,
 *                            none.
 *   VIDORRA_DEMO_LINES       microphone input lines, "name:1,name:0,..."
 *                            (default "麦克风:1,线路输入:0").
 *   VIDORRA_DEMO_UNPLUG_FILE when this path exists, the sources fail with
 *                            "device disconnected" and cameras are not listed.
 *   VIDORRA_DEMO_NODE_NAME   when set, the microphone carries it as "node.name",
 *                            as a sound server's device listed by PipeWire does.
 *   VIDORRA_DEMO_V4L2_PATH   when set, every camera carries it as "api.v4l2.path",
 *                            as a camera listed by PipeWire does.
 *   VIDORRA_DEMO_PATTERN     when set, every camera shows this videotestsrc pattern
 *                            (e.g. "snow": noise, the dearest picture to record).
 */
#ifndef VIDORRA_DEMO_H
#define VIDORRA_DEMO_H

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define VIDORRA_DEMO_CAMERA_NAME "Vidorra Demo Camera"
#define VIDORRA_DEMO_CAMERA2_NAME "Vidorra Demo Camera 2"
#define VIDORRA_DEMO_MJPEG_CAMERA_NAME "Vidorra Demo MJPEG Camera"
#define VIDORRA_DEMO_MIXED_CAMERA_NAME "Vidorra Demo Mixed Camera"
#define VIDORRA_DEMO_HD_CAMERA_NAME "Vidorra Demo HD Camera"
#define VIDORRA_DEMO_RANGED_CAMERA_NAME "Vidorra Demo Ranged Camera"
#define VIDORRA_DEMO_SIZELESS_CAMERA_NAME "Vidorra Demo Sizeless Camera"
#define VIDORRA_DEMO_VIRTUAL_CAMERA_NAME "Vidorra Demo Virtual Camera"
#define VIDORRA_DEMO_FULL_HD_CAMERA_NAME "Vidorra Demo Full HD Camera"
#define VIDORRA_DEMO_MICROPHONE_NAME "Vidorra Demo Microphone"
/* Each camera carries "device.path" = this prefix + its token. The twin camera is another
 * camera of the first camera's model: its name and formats at a device path of its own. */
#define VIDORRA_DEMO_PATH_PREFIX "/dev/vidorra-demo-"
#define VIDORRA_DEMO_TWIN_CAMERA_PATH VIDORRA_DEMO_PATH_PREFIX "twincamera"
#define VIDORRA_DEMO_API "vidorra-demo"

#define VIDORRA_DEMO_ENV_DEVICES "VIDORRA_DEMO_DEVICES"
#define VIDORRA_DEMO_ENV_LINES "VIDORRA_DEMO_LINES"
#define VIDORRA_DEMO_ENV_UNPLUG "VIDORRA_DEMO_UNPLUG_FILE"
#define VIDORRA_DEMO_ENV_NODE_NAME "VIDORRA_DEMO_NODE_NAME"
#define VIDORRA_DEMO_ENV_V4L2_PATH "VIDORRA_DEMO_V4L2_PATH"
#define VIDORRA_DEMO_ENV_PATTERN "VIDORRA_DEMO_PATTERN"

GST_DEBUG_CATEGORY_EXTERN(vidorra_demo_debug);

/* Caps offered by the camera / microphone, preferred structure first. A camera's
 * formats depend on which demo camera it is (its display name); an unknown name
 * gets the first camera's. */
GstCaps* vidorra_demo_camera_caps(const gchar* device_name);
/* What the camera element really delivers (its inner filter), and what its pad answers to a
 * caps query (may promise more, as some drivers do). */
GstCaps* vidorra_demo_camera_element_caps(const gchar* device_name);
GstCaps* vidorra_demo_camera_offered_caps(const gchar* device_name);
GstCaps* vidorra_demo_microphone_caps(const gchar* device_name);

/* Elements. */
#define GST_TYPE_VIDORRA_DEMO_SRC (gst_vidorra_demo_src_get_type())
G_DECLARE_DERIVABLE_TYPE(GstVidorraDemoSrc, gst_vidorra_demo_src, GST, VIDORRA_DEMO_SRC, GstBin)

/* Base of both sources: a bin "<test source> [! encoder] ! capsfilter" with a ghost "src"
 * pad, plus the unplug simulation. Subclasses fill in the class fields. */
struct _GstVidorraDemoSrcClass {
    GstBinClass parent_class;

    const gchar* source_factory; /* e.g. "videotestsrc" */
    const gchar* default_device_name;
    GstCaps* (*make_caps)(const gchar* device_name);
    /* What the element's pad answers to caps queries; NULL: what make_caps gives. */
    GstCaps* (*make_offered_caps)(const gchar* device_name);
    /* Compresses the test picture when the camera is asked for image/jpeg; NULL
     * for a source that only delivers raw data. */
    const gchar* encoder_factory;
    /* Applies the look/sound for @device_name (at @device_path) to the inner test source. */
    void (*configure)(GstVidorraDemoSrc* self, GstElement* source, const gchar* device_name,
                      const gchar* device_path);
};

#define GST_TYPE_VIDORRA_DEMO_CAM_SRC (gst_vidorra_demo_cam_src_get_type())
G_DECLARE_FINAL_TYPE(GstVidorraDemoCamSrc, gst_vidorra_demo_cam_src, GST, VIDORRA_DEMO_CAM_SRC,
                     GstVidorraDemoSrc)

/* The Full HD MJPEG camera: pre-compressed pictures in a loop (demojpegsrc.c). */
GstCaps* vidorra_demo_jpeg_camera_caps(void);
#define GST_TYPE_VIDORRA_DEMO_JPEG_SRC (gst_vidorra_demo_jpeg_src_get_type())
G_DECLARE_FINAL_TYPE(GstVidorraDemoJpegSrc, gst_vidorra_demo_jpeg_src, GST, VIDORRA_DEMO_JPEG_SRC,
                     GstPushSrc)

#define GST_TYPE_VIDORRA_DEMO_MIC_SRC (gst_vidorra_demo_mic_src_get_type())
G_DECLARE_FINAL_TYPE(GstVidorraDemoMicSrc, gst_vidorra_demo_mic_src, GST, VIDORRA_DEMO_MIC_SRC,
                     GstVidorraDemoSrc)

/* Devices and their provider. */
#define GST_TYPE_VIDORRA_DEMO_DEVICE (gst_vidorra_demo_device_get_type())
G_DECLARE_FINAL_TYPE(GstVidorraDemoDevice, gst_vidorra_demo_device, GST, VIDORRA_DEMO_DEVICE,
                     GstDevice)

#define GST_TYPE_VIDORRA_DEMO_DEVICE_PROVIDER (gst_vidorra_demo_device_provider_get_type())
G_DECLARE_FINAL_TYPE(GstVidorraDemoDeviceProvider, gst_vidorra_demo_device_provider, GST,
                     VIDORRA_DEMO_DEVICE_PROVIDER, GstDeviceProvider)

G_END_DECLS

#endif /* VIDORRA_DEMO_H */
