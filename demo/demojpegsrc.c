/* Demo source element vidorrademojpegsrc: a Full HD webcam that delivers MJPEG.
 *
 * A real webcam compresses in its own hardware; compressing 1080p pictures here at 30 fps
 * would cost more than everything the program does with them. So a second of moving
 * pictures is compressed once, when a size is first asked for (kept for the whole process),
 * and then sent in a loop at the camera's frame rate, each frame timestamped for the moment
 * it is due, as a live source does. */
#include "vidorrademo.h"

#include <gst/base/gstpushsrc.h>

#define GST_CAT_DEFAULT vidorra_demo_debug

#define JPEG_LOOP_FRAMES 30
#define JPEG_QUALITY 85
#define JPEG_FPS 30
#define UNPLUG_CHECK_INTERVAL 10

/* ------------------------------------------------------------------------ */
/* Caps                                                                      */

GstCaps* vidorra_demo_jpeg_camera_caps(void)
{
    /* The largest first: it is the camera's default, as webcams list theirs. */
    static const gint sizes[][2] = {{1920, 1080}, {1280, 720}, {640, 480}};
    GstCaps* caps = gst_caps_new_empty();
    for (guint i = 0; i < G_N_ELEMENTS(sizes); i++)
        gst_caps_append_structure(caps,
                                  gst_structure_new("image/jpeg", "width", G_TYPE_INT, sizes[i][0],
                                                    "height", G_TYPE_INT, sizes[i][1], "framerate",
                                                    GST_TYPE_FRACTION, JPEG_FPS, 1, NULL));
    return caps;
}

/* ------------------------------------------------------------------------ */
/* The compressed loop, made once per size for the process                  */

typedef struct {
    gint width, height;
    GPtrArray* frames; /* GstBuffer*, JPEG_LOOP_FRAMES of them */
} JpegLoop;

static GMutex loops_lock;
static GSList* loops; /* JpegLoop*, never freed: the plugin stays loaded */

static void keep_frame(GstElement* sink, GstBuffer* buffer, GstPad* pad, gpointer user_data)
{
    (void)sink;
    (void)pad;
    g_ptr_array_add((GPtrArray*)user_data, gst_buffer_copy_deep(buffer));
}

