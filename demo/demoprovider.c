/* Demo devices and the device provider that lists them.
 *
 * Which devices exist is decided by the environment at every probe, so a test
 * can change it between two enumerations. While a monitor has the provider
 * started, the environment and the unplug file are also re-checked a few
 * times a second from the default GLib main context (if anything iterates
 * it, as a Qt application does), posting DEVICE_ADDED / REMOVED / CHANGED. */
#include "vidorrademo.h"

#include <string.h>

#define GST_CAT_DEFAULT vidorra_demo_debug

/* Period of the started-mode refresh timer; at 250 ms a change to the environment or to the unplug
   file produces a device message within about a quarter second, provided the default main context
   is iterated. */
#define REFRESH_INTERVAL_MS 250

/* One bit per demo device, so the set chosen by the environment fits in a single OR-ed guint and
   each kind can be tested with a mask. */
typedef enum {
    DEMO_CAMERA = 1 << 0,
    DEMO_CAMERA2 = 1 << 1,
    DEMO_MICROPHONE = 1 << 2,
    DEMO_MJPEG_CAMERA = 1 << 3,
    DEMO_MIXED_CAMERA = 1 << 4,
    DEMO_HD_CAMERA = 1 << 5,
    DEMO_FULL_HD_CAMERA = 1 << 6,
    DEMO_RANGED_CAMERA = 1 << 8,
    DEMO_SIZELESS_CAMERA = 1 << 9,
    DEMO_VIRTUAL_CAMERA = 1 << 10,
    DEMO_TWIN_CAMERA = 1 << 11,
} DemoKind;

/* Enumeration order: demo_devices_from_env walks this array, so probes and refreshes list devices
   in this order whatever the order of tokens in the environment, and a kind absent from this array
   is never created. */
static const DemoKind all_kinds[] = {DEMO_CAMERA,          DEMO_CAMERA2,        DEMO_MJPEG_CAMERA,
                                     DEMO_MIXED_CAMERA,    DEMO_HD_CAMERA,      DEMO_RANGED_CAMERA,
                                     DEMO_SIZELESS_CAMERA, DEMO_VIRTUAL_CAMERA, DEMO_TWIN_CAMERA,
                                     DEMO_FULL_HD_CAMERA,  DEMO_MICROPHONE};

/* The token naming each camera; it also ends the camera's device path. */
static const gchar* kind_token(DemoKind kind)
{
    /* Kinds without a case of their own, in practice the first camera, fall to "camera"; the twin
       has its own token, so its path differs from the first camera's although camera_name gives
       both the same display name. */
    switch (kind) {
    case DEMO_CAMERA2:
        return "camera2";
    case DEMO_MJPEG_CAMERA:
        return "mjpegcamera";
    case DEMO_MIXED_CAMERA:
        return "mixedcamera";
    case DEMO_HD_CAMERA:
        return "hdcamera";
    case DEMO_FULL_HD_CAMERA:
        return "fullhdcamera";
    case DEMO_RANGED_CAMERA:
        return "rangedcamera";
    case DEMO_SIZELESS_CAMERA:
        return "sizelesscamera";
    case DEMO_VIRTUAL_CAMERA:
        return "virtualcamera";
    case DEMO_TWIN_CAMERA:
        return "twincamera";
    case DEMO_MICROPHONE:
        return "microphone";
    default:
        return "camera";
    }
}

/* ------------------------------------------------------------------------ */
/* Environment                                                               */

