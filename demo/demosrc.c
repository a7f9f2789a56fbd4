/* Demo source elements: vidorrademocamsrc and vidorrademomicsrc.
 *
 * Each is a bin wrapping a live test source and a capsfilter holding exactly
 * the caps the demo device advertises, exposed through a ghost "src" pad.
 * A buffer probe on the test source implements the unplug simulation. */
#include "vidorrademo.h"

#define GST_CAT_DEFAULT vidorra_demo_debug

/* How often (in buffers) the unplug file is looked for. */
#define UNPLUG_CHECK_INTERVAL 10

/* ------------------------------------------------------------------------ */
/* Caps                                                                      */

typedef struct {
    /* media_type is the caps structure name; fps becomes a framerate with denominator 1. */
    const gchar* media_type;
    gint width, height, fps;
} DemoFormat;

/* Builds caps with one fixed structure per format, in array order, which is preference order for
   negotiation. Example: {"video/x-raw", 640, 480, 30} becomes video/x-raw, width=640, height=480,
   framerate=30/1, format=YUY2; image/jpeg entries get no format field. */
static GstCaps* caps_of(const DemoFormat* formats, guint count)
{
    GstCaps* caps = gst_caps_new_empty();
    for (guint i = 0; i < count; i++) {
        GstStructure* s = gst_structure_new(
            formats[i].media_type, "width", G_TYPE_INT, formats[i].width, "height", G_TYPE_INT,
            formats[i].height, "framerate", GST_TYPE_FRACTION, formats[i].fps, 1, NULL);
        if (g_str_equal(formats[i].media_type, "video/x-raw"))
            gst_structure_set(s, "format", G_TYPE_STRING, "YUY2", NULL);
        gst_caps_append_structure(caps, s);
    }
    return caps;
}

/* Chooses a list by display name; any other name, including NULL and cameras without a list of
   their own, gets the raw list. The caller owns the returned caps. */
GstCaps* vidorra_demo_camera_caps(const gchar* device_name)
{
    /* 640x480 first: it is what a downstream that accepts anything gets. */
    static const DemoFormat raw[] = {{"video/x-raw", 640, 480, 30},
                                     {"video/x-raw", 1280, 720, 30},
                                     {"video/x-raw", 320, 240, 30}};
    static const DemoFormat mjpeg[] = {
        {"image/jpeg", 640, 480, 30}, {"image/jpeg", 1280, 720, 30}, {"image/jpeg", 320, 240, 30}};
    /* Listed as a USB webcam's driver lists them: raw sizes largest first, where
     * the bus only carries 720p uncompressed at 10 fps, then the compressed ones. */
    static const DemoFormat mixed[] = {{"video/x-raw", 1280, 720, 10},
                                       {"video/x-raw", 640, 480, 30},
                                       {"video/x-raw", 320, 240, 30},
                                       {"image/jpeg", 1280, 720, 30},
                                       {"image/jpeg", 640, 480, 30}};
    /* A camera whose first, default format is 720p, as many newer webcams list theirs. */
    static const DemoFormat hd[] = {{"video/x-raw", 1280, 720, 30},
                                    {"video/x-raw", 640, 480, 30},
                                    {"video/x-raw", 320, 240, 30}};
    if (g_strcmp0(device_name, VIDORRA_DEMO_MJPEG_CAMERA_NAME) == 0)
        return caps_of(mjpeg, G_N_ELEMENTS(mjpeg));
    if (g_strcmp0(device_name, VIDORRA_DEMO_HD_CAMERA_NAME) == 0)
        return caps_of(hd, G_N_ELEMENTS(hd));
    if (g_strcmp0(device_name, VIDORRA_DEMO_MIXED_CAMERA_NAME) == 0)
        return caps_of(mixed, G_N_ELEMENTS(mixed));
    return caps_of(raw, G_N_ELEMENTS(raw));
}

/* Identical caps for every name: 48 kHz interleaved S16LE, stereo listed before mono so a
   downstream accepting both negotiates two channels. */
GstCaps* vidorra_demo_microphone_caps(const gchar* device_name)
{
    static const gint channels[] = {2, 1};
    GstCaps* caps = gst_caps_new_empty();
    (void)device_name;
    for (guint i = 0; i < G_N_ELEMENTS(channels); i++) {
        gst_caps_append_structure(
            caps, gst_structure_new("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
                                    G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, 48000,
                                    "channels", G_TYPE_INT, channels[i], NULL));
    }
    return caps;
}