/* Scrolling colour bars, sampled 4:2:2 as a webcam's YUY2 sensor output is, compressed. */
static GPtrArray* encode_loop(gint width, gint height)
{
    GPtrArray* frames = g_ptr_array_new_with_free_func((GDestroyNotify)gst_buffer_unref);
    gchar* description = g_strdup_printf(
        "videotestsrc num-buffers=%d pattern=smpte horizontal-speed=4 ! "
        "video/x-raw,format=Y42B,width=%d,height=%d,framerate=%d/1 ! jpegenc quality=%d ! "
        "fakesink name=out signal-handoffs=true sync=false",
        JPEG_LOOP_FRAMES, width, height, JPEG_FPS, JPEG_QUALITY);
    GError* error = NULL;
    GstElement* pipeline = gst_parse_launch(description, &error);
    g_free(description);
    if (pipeline == NULL) {
        GST_ERROR("the JPEG loop cannot be made: %s", error ? error->message : "no reason");
        g_clear_error(&error);
        return frames;
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_signal_connect(out, "handoff", G_CALLBACK(keep_frame), frames);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* done =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    if (done == NULL || GST_MESSAGE_TYPE(done) == GST_MESSAGE_ERROR)
        GST_ERROR("the JPEG loop was not made completely (%u frames)", frames->len);
    if (done)
        gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return frames;
}

static GPtrArray* loop_for(gint width, gint height)
{
    GPtrArray* frames = NULL;
    g_mutex_lock(&loops_lock);
    for (GSList* l = loops; l && !frames; l = l->next) {
        JpegLoop* loop = l->data;
        if (loop->width == width && loop->height == height)
            frames = loop->frames;
    }
    if (frames == NULL) {
        JpegLoop* loop = g_new0(JpegLoop, 1);
        loop->width = width;
        loop->height = height;
        loop->frames = encode_loop(width, height);
        loops = g_slist_prepend(loops, loop);
        frames = loop->frames;
    }
    g_mutex_unlock(&loops_lock);
    return frames;
}

/* ------------------------------------------------------------------------ */
/* Element                                                                   */

struct _GstVidorraDemoJpegSrc {
    GstPushSrc parent;
    gchar* device_name; /* object lock */
    GPtrArray* frames;  /* streaming thread, set with the caps */
    GstClockTime duration;
    GstClockTime first; /* the running time of the first frame */
    guint64 count;
    gchar* unplug_file; /* streaming thread, set when starting */
};

G_DEFINE_TYPE(GstVidorraDemoJpegSrc, gst_vidorra_demo_jpeg_src, GST_TYPE_PUSH_SRC);

enum {
    PROP_0,
    PROP_DEVICE_NAME,
};

static gboolean jpeg_src_set_caps(GstBaseSrc* base, GstCaps* caps)
{
    GstVidorraDemoJpegSrc* self = GST_VIDORRA_DEMO_JPEG_SRC(base);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    gint width = 0, height = 0, fps_n = 0, fps_d = 1;

    if (!gst_structure_get_int(s, "width", &width) ||
        !gst_structure_get_int(s, "height", &height) ||
        !gst_structure_get_fraction(s, "framerate", &fps_n, &fps_d) || fps_n <= 0)
        return FALSE;
    self->frames = loop_for(width, height);
    self->duration = gst_util_uint64_scale_int(GST_SECOND, fps_d, fps_n);
    return self->frames->len > 0;
}

static GstCaps* jpeg_src_fixate(GstBaseSrc* base, GstCaps* caps)
{
    /* The first format left is the camera's preferred one. */
    caps = gst_caps_truncate(caps);
    return GST_BASE_SRC_CLASS(gst_vidorra_demo_jpeg_src_parent_class)->fixate(base, caps);
}

static gboolean jpeg_src_start(GstBaseSrc* base)
{
    GstVidorraDemoJpegSrc* self = GST_VIDORRA_DEMO_JPEG_SRC(base);
    const gchar* unplug = g_getenv(VIDORRA_DEMO_ENV_UNPLUG);
    self->count = 0;
    g_free(self->unplug_file);
    self->unplug_file = unplug && *unplug ? g_strdup(unplug) : NULL;
    return TRUE;
}

static void jpeg_src_get_times(GstBaseSrc* base, GstBuffer* buffer, GstClockTime* start,
                               GstClockTime* end)
{
    (void)base;
    /* Live: each frame waits for the clock to reach its time. */
    *start = GST_BUFFER_PTS(buffer);
    *end = GST_CLOCK_TIME_IS_VALID(*start) ? *start + GST_BUFFER_DURATION(buffer)
                                           : GST_CLOCK_TIME_NONE;
}

static gboolean jpeg_src_query(GstBaseSrc* base, GstQuery* query)
{
    GstVidorraDemoJpegSrc* self = GST_VIDORRA_DEMO_JPEG_SRC(base);
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY && self->duration) {
        /* A frame is due one frame's time after its capture started. */
        gst_query_set_latency(query, TRUE, self->duration, self->duration);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(gst_vidorra_demo_jpeg_src_parent_class)->query(base, query);
}

static GstFlowReturn jpeg_src_create(GstPushSrc* push, GstBuffer** out)
{
    GstVidorraDemoJpegSrc* self = GST_VIDORRA_DEMO_JPEG_SRC(push);

    if (self->frames == NULL || self->frames->len == 0)
        return GST_FLOW_NOT_NEGOTIATED;
    if (self->unplug_file && self->count % UNPLUG_CHECK_INTERVAL == 0 &&
        g_file_test(self->unplug_file, G_FILE_TEST_EXISTS)) {
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("device disconnected"),
                          ("unplug file %s exists", self->unplug_file));
        return GST_FLOW_ERROR;
    }
    if (self->count == 0) {
        /* The first picture is due now: the loop may just have taken a while to compress. */
        GstClock* clock = gst_element_get_clock(GST_ELEMENT(self));
        self->first = 0;
        if (clock) {
            const GstClockTime now = gst_clock_get_time(clock);
            const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(self));
            self->first = now > base ? now - base : 0;
            gst_object_unref(clock);
        }
    }
    /* The same memory every loop, under a buffer of its own for the timestamps. */
    GstBuffer* frame = g_ptr_array_index(self->frames, self->count % self->frames->len);
    GstBuffer* buffer = gst_buffer_copy(frame);
    GST_BUFFER_PTS(buffer) = self->first + self->count * self->duration;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = self->duration;
    GST_BUFFER_OFFSET(buffer) = self->count;
    GST_BUFFER_OFFSET_END(buffer) = self->count + 1;
    self->count++;
    *out = buffer;
    return GST_FLOW_OK;
}