static guint demo_kinds_from_env(void)
{
    const gchar* env = g_getenv(VIDORRA_DEMO_ENV_DEVICES);
    gchar **tokens, *trimmed;
    gboolean empty;
    guint kinds = 0;

    /* Unset, empty or whitespace-only means the default pair, camera plus microphone; the strip
       works on a copy because env points into the process environment. */
    trimmed = g_strstrip(g_strdup(env ? env : ""));
    empty = *trimmed == '\0';
    g_free(trimmed);
    if (empty)
        return DEMO_CAMERA | DEMO_MICROPHONE;

    /* The value is split unchanged and each piece stripped in place in the split copy; matching is
       case-insensitive, empty and "none" tokens add nothing, and repeats are harmless since bits
       are OR-ed. Example: " HDcamera, mic ,none" gives DEMO_HD_CAMERA | DEMO_MICROPHONE, while
       "none" alone gives 0 and so no devices at all. */
    tokens = g_strsplit(env, ",", -1);
    for (gchar** t = tokens; *t; t++) {
        gchar* token = g_strstrip(*t);
        if (*token == '\0' || g_ascii_strcasecmp(token, "none") == 0)
            continue;
        if (g_ascii_strcasecmp(token, "default") == 0)
            kinds |= DEMO_CAMERA | DEMO_MICROPHONE;
        else if (g_ascii_strcasecmp(token, "camera") == 0)
            kinds |= DEMO_CAMERA;
        else if (g_ascii_strcasecmp(token, "camera2") == 0)
            kinds |= DEMO_CAMERA2;
        else if (g_ascii_strcasecmp(token, "mjpegcamera") == 0)
            kinds |= DEMO_MJPEG_CAMERA;
        else if (g_ascii_strcasecmp(token, "mixedcamera") == 0)
            kinds |= DEMO_MIXED_CAMERA;
        else if (g_ascii_strcasecmp(token, "hdcamera") == 0)
            kinds |= DEMO_HD_CAMERA;
        else if (g_ascii_strcasecmp(token, "rangedcamera") == 0)
            kinds |= DEMO_RANGED_CAMERA;
        else if (g_ascii_strcasecmp(token, "sizelesscamera") == 0)
            kinds |= DEMO_SIZELESS_CAMERA;
        else if (g_ascii_strcasecmp(token, "virtualcamera") == 0)
            kinds |= DEMO_VIRTUAL_CAMERA;
        else if (g_ascii_strcasecmp(token, "twincamera") == 0)
            kinds |= DEMO_TWIN_CAMERA;
        else if (g_ascii_strcasecmp(token, "fullhdcamera") == 0)
            kinds |= DEMO_FULL_HD_CAMERA;
        else if (g_ascii_strcasecmp(token, "microphone") == 0 ||
                 g_ascii_strcasecmp(token, "mic") == 0)
            kinds |= DEMO_MICROPHONE;
        else
            GST_WARNING("%s: unknown token '%s' ignored", VIDORRA_DEMO_ENV_DEVICES, token);
    }
    g_strfreev(tokens);
    return kinds;
}

/* Maps a line's flag word to on or off, case-insensitively; on[i] and off[i] are tried in the same
   pass, which relies on both tables having equal length. Anything else, including an empty flag
   after a trailing colon, is logged and counts as off. */
static gboolean parse_flag(const gchar* flag, const gchar* line)
{
    static const gchar* const on[] = {"1", "true", "yes", "on", "enabled"};
    static const gchar* const off[] = {"0", "false", "no", "off", "disabled"};

    for (guint i = 0; i < G_N_ELEMENTS(on); i++) {
        if (g_ascii_strcasecmp(flag, on[i]) == 0)
            return TRUE;
        if (g_ascii_strcasecmp(flag, off[i]) == 0)
            return FALSE;
    }
    GST_WARNING("%s: line '%s' has unknown flag '%s', taken as disabled", VIDORRA_DEMO_ENV_LINES,
                line, flag);
    return FALSE;
}

/* Appends one entry to each of the two parallel arrays, so index i of names and index i of enabled
   always describe the same input line. */
static void append_line(GValue* names, GValue* enabled, const gchar* name, gboolean on)
{
    GValue v = G_VALUE_INIT;

    g_value_init(&v, G_TYPE_STRING);
    g_value_set_string(&v, name);
    gst_value_array_append_and_take_value(names, &v);

    g_value_init(&v, G_TYPE_BOOLEAN);
    g_value_set_boolean(&v, on);
    gst_value_array_append_and_take_value(enabled, &v);
}

