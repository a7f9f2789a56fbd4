#include "core/media/gst/CameraFormat.h"

#include "core/media/MediaError.h"
#include "core/platform/Logging.h"

#include <QHash>
#include <optional>

namespace
{

using StructureHandle = GstHandle<GstStructure>;
using FactoryHandle = GstHandle<GstElementFactory>;

struct Fraction {
    int n = 0;
    int d = 1;
    double value() const { return d ? double(n) / d : 0.0; }
};

std::optional<Fraction> fractionOf(const GValue* v)
{
    if (!v || !GST_VALUE_HOLDS_FRACTION(v))
        return std::nullopt;
    return Fraction{gst_value_get_fraction_numerator(v), gst_value_get_fraction_denominator(v)};
}

// What a camera is asked for when it leaves the size (or the rate) open: a picture that
// previews and records well, at a common camera rate.
constexpr int kWantedWidth = 1280;
constexpr int kWantedHeight = 720;
constexpr int kWantedFps = 30;

// The frame rate to take of a format: the highest it lists; of a range, 30 fps where the
// range holds it, else its nearest end.
std::optional<Fraction> topRate(const GstStructure* s)
{
    const GValue* v = gst_structure_get_value(s, "framerate");
    if (!v)
        return std::nullopt;
    if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
        const auto low = fractionOf(gst_value_get_fraction_range_min(v));
        const auto high = fractionOf(gst_value_get_fraction_range_max(v));
        if (!low || !high)
            return std::nullopt;
        if (high->value() < kWantedFps)
            return high;
        if (low->value() > kWantedFps)
            return low;
        return Fraction{kWantedFps, 1};
    }
    if (GST_VALUE_HOLDS_LIST(v)) {
        std::optional<Fraction> best;
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const auto f = fractionOf(gst_value_list_get_value(v, i));
            if (f && (!best || f->value() > best->value()))
                best = f;
        }
        return best;
    }
    return fractionOf(v);
}

// The highest-ranked installed element of `type` that takes `caps` (and, for a decoder,
// gives system-memory raw video).
FactoryHandle findFactory(const GstCaps* caps, GstElementFactoryListType type)
{
    GList* all = gst_element_factory_list_get_elements(type, GST_RANK_MARGINAL);
    GList* fit = gst_element_factory_list_filter(all, caps, GST_PAD_SINK, FALSE);
    fit = g_list_sort(fit, gst_plugin_feature_rank_compare_func);
    FactoryHandle found;
    CapsHandle raw = CapsHandle::adopt(gst_caps_new_empty_simple("video/x-raw"));
    for (GList* it = fit; it && !found; it = it->next) {
        auto* factory = GST_ELEMENT_FACTORY(it->data);
        if ((type & GST_ELEMENT_FACTORY_TYPE_DECODER) &&
            !gst_element_factory_can_src_any_caps(factory, raw.get()))
            continue;
        found = FactoryHandle::ref(factory);
    }
    gst_plugin_feature_list_free(fit);
    gst_plugin_feature_list_free(all);
    return found;
}

constexpr auto kDecoders = GstElementFactoryListType(GST_ELEMENT_FACTORY_TYPE_DECODER |
                                                     GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO |
                                                     GST_ELEMENT_FACTORY_TYPE_MEDIA_IMAGE);
constexpr auto kParsers = GstElementFactoryListType(GST_ELEMENT_FACTORY_TYPE_PARSER |
                                                    GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO);

CapsHandle capsOf(const GstStructure* s)
{
    CapsHandle caps = CapsHandle::adopt(gst_caps_new_empty());
    gst_caps_append_structure(caps.get(), gst_structure_copy(s));
    return caps;
}

bool isRaw(const GstStructure* s)
{
    return gst_structure_has_name(s, "video/x-raw");
}