/* ------------------------------------------------------------------------ */
/* Base class                                                                */

typedef struct {
    /* Never NULL after construction: holds the class default when unset or when set to NULL. */
    gchar* device_name; /* property, object lock */
    gchar* unplug_file; /* property, object lock; NULL = use env */

    /* source, encoder and filter are owned by the bin once added, so these pointers are borrowed;
       source and filter are NULL only if construction failed, which change_state checks. */
    GstElement* source;
    GstElement* encoder; /* NULL when the class has none */
    GstElement* filter;
    /* FALSE at first because constructed links source straight to filter; choose_chain is its only
       writer and keeps it equal to the actual links. */
    gboolean encoding; /* source -> encoder -> filter rather than source -> filter */

    /* Streaming state: set while going to READY, before streaming starts. */
    gchar* active_unplug_file;
    /* Touched only by the probe on the streaming thread, and reset at READY to PAUSED before
       streaming starts. */
    guint buffer_count;
    /* Set by the probe on the streaming thread and reset from the state-change thread, hence the
       atomic accessors. */
    gint unplugged; /* atomic */
} GstVidorraDemoSrcPrivate;

enum {
    PROP_0,
    PROP_DEVICE_NAME,
    PROP_UNPLUG_FILE,
};

G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(GstVidorraDemoSrc, gst_vidorra_demo_src, GST_TYPE_BIN);

/* Runs on the source's streaming thread for every buffer or buffer list the test source pushes,
   before encoder or filter see it. */
static GstPadProbeReturn unplug_probe(GstPad* pad, GstPadProbeInfo* info, gpointer user_data)
{
    GstVidorraDemoSrc* self = GST_VIDORRA_DEMO_SRC(user_data);
    GstVidorraDemoSrcPrivate* priv = gst_vidorra_demo_src_get_instance_private(self);
    (void)pad;

    if (!g_atomic_int_get(&priv->unplugged)) {
        const gchar* path = priv->active_unplug_file;
        /* Short-circuit order matters: without an unplug file the counter never advances;
           otherwise the file is tested when the count before increment is a multiple of 10, i.e.
           buffers 0, 10, 20, so the first buffer already checks and an unplug is noticed within
           ten buffers. */
        if (path == NULL || (priv->buffer_count++ % UNPLUG_CHECK_INTERVAL) != 0 ||
            !g_file_test(path, G_FILE_TEST_EXISTS))
            return GST_PAD_PROBE_OK;

        /* The flag is set before posting, so the error is posted once per run and later buffers go
           straight to the drop below. */
        g_atomic_int_set(&priv->unplugged, 1);
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("device disconnected"),
                          ("unplug file %s exists", path));
    }

    /* Unplugged: swallow the data and fail the push. */
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        gst_buffer_list_unref(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    else
        gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
    /* The data was freed above, so the pointer is cleared; HANDLED with FLOW_ERROR makes the
       source's push return GST_FLOW_ERROR. */
    GST_PAD_PROBE_INFO_DATA(info) = NULL;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
    return GST_PAD_PROBE_HANDLED;
}

/* Pushes the current device name into the inner elements: the filter receives make_caps(name) and
   the subclass configure hook sets picture or tone. Does nothing if construction failed. */
static void gst_vidorra_demo_src_apply_config(GstVidorraDemoSrc* self)
{
    GstVidorraDemoSrcClass* klass = GST_VIDORRA_DEMO_SRC_GET_CLASS(self);
    GstVidorraDemoSrcPrivate* priv = gst_vidorra_demo_src_get_instance_private(self);
    GstCaps* caps;
    gchar* name;

    if (priv->source == NULL)
        return;
    GST_OBJECT_LOCK(self);
    /* Copied under the lock so make_caps and configure run without holding it. */
    name = g_strdup(priv->device_name);
    GST_OBJECT_UNLOCK(self);
    caps = klass->make_caps(name);
    g_object_set(priv->filter, "caps", caps, NULL);
    gst_caps_unref(caps);
    if (klass->configure)
        klass->configure(self, priv->source, name);
    g_free(name);
}

/* Links the inner chain for what downstream asked for: a camera asked for JPEG
 * compresses its test picture, as a camera's own encoder would. Called before
 * streaming starts, so the pads are idle. */