static void jpeg_src_set_property(GObject* object, guint prop_id, const GValue* value,
                                  GParamSpec* pspec)
{
    GstVidorraDemoJpegSrc* self = GST_VIDORRA_DEMO_JPEG_SRC(object);
    if (prop_id == PROP_DEVICE_NAME) {
        GST_OBJECT_LOCK(self);
        g_free(self->device_name);
        self->device_name = g_value_dup_string(value);
        GST_OBJECT_UNLOCK(self);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    }
}

static void jpeg_src_get_property(GObject* object, guint prop_id, GValue* value, GParamSpec* pspec)
{
    GstVidorraDemoJpegSrc* self = GST_VIDORRA_DEMO_JPEG_SRC(object);
    if (prop_id == PROP_DEVICE_NAME) {
        GST_OBJECT_LOCK(self);
        g_value_set_string(value, self->device_name);
        GST_OBJECT_UNLOCK(self);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    }
}

static void jpeg_src_finalize(GObject* object)
{
    GstVidorraDemoJpegSrc* self = GST_VIDORRA_DEMO_JPEG_SRC(object);
    g_free(self->device_name);
    g_free(self->unplug_file);
    G_OBJECT_CLASS(gst_vidorra_demo_jpeg_src_parent_class)->finalize(object);
}

static void gst_vidorra_demo_jpeg_src_class_init(GstVidorraDemoJpegSrcClass* klass)
{
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass* base_class = GST_BASE_SRC_CLASS(klass);
    GstPushSrcClass* push_class = GST_PUSH_SRC_CLASS(klass);

    gobject_class->set_property = jpeg_src_set_property;
    gobject_class->get_property = jpeg_src_get_property;
    gobject_class->finalize = jpeg_src_finalize;
    base_class->set_caps = jpeg_src_set_caps;
    base_class->fixate = jpeg_src_fixate;
    base_class->start = jpeg_src_start;
    base_class->get_times = jpeg_src_get_times;
    base_class->query = jpeg_src_query;
    push_class->create = jpeg_src_create;

    g_object_class_install_property(
        gobject_class, PROP_DEVICE_NAME,
        g_param_spec_string(
            "device-name", "Device name", "Display name of the demo device this element stands for",
            VIDORRA_DEMO_FULL_HD_CAMERA_NAME, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
    GstCaps* caps = vidorra_demo_jpeg_camera_caps();
    gst_element_class_add_pad_template(
        element_class, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(
        element_class, "Vidorra demo Full HD camera", "Source/Video",
        "Live MJPEG pictures standing in for a Full HD webcam", "Vidorra maintainers");
}

static void gst_vidorra_demo_jpeg_src_init(GstVidorraDemoJpegSrc* self)
{
    self->device_name = g_strdup(VIDORRA_DEMO_FULL_HD_CAMERA_NAME);
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}