// A driver lists dozens of formats; the registry is asked once per kind of stream.
class Decodable
{
public:
    bool operator()(const GstStructure* s)
    {
        if (isRaw(s))
            return true;
        // Sizes and rates never decide whether a decoder takes a stream.
        StructureHandle kind = StructureHandle::adopt(gst_structure_copy(s));
        gst_structure_remove_fields(kind.get(), "width", "height", "framerate",
                                    "pixel-aspect-ratio", nullptr);
        GstHandle<gchar> text = GstHandle<gchar>::adopt(gst_structure_to_string(kind.get()));
        const QByteArray type(text.get());
        auto known = m_answers.constFind(type);
        if (known != m_answers.constEnd())
            return *known;
        CapsHandle caps = capsOf(s);
        const bool found = static_cast<bool>(findFactory(caps.get(), kDecoders));
        m_answers.insert(type, found);
        return found;
    }

private:
    QHash<QByteArray, bool> m_answers;
};

} // namespace

namespace
{

bool hasFixedSize(const GstStructure* s)
{
    const GValue* w = gst_structure_get_value(s, "width");
    const GValue* h = gst_structure_get_value(s, "height");
    return w && h && G_VALUE_HOLDS_INT(w) && G_VALUE_HOLDS_INT(h);
}

// The size to ask of a format: its own when fixed; within a range (or a list) the size
// nearest 1280×720, which is the range's largest when that is smaller; 1280×720 when the
// format names no size at all, as a camera that takes any size it is asked for does.
std::optional<std::pair<int, int>> sizeOf(const GstStructure* s)
{
    StructureHandle copy = StructureHandle::adopt(gst_structure_copy(s));
    const bool named = gst_structure_has_field(copy.get(), "width") ||
                       gst_structure_has_field(copy.get(), "height");
    if (!named)
        return std::pair{kWantedWidth, kWantedHeight};
    int width = 0, height = 0;
    if (!gst_structure_has_field(copy.get(), "width"))
        gst_structure_set(copy.get(), "width", G_TYPE_INT, kWantedWidth, nullptr);
    if (!gst_structure_has_field(copy.get(), "height"))
        gst_structure_set(copy.get(), "height", G_TYPE_INT, kWantedHeight, nullptr);
    gst_structure_fixate_field_nearest_int(copy.get(), "width", kWantedWidth);
    gst_structure_fixate_field_nearest_int(copy.get(), "height", kWantedHeight);
    if (!gst_structure_get_int(copy.get(), "width", &width) ||
        !gst_structure_get_int(copy.get(), "height", &height) || width <= 0 || height <= 0)
        return std::nullopt;
    return std::pair{width, height};
}

// The formats worth starting a camera with, fixed sizes only: what the device lists that the
// open camera still offers, then the open camera's own fixed entries.
std::vector<StructureHandle> fixedEntries(const GstCaps* offered, const GstCaps* listed)
{
    std::vector<StructureHandle> entries;
    for (guint i = 0; listed && i < gst_caps_get_size(listed); ++i) {
        const GstStructure* s = gst_caps_get_structure(listed, i);
        if (!hasFixedSize(s))
            continue;
        if (!offered) {
            entries.push_back(StructureHandle::adopt(gst_structure_copy(s)));
            continue;
        }
        for (guint j = 0; j < gst_caps_get_size(offered); ++j) {
            StructureHandle both = StructureHandle::adopt(
                gst_structure_intersect(s, gst_caps_get_structure(offered, j)));
            if (both) {
                entries.push_back(std::move(both));
                break;
            }
        }
    }
    for (guint i = 0; offered && i < gst_caps_get_size(offered); ++i) {
        const GstStructure* s = gst_caps_get_structure(offered, i);
        if (hasFixedSize(s))
            entries.push_back(StructureHandle::adopt(gst_structure_copy(s)));
    }
    return entries;
}

struct Choice {
    CapsHandle caps;
    const char* why = "";
};

// Among `formats`: the size of the first one (as sizeOf gives it), then of all formats
// offering that size the one with the highest frame rate; raw wins a tie, since it costs no
// decoding.
Choice chooseAmong(const std::vector<const GstStructure*>& formats, const char* why)
{
    const auto size = sizeOf(formats.front());
    if (!size)
        return {capsOf(formats.front()), why};
    StructureHandle wanted = StructureHandle::adopt(gst_structure_new(
        "size", "width", G_TYPE_INT, size->first, "height", G_TYPE_INT, size->second, nullptr));
    StructureHandle best;
    std::optional<Fraction> bestRate;
    for (const GstStructure* s : formats) {
        gst_structure_set_name(wanted.get(), gst_structure_get_name(s));
        StructureHandle atSize = StructureHandle::adopt(gst_structure_copy(s));
        // A format naming no size takes the one asked for.
        if (!gst_structure_has_field(atSize.get(), "width"))
            gst_structure_set(atSize.get(), "width", G_TYPE_INT, size->first, nullptr);
        if (!gst_structure_has_field(atSize.get(), "height"))
            gst_structure_set(atSize.get(), "height", G_TYPE_INT, size->second, nullptr);
        atSize = StructureHandle::adopt(gst_structure_intersect(atSize.get(), wanted.get()));
        if (!atSize)
            continue;
        const auto rate = topRate(atSize.get());
        const double value = rate ? rate->value() : 0.0;
        const double bestValue = bestRate ? bestRate->value() : 0.0;
        const bool rawTie = best && value == bestValue && isRaw(atSize.get()) && !isRaw(best.get());
        if (!best || value > bestValue || rawTie) {
            best = std::move(atSize);
            bestRate = rate;
        }
    }
    if (!best)
        return {capsOf(formats.front()), why};
    if (bestRate)
        gst_structure_set(best.get(), "framerate", GST_TYPE_FRACTION, bestRate->n, bestRate->d,
                          nullptr);
    return {capsOf(best.get()), why};
}

Choice choose(const GstCaps* offered, const GstCaps* listed)
{
    Decodable decodable;
    // Fixed entries first: a size a camera lists as such is one it delivers, where the top of
    // a range it describes may be far beyond what it can.
    const std::vector<StructureHandle> fixed = fixedEntries(offered, listed);
    std::vector<const GstStructure*> usable;
    for (const StructureHandle& s : fixed) {
        if (decodable(s.get()))
            usable.push_back(s.get());
    }
    if (!usable.empty())
        return chooseAmong(usable, "a fixed size the camera lists");
    const GstCaps* ranged = offered ? offered : listed;
    for (guint i = 0; ranged && i < gst_caps_get_size(ranged); ++i) {
        const GstStructure* s = gst_caps_get_structure(ranged, i);
        if (decodable(s))
            usable.push_back(s);
    }
    if (usable.empty())
        return {};
    return chooseAmong(usable, gst_structure_has_field(usable.front(), "width")
                                   ? "the size nearest 1280x720 the camera's range allows"
                                   : "the camera names no size: 1280x720 asked");
}

} // namespace