static void gst_vidorra_demo_src_choose_chain(GstVidorraDemoSrc* self)
{
    GstVidorraDemoSrcPrivate* priv = gst_vidorra_demo_src_get_instance_private(self);
    GstPad* ghost = gst_element_get_static_pad(GST_ELEMENT(self), "src");
    GstCaps* offered = NULL;
    GstCaps* wanted;
    gboolean encode = FALSE;

    g_object_get(priv->filter, "caps", &offered, NULL);
    /* Downstream is asked which of the offered caps it takes; the first structure of the answer is
       its preferred format. Example: mixed camera and a sink accepting only image/jpeg, so wanted
       starts with image/jpeg and encode becomes TRUE. */
    wanted = gst_pad_peer_query_caps(ghost, offered);
    /* Only a class with a created encoder can encode; a camera whose encoder plugin is missing
       stays raw. */
    if (priv->encoder && wanted && !gst_caps_is_empty(wanted))
        encode = gst_structure_has_name(gst_caps_get_structure(wanted, 0), "image/jpeg");
    if (wanted)
        gst_caps_unref(wanted);
    if (offered)
        gst_caps_unref(offered);
    gst_object_unref(ghost);

    /* Relinking happens only when the decision changes, so repeated starts against the same
       downstream leave links untouched. */
    if (encode == priv->encoding)
        return;
    if (priv->encoding) {
        gst_element_unlink_many(priv->source, priv->encoder, priv->filter, NULL);
        gst_element_link(priv->source, priv->filter);
    } else {
        gst_element_unlink(priv->source, priv->filter);
        gst_element_link_many(priv->source, priv->encoder, priv->filter, NULL);
    }
    priv->encoding = encode;
    GST_DEBUG_OBJECT(self, "delivering %s", encode ? "JPEG" : "raw video");
}

/* The inner chain delivers raw video until the element starts, so the bin's pad
 * answers for every format the device offers, compressed ones included. */
static gboolean offered_caps_query(GstPad* pad, GstObject* parent, GstQuery* query)
{
    /* Installed only on a ghost pad whose bin has an encoder, so the private data always holds a
       filter here. */
    GstVidorraDemoSrcPrivate* priv =
        gst_vidorra_demo_src_get_instance_private(GST_VIDORRA_DEMO_SRC(parent));
    GstCaps *offered = NULL, *asked = NULL;

    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
        GstCaps* result;
        g_object_get(priv->filter, "caps", &offered, NULL);
        gst_query_parse_caps(query, &asked);
        /* INTERSECT_FIRST keeps the asker's filter order; with no filter the full offered caps are
           returned. */
        result = asked ? gst_caps_intersect_full(asked, offered, GST_CAPS_INTERSECT_FIRST)
                       : gst_caps_ref(offered);
        gst_query_set_caps_result(query, result);
        gst_caps_unref(result);
        gst_caps_unref(offered);
        return TRUE;
    }
    case GST_QUERY_ACCEPT_CAPS:
        g_object_get(priv->filter, "caps", &offered, NULL);
        gst_query_parse_accept_caps(query, &asked);
        /* Accepts exactly the subsets of the device's caps, so image/jpeg is accepted even while
           the chain still delivers raw. */
        gst_query_set_accept_caps_result(query, gst_caps_is_subset(asked, offered));
        gst_caps_unref(offered);
        return TRUE;
    default:
        return gst_pad_query_default(pad, parent, query);
    }
}