/* Fills the two GST_TYPE_ARRAY values from $VIDORRA_DEMO_LINES. */
static void demo_lines_from_env(GValue* names, GValue* enabled)
{
    const gchar* env = g_getenv(VIDORRA_DEMO_ENV_LINES);
    gchar** items;

    /* Both arrays are initialised on every path, so the caller can store them in the device
       properties even when no lines are listed. */
    g_value_init(names, GST_TYPE_ARRAY);
    g_value_init(enabled, GST_TYPE_ARRAY);

    /* Unset or exactly "default" gives two built-in lines, the first enabled and the second
       disabled; exactly "none" gives two empty arrays. These two checks are case-sensitive and
       unstripped, unlike the per-item parsing below. */
    if (env == NULL || g_strcmp0(env, "default") == 0) {
        append_line(names, enabled, "麦克风", TRUE);
        append_line(names, enabled, "线路输入", FALSE);
        return;
    }
    if (g_strcmp0(env, "none") == 0)
        return;

    items = g_strsplit(env, ",", -1);
    for (gchar** it = items; *it; it++) {
        gchar* item = g_strstrip(*it);
        /* The last colon separates the flag, so a name may itself contain colons: "Line:In:off"
           yields name "Line:In", disabled, while "Front" with no colon is enabled. */
        gchar* colon = strrchr(item, ':');
        gboolean on = TRUE;

        if (colon) {
            *colon = '\0';
            on = parse_flag(g_strstrip(colon + 1), item);
            g_strstrip(item);
        }
        /* Items whose name is empty after stripping, such as ",," or ":on", are dropped rather
           than listed. */
        if (*item == '\0')
            continue;
        append_line(names, enabled, item, on);
    }
    g_strfreev(items);
}

/* True only while the variable names a non-empty path that exists right now; cameras are hidden
   while it holds, and in started mode the timer removes and re-adds them as the file appears and
   disappears. */
static gboolean demo_unplugged(void)
{
    const gchar* path = g_getenv(VIDORRA_DEMO_ENV_UNPLUG);
    return path && *path && g_file_test(path, G_FILE_TEST_EXISTS);
}

/* ------------------------------------------------------------------------ */
/* Device                                                                    */

struct _GstVidorraDemoDevice {
    GstDevice parent;
    /* Set once by demo_device_new right after construction; read to pick the element class and to
       pair devices across refreshes. */
    DemoKind kind;
};

G_DEFINE_TYPE(GstVidorraDemoDevice, gst_vidorra_demo_device, GST_TYPE_DEVICE);

/* Factory per kind: Full HD uses the JPEG source, the microphone the mic source, every other
   camera the generic camera source; this must stay in step with the GType choice in
   reconfigure_element. */
static const gchar* kind_factory(DemoKind kind)
{
    if (kind == DEMO_FULL_HD_CAMERA)
        return "vidorrademojpegsrc";
    return kind == DEMO_MICROPHONE ? "vidorrademomicsrc" : "vidorrademocamsrc";
}

/* The element stands for the device: its name chooses the formats, its path the look. */
static void describe_element(GstDevice* device, GstElement* element)
{
    gchar* display_name = gst_device_get_display_name(device);
    GstStructure* props = gst_device_get_properties(device);
    /* Microphones carry no "device.path", so path is NULL for them; the properties copy returned
       by gst_device_get_properties is freed below. */
    const gchar* path = props ? gst_structure_get_string(props, "device.path") : NULL;

    /* The Full HD camera's frames are one picture whatever its path. */
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device-path"))
        g_object_set(element, "device-path", path, NULL);
    /* device-name drives the element's caps and picture through its apply_config, so an element
       made for a device delivers exactly that device's advertised formats. */
    g_object_set(element, "device-name", display_name, NULL);
    if (props)
        gst_structure_free(props);
    g_free(display_name);
}

static GstElement* gst_vidorra_demo_device_create_element(GstDevice* device, const gchar* name)
{
    GstVidorraDemoDevice* self = GST_VIDORRA_DEMO_DEVICE(device);
    GstElement* element = gst_element_factory_make(kind_factory(self->kind), name);

    /* NULL when the factory is not registered, for example when the plugin providing the demo
       sources is not loaded. */
    if (element == NULL)
        return NULL;
    describe_element(device, element);
    return element;
}