namespace media
{

CapsHandle chooseCameraFormat(const GstCaps* offered, const GstCaps* listed)
{
    return choose(offered, listed).caps;
}

} // namespace media

namespace
{

ElementHandle create(const FactoryHandle& factory)
{
    ElementHandle e = ElementHandle::adopt(gst_element_factory_create(factory.get(), nullptr));
    if (!e)
        throw MediaError("the camera's decoder cannot be made");
    return e;
}

// streaming thread: the decoder found what the camera sends; its picture leaves the bin.
void onFreePad(GstElement*, GstPad* pad, gpointer user)
{
    CapsHandle caps = CapsHandle::adopt(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = CapsHandle::adopt(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_is_empty(caps.get()) ||
        !g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)), "video/"))
        return;
    auto* ghost = static_cast<GstGhostPad*>(user);
    gst_ghost_pad_set_target(ghost, pad);
}

// What the camera and the framework agree on, raw or decoded: a decoding bin whose picture
// comes out of a pad of the bin's own, linked ahead of time and given its source once the
// decoder knows what it gets.
ElementHandle freeDecoder()
{
    ElementHandle bin = ElementHandle::adopt(gst_bin_new("vidorra-camera-decoder"));
    ElementHandle decoder = ElementHandle::adopt(gst_element_factory_make("decodebin", nullptr));
    if (!bin || !decoder)
        throw MediaError("missing element decodebin");
    gst_bin_add(GST_BIN(bin.get()), decoder.get());
    PadHandle sink = PadHandle::adopt(gst_element_get_static_pad(decoder.get(), "sink"));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", sink.get()));
    GstPad* src = gst_ghost_pad_new_no_target("src", GST_PAD_SRC);
    gst_element_add_pad(bin.get(), src); // the bin holds the pad, and the pad outlives the signal
    g_signal_connect(decoder.get(), "pad-added", G_CALLBACK(onFreePad), src);
    return bin;
}

} // namespace