static void gst_vidorra_demo_src_constructed(GObject* object)
{
    GstVidorraDemoSrc* self = GST_VIDORRA_DEMO_SRC(object);
    GstVidorraDemoSrcClass* klass = GST_VIDORRA_DEMO_SRC_GET_CLASS(self);
    GstVidorraDemoSrcPrivate* priv = gst_vidorra_demo_src_get_instance_private(self);
    GstPadTemplate* templ;
    GstPad *target, *ghost;

    /* Chain up first so the bin itself is fully constructed before children are added. */
    G_OBJECT_CLASS(gst_vidorra_demo_src_parent_class)->constructed(object);

    /* device-name is not a construct property, so a value given to g_object_new is set after this
       returns; until then the class default is used, and that later set_property call reapplies
       the configuration. */
    if (priv->device_name == NULL)
        priv->device_name = g_strdup(klass->default_device_name);

    priv->source = gst_element_factory_make(klass->source_factory, "source");
    priv->filter = gst_element_factory_make("capsfilter", "filter");
    if (priv->source == NULL || priv->filter == NULL) {
        /* Reported when going to READY. */
        GST_ERROR_OBJECT(self, "missing %s or capsfilter", klass->source_factory);
        /* Dropping whichever element was made leaves source NULL as the single failure marker that
           change_state tests. */
        g_clear_object(&priv->source);
        g_clear_object(&priv->filter);
        return;
    }

    /* Live, so data is produced only in PLAYING and timestamped by the clock, as from a real
       capture device. */
    g_object_set(priv->source, "is-live", TRUE, NULL);

    gst_bin_add_many(GST_BIN(self), priv->source, priv->filter, NULL);
    /* Starts raw, source to filter, matching encoding FALSE; the encoder, if any, is added below
       but left unlinked until choose_chain needs it. */
    gst_element_link(priv->source, priv->filter);
    /* Without the encoder's plugin the JPEG formats cannot be delivered and
     * negotiation fails, as with a camera whose driver is broken. */
    if (klass->encoder_factory)
        priv->encoder = gst_element_factory_make(klass->encoder_factory, "encoder");
    if (priv->encoder) {
        /* Coarse pictures keep the demo camera cheap on small machines. */
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(priv->encoder), "quality"))
            g_object_set(priv->encoder, "quality", 60, NULL);
        gst_bin_add(GST_BIN(self), priv->encoder);
    }

    /* The probe sits on the source's own pad, ahead of encoder and filter, so an unplug stops data
       at its origin in either chain. */
    target = gst_element_get_static_pad(priv->source, "src");
    gst_pad_add_probe(target, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST,
                      unplug_probe, self, NULL);
    gst_object_unref(target);

    templ = gst_element_class_get_pad_template(GST_ELEMENT_CLASS(klass), "src");
    target = gst_element_get_static_pad(priv->filter, "src");
    /* The ghost pad targets the filter, whose src pad ends both chains, so relinking inside never
       touches the bin's only pad. */
    ghost = gst_ghost_pad_new_from_template("src", target, templ);
    gst_object_unref(target);
    /* Without an encoder the default query runs through filter to source, so JPEG formats cannot
       be negotiated. */
    if (priv->encoder)
        gst_pad_set_query_function(ghost, offered_caps_query);
    gst_element_add_pad(GST_ELEMENT(self), ghost);

    gst_vidorra_demo_src_apply_config(self);
}