static gboolean gst_vidorra_demo_device_reconfigure_element(GstDevice* device, GstElement* element)
{
    GstVidorraDemoDevice* self = GST_VIDORRA_DEMO_DEVICE(device);
    /* Mirrors kind_factory as GTypes: an element is retargeted only if it is of the class this
       device would create; FALSE tells the caller to build a new element instead. */
    GType wanted = self->kind == DEMO_MICROPHONE       ? GST_TYPE_VIDORRA_DEMO_MIC_SRC
                   : self->kind == DEMO_FULL_HD_CAMERA ? GST_TYPE_VIDORRA_DEMO_JPEG_SRC
                                                       : GST_TYPE_VIDORRA_DEMO_CAM_SRC;

    if (!G_TYPE_CHECK_INSTANCE_TYPE(element, wanted))
        return FALSE;
    describe_element(device, element);
    return TRUE;
}

static void gst_vidorra_demo_device_class_init(GstVidorraDemoDeviceClass* klass)
{
    GstDeviceClass* device_class = GST_DEVICE_CLASS(klass);

    device_class->create_element = gst_vidorra_demo_device_create_element;
    device_class->reconfigure_element = gst_vidorra_demo_device_reconfigure_element;
}

static void gst_vidorra_demo_device_init(GstVidorraDemoDevice* self)
{
    (void)self;
}

/* The twin shares the first camera's display name, so the two differ only in kind and device path;
   the name also selects the caps list inside vidorra_demo_camera_caps. */
static const gchar* camera_name(DemoKind kind)
{
    switch (kind) {
    case DEMO_CAMERA2:
        return VIDORRA_DEMO_CAMERA2_NAME;
    case DEMO_MJPEG_CAMERA:
        return VIDORRA_DEMO_MJPEG_CAMERA_NAME;
    case DEMO_MIXED_CAMERA:
        return VIDORRA_DEMO_MIXED_CAMERA_NAME;
    case DEMO_HD_CAMERA:
        return VIDORRA_DEMO_HD_CAMERA_NAME;
    case DEMO_RANGED_CAMERA:
        return VIDORRA_DEMO_RANGED_CAMERA_NAME;
    case DEMO_SIZELESS_CAMERA:
        return VIDORRA_DEMO_SIZELESS_CAMERA_NAME;
    case DEMO_VIRTUAL_CAMERA:
        return VIDORRA_DEMO_VIRTUAL_CAMERA_NAME;
    case DEMO_FULL_HD_CAMERA:
        return VIDORRA_DEMO_FULL_HD_CAMERA_NAME;
    default: /* the first camera and its twin */
        return VIDORRA_DEMO_CAMERA_NAME;
    }
}

/* Returns a new, non-floating device of @kind described by the environment. */
static GstDevice* demo_device_new(DemoKind kind)
{
    GstVidorraDemoDevice* device;
    GstStructure* props;
    GstCaps* caps;
    const gchar *name, *klass, *identity;

    /* Every device carries device.api; the remaining keys depend on the kind and on the
       environment at this moment. */
    props = gst_structure_new("vidorra-demo-device", "device.api", G_TYPE_STRING, VIDORRA_DEMO_API,
                              NULL);

    if (kind == DEMO_MICROPHONE) {
        GValue names = G_VALUE_INIT, enabled = G_VALUE_INIT;
        /* The line list is read from the environment each time a device is built, so a refresh
           notices a new line list as changed properties. */
        demo_lines_from_env(&names, &enabled);
        gst_structure_take_value(props, "input-line-names", &names);
        gst_structure_take_value(props, "input-line-enabled", &enabled);
        name = VIDORRA_DEMO_MICROPHONE_NAME;
        klass = "Audio/Source";
        caps = vidorra_demo_microphone_caps(name);
    } else {
        /* The path is the prefix followed by kind_token, for example the prefix plus "hdcamera"
           for the HD camera. */
        gchar* path = g_strconcat(VIDORRA_DEMO_PATH_PREFIX, kind_token(kind), NULL);
        name = camera_name(kind);
        klass = "Video/Source";
        /* The Full HD camera takes its caps from the JPEG list rather than from the name-based
           camera lists. */
        caps = kind == DEMO_FULL_HD_CAMERA ? vidorra_demo_jpeg_camera_caps()
                                           : vidorra_demo_camera_caps(name);
        gst_structure_set(props, "device.path", G_TYPE_STRING, path, NULL);
        g_free(path);
    }

    /* Identities other providers give the same hardware, so one device can be
     * offered twice. */
    identity =
        g_getenv(kind == DEMO_MICROPHONE ? VIDORRA_DEMO_ENV_NODE_NAME : VIDORRA_DEMO_ENV_V4L2_PATH);
    /* With the variable unset or empty no identity key is added, so the properties then hold only
       the api and the path or lines. */
    if (identity && *identity)
        gst_structure_set(props, kind == DEMO_MICROPHONE ? "node.name" : "api.v4l2.path",
                          G_TYPE_STRING, identity, NULL);

    device = g_object_new(GST_TYPE_VIDORRA_DEMO_DEVICE, "display-name", name, "device-class", klass,
                          "caps", caps, "properties", props, NULL);
    device->kind = kind;
    /* Released here because the device's "caps" and "properties" setters keep their own reference
       and copy. */
    gst_caps_unref(caps);
    gst_structure_free(props);
    /* GstDevice starts floating; ref_sink turns that into a normal reference owned by the caller,
       which the lists built from these devices release with gst_object_unref. */
    return gst_object_ref_sink(device);
}