namespace media
{

std::vector<ElementHandle> cameraChain(GstElement* source, const GstCaps* listed,
                                       const QString& capsText, bool free)
{
    if (free) {
        qCDebug(lcMedia) << "camera format: left to the camera and the framework";
        return {freeDecoder()};
    }
    CapsHandle asked;
    if (!capsText.isEmpty()) {
        asked = CapsHandle::adopt(gst_caps_from_string(capsText.toUtf8().constData()));
        if (!asked)
            throw MediaError("unreadable camera format");
    }
    ElementHandle filter = ElementHandle::adopt(gst_element_factory_make("capsfilter", nullptr));
    if (!filter)
        throw MediaError("missing element capsfilter");
    std::vector<ElementHandle> chain{filter};

    CapsHandle offered;
    // A camera tells its real formats once its device is open.
    if (gst_element_set_state(source, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        PadHandle pad = PadHandle::adopt(gst_element_get_static_pad(source, "src"));
        if (pad)
            offered = CapsHandle::adopt(gst_pad_query_caps(pad.get(), nullptr));
    }
    if (offered && (gst_caps_is_empty(offered.get()) || gst_caps_is_any(offered.get())))
        offered.reset();
    CapsHandle listing;
    if (listed && !gst_caps_is_empty(listed) && !gst_caps_is_any(listed))
        listing = CapsHandle::ref(const_cast<GstCaps*>(listed));
    if (asked) {
        for (CapsHandle* caps : {&offered, &listing}) {
            if (*caps)
                *caps = CapsHandle::adopt(
                    gst_caps_intersect_full(caps->get(), asked.get(), GST_CAPS_INTERSECT_FIRST));
        }
    }
    Choice choice;
    if (offered || listing)
        choice = choose(offered.get(), listing.get());
    if (!choice.caps) {
        qCWarning(lcMedia) << "the camera's formats cannot be read or decoded; asking for"
                           << (capsText.isEmpty() ? QStringLiteral("any format") : capsText);
        if (asked)
            g_object_set(filter.get(), "caps", asked.get(), nullptr);
        return chain;
    }
    GstHandle<gchar> text = GstHandle<gchar>::adopt(gst_caps_to_string(choice.caps.get()));
    qCDebug(lcMedia).noquote() << "camera format:" << text.get() << "-" << choice.why;
    g_object_set(filter.get(), "caps", choice.caps.get(), nullptr);
    const GstStructure* format = gst_caps_get_structure(choice.caps.get(), 0);
    if (isRaw(format))
        return chain;
    // A camera sends whole JPEG pictures, which the decoder takes as they are; other
    // compressed streams are cut into frames by a parser first.
    if (!gst_structure_has_name(format, "image/jpeg")) {
        if (FactoryHandle parser = findFactory(choice.caps.get(), kParsers))
            chain.push_back(create(parser));
    }
    chain.push_back(create(findFactory(choice.caps.get(), kDecoders)));
    return chain;
}

} // namespace media