static void gst_vidorra_demo_src_set_property(GObject* object, guint prop_id, const GValue* value,
                                              GParamSpec* pspec)
{
    GstVidorraDemoSrc* self = GST_VIDORRA_DEMO_SRC(object);
    GstVidorraDemoSrcPrivate* priv = gst_vidorra_demo_src_get_instance_private(self);

    switch (prop_id) {
    case PROP_DEVICE_NAME: {
        const gchar* name = g_value_get_string(value);
        GST_OBJECT_LOCK(self);
        g_free(priv->device_name);
        /* NULL restores the class default so device_name stays non-NULL; the configuration is
           reapplied after unlocking because apply_config takes the lock itself. */
        priv->device_name =
            g_strdup(name ? name : GST_VIDORRA_DEMO_SRC_GET_CLASS(self)->default_device_name);
        GST_OBJECT_UNLOCK(self);
        gst_vidorra_demo_src_apply_config(self);
        break;
    }
    case PROP_UNPLUG_FILE:
        GST_OBJECT_LOCK(self);
        g_free(priv->unplug_file);
        /* Takes effect only at the next READY to PAUSED, where it is copied into
           active_unplug_file; NULL falls back to the environment variable. */
        priv->unplug_file = g_value_dup_string(value);
        GST_OBJECT_UNLOCK(self);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
}

static void gst_vidorra_demo_src_get_property(GObject* object, guint prop_id, GValue* value,
                                              GParamSpec* pspec)
{
    GstVidorraDemoSrc* self = GST_VIDORRA_DEMO_SRC(object);
    GstVidorraDemoSrcPrivate* priv = gst_vidorra_demo_src_get_instance_private(self);

    switch (prop_id) {
    case PROP_DEVICE_NAME:
        GST_OBJECT_LOCK(self);
        g_value_set_string(value, priv->device_name);
        GST_OBJECT_UNLOCK(self);
        break;
    case PROP_UNPLUG_FILE:
        GST_OBJECT_LOCK(self);
        g_value_set_string(value, priv->unplug_file);
        GST_OBJECT_UNLOCK(self);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
}

static void gst_vidorra_demo_src_finalize(GObject* object)
{
    GstVidorraDemoSrc* self = GST_VIDORRA_DEMO_SRC(object);
    GstVidorraDemoSrcPrivate* priv = gst_vidorra_demo_src_get_instance_private(self);

    /* Child elements are released by the bin; only the strings owned here need freeing. */
    g_free(priv->device_name);
    g_free(priv->unplug_file);
    g_free(priv->active_unplug_file);
    G_OBJECT_CLASS(gst_vidorra_demo_src_parent_class)->finalize(object);
}

static GstStateChangeReturn gst_vidorra_demo_src_change_state(GstElement* element,
                                                              GstStateChange transition)
{
    GstVidorraDemoSrc* self = GST_VIDORRA_DEMO_SRC(element);
    GstVidorraDemoSrcPrivate* priv = gst_vidorra_demo_src_get_instance_private(self);
    GstStateChangeReturn ret;

    /* Construction failed, so the element refuses to leave NULL, posting a missing-plugin error
       rather than running an empty bin. */
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && priv->source == NULL) {
        GST_ELEMENT_ERROR(self, CORE, MISSING_PLUGIN, (NULL),
                          ("element %s or capsfilter is not available",
                           GST_VIDORRA_DEMO_SRC_GET_CLASS(self)->source_factory));
        return GST_STATE_CHANGE_FAILURE;
    }

    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        /* Streaming has not started yet: resolve the unplug file for this run. */
        const gchar* path;

        GST_OBJECT_LOCK(self);
        /* The property wins over the environment; an empty or missing result means no unplug
           simulation, and the probe then never checks or counts. */
        path = priv->unplug_file ? priv->unplug_file : g_getenv(VIDORRA_DEMO_ENV_UNPLUG);
        g_free(priv->active_unplug_file);
        priv->active_unplug_file = (path && *path) ? g_strdup(path) : NULL;
        GST_OBJECT_UNLOCK(self);
        /* Reset each run, so after an unplug error a restart streams normally until the file is
           seen again. */
        priv->buffer_count = 0;
        g_atomic_int_set(&priv->unplugged, 0);
        /* Done before chaining up, so the links are settled before the parent activates the
           children's pads for streaming. */
        gst_vidorra_demo_src_choose_chain(self);
        GST_DEBUG_OBJECT(self, "unplug file: %s", GST_STR_NULL(priv->active_unplug_file));
    }

    ret = GST_ELEMENT_CLASS(gst_vidorra_demo_src_parent_class)->change_state(element, transition);

    return ret;
}