/* The devices the environment asks for right now, in a stable order. */
static GList* demo_devices_from_env(void)
{
    /* The kinds and the unplug state are each read once per call, so a single enumeration stays
       consistent even if the environment changes midway. */
    guint kinds = demo_kinds_from_env();
    gboolean unplugged = demo_unplugged();
    GList* devices = NULL;

    for (guint i = 0; i < G_N_ELEMENTS(all_kinds); i++) {
        DemoKind kind = all_kinds[i];
        if (!(kinds & kind))
            continue;
        /* While unplugged only the microphone survives; a requested camera is simply left out, not
           flagged. */
        if (unplugged && kind != DEMO_MICROPHONE)
            continue;
        devices = g_list_append(devices, demo_device_new(kind));
    }
    return devices;
}

/* ------------------------------------------------------------------------ */
/* Provider                                                                  */

struct _GstVidorraDemoDeviceProvider {
    GstDeviceProvider parent;
    /* Timer source created by start and destroyed by stop, NULL while stopped; read and written
       only under the object lock. */
    GSource* refresh_source; /* object lock */
};

G_DEFINE_TYPE(GstVidorraDemoDeviceProvider, gst_vidorra_demo_device_provider,
              GST_TYPE_DEVICE_PROVIDER);

static GList* gst_vidorra_demo_device_provider_probe(GstDeviceProvider* provider)
{
    /* Used for one-shot enumeration; the environment is read afresh on every call and the caller
       receives the list together with its device references. */
    GList* devices = demo_devices_from_env();
    GST_DEBUG_OBJECT(provider, "probed %u demo devices", g_list_length(devices));
    return devices;
}

/* Devices match only when both kind and the entire property structure agree, so a new device path,
   identity variable or microphone line list counts as a change; display name and caps are not
   compared. */
static gboolean same_device(GstDevice* a, GstDevice* b)
{
    GstStructure* pa = gst_device_get_properties(a);
    GstStructure* pb = gst_device_get_properties(b);
    gboolean same = GST_VIDORRA_DEMO_DEVICE(a)->kind == GST_VIDORRA_DEMO_DEVICE(b)->kind &&
                    gst_structure_is_equal(pa, pb);
    gst_structure_free(pa);
    gst_structure_free(pb);
    return same;
}