static void gst_vidorra_demo_src_class_init(GstVidorraDemoSrcClass* klass)
{
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);

    gobject_class->constructed = gst_vidorra_demo_src_constructed;
    gobject_class->set_property = gst_vidorra_demo_src_set_property;
    gobject_class->get_property = gst_vidorra_demo_src_get_property;
    gobject_class->finalize = gst_vidorra_demo_src_finalize;
    element_class->change_state = gst_vidorra_demo_src_change_state;

    g_object_class_install_property(
        gobject_class, PROP_DEVICE_NAME,
        g_param_spec_string("device-name", "Device name",
                            "Display name of the demo device this element stands for", NULL,
                            G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
    g_object_class_install_property(
        gobject_class, PROP_UNPLUG_FILE,
        g_param_spec_string("unplug-file", "Unplug file",
                            "Fail with 'device disconnected' once this file exists "
                            "(default: $" VIDORRA_DEMO_ENV_UNPLUG " when going to READY)",
                            NULL, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
}

static void gst_vidorra_demo_src_init(GstVidorraDemoSrc* self)
{
    (void)self;
}

/* Registers an always-present "src" template and consumes caps; gst_pad_template_new keeps its own
   reference. */
static void add_src_template(GstElementClass* element_class, GstCaps* caps)
{
    gst_element_class_add_pad_template(
        element_class, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
}

/* ------------------------------------------------------------------------ */
/* Camera                                                                    */

struct _GstVidorraDemoCamSrc {
    GstVidorraDemoSrc parent;
};

G_DEFINE_TYPE(GstVidorraDemoCamSrc, gst_vidorra_demo_cam_src, GST_TYPE_VIDORRA_DEMO_SRC);

static void cam_configure(GstVidorraDemoSrc* self, GstElement* source, const gchar* device_name)
{
    /* A non-empty pattern variable overrides the per-device look for every camera and leaves
       horizontal-speed at whatever it already was. */
    const gchar* pattern = g_getenv(VIDORRA_DEMO_ENV_PATTERN);
    (void)self;
    if (pattern && *pattern) {
        /* Any videotestsrc pattern by name, e.g. "snow": a picture no encoder can shrink. */
        gst_util_set_object_arg(G_OBJECT(source), "pattern", pattern);
    } else if (g_strcmp0(device_name, VIDORRA_DEMO_CAMERA2_NAME) == 0) {
        /* Second camera: scrolling colour bars. */
        gst_util_set_object_arg(G_OBJECT(source), "pattern", "smpte");
        g_object_set(source, "horizontal-speed", 4, NULL);
    } else {
        /* First camera: a bouncing white ball on dark blue. */
        gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
        /* Speed 0 undoes a speed left by an earlier camera2 configuration, since configure runs
           again on every device-name change. */
        g_object_set(source, "horizontal-speed", 0, "foreground-color", 0xffffffffu,
                     "background-color", 0xff203050u, NULL);
    }
}

static void gst_vidorra_demo_cam_src_class_init(GstVidorraDemoCamSrcClass* klass)
{
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstVidorraDemoSrcClass* demo_class = GST_VIDORRA_DEMO_SRC_CLASS(klass);

    /* Each camera element uses videotestsrc as its picture, jpegenc as its optional encoder and
       name-based caps. */
    demo_class->source_factory = "videotestsrc";
    demo_class->default_device_name = VIDORRA_DEMO_CAMERA_NAME;
    demo_class->make_caps = vidorra_demo_camera_caps;
    demo_class->encoder_factory = "jpegenc";
    demo_class->configure = cam_configure;

    /* The template covers every camera's formats: raw only as YUY2, the one raw format caps_of
       emits, plus any image/jpeg. */
    add_src_template(element_class,
                     gst_caps_from_string("video/x-raw, format=(string)YUY2; image/jpeg"));
    gst_element_class_set_static_metadata(element_class, "Vidorra demo camera", "Source/Video",
                                          "Live moving test picture standing in for a camera",
                                          "Vidorra maintainers");
}

static void gst_vidorra_demo_cam_src_init(GstVidorraDemoCamSrc* self)
{
    (void)self;
}

/* ------------------------------------------------------------------------ */
/* Microphone                                                                */

struct _GstVidorraDemoMicSrc {
    GstVidorraDemoSrc parent;
};

G_DEFINE_TYPE(GstVidorraDemoMicSrc, gst_vidorra_demo_mic_src, GST_TYPE_VIDORRA_DEMO_SRC);

static void mic_configure(GstVidorraDemoSrc* self, GstElement* source, const gchar* device_name)
{
    (void)self;
    (void)device_name;
    /* Every microphone plays the same tone; the name is ignored because its caps do not depend on
       it either. */
    gst_util_set_object_arg(G_OBJECT(source), "wave", "sine");
    g_object_set(source, "freq", 440.0, "volume", 0.1, NULL);
}

static void gst_vidorra_demo_mic_src_class_init(GstVidorraDemoMicSrcClass* klass)
{
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstVidorraDemoSrcClass* demo_class = GST_VIDORRA_DEMO_SRC_CLASS(klass);

    /* No encoder_factory is set, so a microphone never gets an encoder or the custom caps query
       and always runs source to filter. */
    demo_class->source_factory = "audiotestsrc";
    demo_class->default_device_name = VIDORRA_DEMO_MICROPHONE_NAME;
    demo_class->make_caps = vidorra_demo_microphone_caps;
    demo_class->configure = mic_configure;

    /* Template caps equal the device caps, since vidorra_demo_microphone_caps ignores the name it
       is given. */
    add_src_template(element_class, vidorra_demo_microphone_caps(NULL));
    gst_element_class_set_static_metadata(element_class, "Vidorra demo microphone", "Source/Audio",
                                          "Live quiet 440 Hz tone standing in for a microphone",
                                          "Vidorra maintainers");
}

static void gst_vidorra_demo_mic_src_init(GstVidorraDemoMicSrc* self)
{
    (void)self;
}