/* Started mode: bring the provider's list in line with the environment. */
static gboolean refresh_devices(gpointer user_data)
{
    GstDeviceProvider* provider = GST_DEVICE_PROVIDER(user_data);
    GList* wanted = demo_devices_from_env();
    GList* current = NULL;

    /* Snapshot provider->devices with references under the lock, then post outside it: the
       gst_device_provider_device_* calls below take the provider's lock themselves and modify
       provider->devices. */
    GST_OBJECT_LOCK(provider);
    for (GList* d = provider->devices; d; d = d->next)
        current = g_list_prepend(current, gst_object_ref(d->data));
    GST_OBJECT_UNLOCK(provider);

    for (GList* c = current; c; c = c->next) {
        GstDevice* old = GST_DEVICE(c->data);
        GList* match = NULL;

        /* Pairing is by kind only; since demo_devices_from_env yields at most one device per kind,
           each current device meets at most one wanted device. */
        for (GList* w = wanted; w; w = w->next) {
            if (GST_VIDORRA_DEMO_DEVICE(w->data)->kind == GST_VIDORRA_DEMO_DEVICE(old)->kind) {
                match = w;
                break;
            }
        }
        /* Kind no longer wanted, because its token was dropped or a camera is unplugged: post
           removal. */
        if (match == NULL) {
            gst_device_provider_device_remove(provider, old);
        } else {
            GstDevice* now = GST_DEVICE(match->data);
            /* Same kind but different properties announces now as replacing old; identical devices
               post nothing, so a steady environment stays quiet. */
            if (!same_device(old, now))
                gst_device_provider_device_changed(provider, now, old);
            gst_object_unref(now);
            /* Matched devices leave wanted so the loop below adds only new kinds; the explicit
               unref balances this link's removal before the final free_full. */
            wanted = g_list_delete_link(wanted, match);
        }
    }
    /* Example: the variable goes from "camera" to "camera,mic"; the camera matched unchanged and
       posted nothing, the microphone is still in wanted and gets added here. */
    for (GList* w = wanted; w; w = w->next)
        gst_device_provider_device_add(provider, GST_DEVICE(w->data));

    g_list_free_full(wanted, gst_object_unref);
    g_list_free_full(current, gst_object_unref);
    /* The timer keeps running; only stop ends it, by destroying the source. */
    return G_SOURCE_CONTINUE;
}

static gboolean gst_vidorra_demo_device_provider_start(GstDeviceProvider* provider)
{
    GstVidorraDemoDeviceProvider* self = GST_VIDORRA_DEMO_DEVICE_PROVIDER(provider);
    /* Devices present at start are posted at once instead of at the first tick, so a monitor sees
       them immediately after starting. */
    GList* devices = demo_devices_from_env();
    GSource* source;

    for (GList* d = devices; d; d = d->next)
        gst_device_provider_device_add(provider, GST_DEVICE(d->data));
    g_list_free_full(devices, gst_object_unref);

    source = g_timeout_source_new(REFRESH_INTERVAL_MS);
    /* The source owns a provider reference, dropped by gst_object_unref when the source is
       destroyed, so a pending callback never runs on a freed provider. */
    g_source_set_callback(source, refresh_devices, gst_object_ref(provider), gst_object_unref);
    g_source_set_name(source, "vidorra-demo-refresh");
    GST_OBJECT_LOCK(self);
    self->refresh_source = source;
    GST_OBJECT_UNLOCK(self);
    /* NULL means the default main context: refresh_devices runs only if something iterates that
       context. */
    g_source_attach(source, NULL);
    return TRUE;
}

static void gst_vidorra_demo_device_provider_stop(GstDeviceProvider* provider)
{
    GstVidorraDemoDeviceProvider* self = GST_VIDORRA_DEMO_DEVICE_PROVIDER(provider);
    GSource* source;

    GST_OBJECT_LOCK(self);
    /* Swapping the pointer out under the lock makes a second stop, or stop without start, find
       NULL and do nothing. */
    source = self->refresh_source;
    self->refresh_source = NULL;
    GST_OBJECT_UNLOCK(self);
    if (source) {
        /* Destroy detaches the source from its context and drops the callback's provider
           reference; the unref releases the reference returned by g_timeout_source_new. */
        g_source_destroy(source);
        g_source_unref(source);
    }
}

static void gst_vidorra_demo_device_provider_class_init(GstVidorraDemoDeviceProviderClass* klass)
{
    GstDeviceProviderClass* provider_class = GST_DEVICE_PROVIDER_CLASS(klass);

    provider_class->probe = gst_vidorra_demo_device_provider_probe;
    provider_class->start = gst_vidorra_demo_device_provider_start;
    provider_class->stop = gst_vidorra_demo_device_provider_stop;

    gst_device_provider_class_set_static_metadata(
        provider_class, "Vidorra demo device provider", "Source/Video/Audio",
        "Lists a demo camera and microphone chosen by $" VIDORRA_DEMO_ENV_DEVICES,
        "Vidorra maintainers");
}

static void gst_vidorra_demo_device_provider_init(GstVidorraDemoDeviceProvider* self)
{
    (void)self;
}
