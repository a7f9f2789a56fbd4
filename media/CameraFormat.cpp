/*
 * Chooses the format a camera is asked for and builds the elements that turn its output into raw
 * video. chooseCameraFormat keeps the offered structures that Decodable says can be decoded, takes
 * the default size from the first of them, and picks the highest frame rate available at that
 * size, with raw video winning a tie. cameraChain brings the source to READY to read what it
 * offers, optionally narrows that by capsText, and returns a capsfilter, followed by a parser and
 * a decoder for compressed formats, each found through findFactory. When no format can be chosen,
 * the filter holds only the asked caps and no decoder is added.
 */
#include "media/CameraFormat.h"

#include "media/MediaError.h"
#include "platform/Logging.h"

#include <QHash>
#include <optional>

namespace
{

using StructureHandle = GstHandle<GstStructure>;
using FactoryHandle = GstHandle<GstElementFactory>;

// A frame rate as n/d. value() gives 0 for a zero denominator, so a malformed rate compares lowest
// instead of dividing by zero.
struct Fraction {
    int n = 0;
    int d = 1;
    double value() const { return d ? double(n) / d : 0.0; }
};

std::optional<Fraction> fractionOf(const GValue* v)
{
    // A null value or one that is not a fraction gives nullopt, which callers treat as having no
    // rate.
    if (!v || !GST_VALUE_HOLDS_FRACTION(v))
        return std::nullopt;
    return Fraction{gst_value_get_fraction_numerator(v), gst_value_get_fraction_denominator(v)};
}

// The highest frame rate a format offers.
std::optional<Fraction> topRate(const GstStructure* s)
{
    const GValue* v = gst_structure_get_value(s, "framerate");
    if (!v)
        return std::nullopt;
    // A range gives its maximum and a list gives its largest entry, so {15/1, 30/1, 25/1} gives
    // 30/1. A single fraction gives itself, and any other type gives nullopt.
    if (GST_VALUE_HOLDS_FRACTION_RANGE(v))
        return fractionOf(gst_value_get_fraction_range_max(v));
    if (GST_VALUE_HOLDS_LIST(v)) {
        std::optional<Fraction> best;
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const auto f = fractionOf(gst_value_list_get_value(v, i));
            // The comparison is strict, so a tie keeps the earlier entry.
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
    // FALSE means a factory qualifies when its sink template intersects caps at all, not only when
    // caps is a subset of it.
    GList* fit = gst_element_factory_list_filter(all, caps, GST_PAD_SINK, FALSE);
    // The list is sorted highest rank first, so the loop stops at the best match.
    fit = g_list_sort(fit, gst_plugin_feature_rank_compare_func);
    FactoryHandle found;
    CapsHandle raw = CapsHandle::adopt(gst_caps_new_empty_simple("video/x-raw"));
    for (GList* it = fit; it && !found; it = it->next) {
        auto* factory = GST_ELEMENT_FACTORY(it->data);
        // A decoder must also be able to output plain video/x-raw, which carries no memory
        // features; other types of element are not checked for this.
        if ((type & GST_ELEMENT_FACTORY_TYPE_DECODER) &&
            !gst_element_factory_can_src_any_caps(factory, raw.get()))
            continue;
        found = FactoryHandle::ref(factory);
    }
    // Both lists are freed here; found keeps the factory alive through its own reference.
    gst_plugin_feature_list_free(fit);
    gst_plugin_feature_list_free(all);
    return found;
}

// Image decoders are included so that JPEG frames from a camera can be decoded.
constexpr auto kDecoders = GstElementFactoryListType(GST_ELEMENT_FACTORY_TYPE_DECODER |
                                                     GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO |
                                                     GST_ELEMENT_FACTORY_TYPE_MEDIA_IMAGE);
constexpr auto kParsers = GstElementFactoryListType(GST_ELEMENT_FACTORY_TYPE_PARSER |
                                                    GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO);

CapsHandle capsOf(const GstStructure* s)
{
    CapsHandle caps = CapsHandle::adopt(gst_caps_new_empty());
    // The structure is copied because caps take ownership of what is appended; the original stays
    // with its own caps.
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
        // For example, image/jpeg at 1280x720 30/1 and image/jpeg at 640x480 15/1 reduce to the
        // same key, so the registry is searched once for both.
        gst_structure_remove_fields(kind.get(), "width", "height", "framerate",
                                    "pixel-aspect-ratio", nullptr);
        GstHandle<gchar> text = GstHandle<gchar>::adopt(gst_structure_to_string(kind.get()));
        const QByteArray type(text.get());
        auto known = m_answers.constFind(type);
        if (known != m_answers.constEnd())
            return *known;
        CapsHandle caps = capsOf(s);
        // The search itself uses the full structure; only the cache key is stripped.
        const bool found = static_cast<bool>(findFactory(caps.get(), kDecoders));
        m_answers.insert(type, found);
        return found;
    }

private:
    QHash<QByteArray, bool> m_answers;
};

} // namespace

namespace media
{

CapsHandle chooseCameraFormat(const GstCaps* offered)
{
    // These pointers are borrowed from offered and are valid only while it lives.
    std::vector<const GstStructure*> usable;
    Decodable decodable;
    for (guint i = 0; i < gst_caps_get_size(offered); ++i) {
        const GstStructure* s = gst_caps_get_structure(offered, i);
        if (decodable(s))
            usable.push_back(s);
    }
    if (usable.empty())
        return {};
    // The default size: what the camera lists first; of a listed range, its largest.
    StructureHandle first = StructureHandle::adopt(gst_structure_copy(usable.front()));
    int width = 0, height = 0;
    if (gst_structure_has_field(first.get(), "width") &&
        gst_structure_has_field(first.get(), "height")) {
        // Fixating toward G_MAXINT takes a range's largest value and leaves a fixed value as it
        // is.
        gst_structure_fixate_field_nearest_int(first.get(), "width", G_MAXINT);
        gst_structure_fixate_field_nearest_int(first.get(), "height", G_MAXINT);
        gst_structure_get_int(first.get(), "width", &width);
        gst_structure_get_int(first.get(), "height", &height);
    }
    // With no usable size, the first usable structure is returned as offered.
    if (width <= 0 || height <= 0)
        return capsOf(usable.front());

    StructureHandle size = StructureHandle::adopt(gst_structure_new(
        "size", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr));
    StructureHandle best;
    std::optional<Fraction> bestRate;
    for (const GstStructure* s : usable) {
        // Structures intersect only when their names match, so the size probe takes each
        // candidate's name.
        gst_structure_set_name(size.get(), gst_structure_get_name(s));
        // A candidate that cannot take the chosen size intersects to null and is skipped.
        StructureHandle atSize = StructureHandle::adopt(gst_structure_intersect(s, size.get()));
        if (!atSize)
            continue;
        const auto rate = topRate(atSize.get());
        // A candidate with no readable rate counts as rate 0.
        const double value = rate ? rate->value() : 0.0;
        const double bestValue = bestRate ? bestRate->value() : 0.0;
        // For example, if MJPEG at 1920x1080 30/1 is chosen first and raw at 1920x1080 30/1 comes
        // later, the equal rates let raw replace it; raw at 5/1 would lose.
        const bool rawTie = best && value == bestValue && isRaw(atSize.get()) && !isRaw(best.get());
        if (!best || value > bestValue || rawTie) {
            best = std::move(atSize);
            bestRate = rate;
        }
    }
    if (!best)
        return capsOf(usable.front());
    // The rate is fixed to the top one found, so the returned caps have both size and rate fixed.
    if (bestRate)
        gst_structure_set(best.get(), "framerate", GST_TYPE_FRACTION, bestRate->n, bestRate->d,
                          nullptr);
    return capsOf(best.get());
}

} // namespace media

namespace
{

ElementHandle create(const FactoryHandle& factory)
{
    ElementHandle e = ElementHandle::adopt(gst_element_factory_create(factory.get(), nullptr));
    // A factory that fails to make an element raises MediaError, so callers never receive a null
    // element.
    if (!e)
        throw MediaError("the camera's decoder cannot be made");
    return e;
}

} // namespace

namespace media
{

std::vector<ElementHandle> cameraChain(GstElement* source, const QString& capsText)
{
    CapsHandle asked;
    // An empty capsText means no narrowing and no fallback caps.
    if (!capsText.isEmpty()) {
        asked = CapsHandle::adopt(gst_caps_from_string(capsText.toUtf8().constData()));
        if (!asked)
            throw MediaError("unreadable camera format");
    }
    ElementHandle filter = ElementHandle::adopt(gst_element_factory_make("capsfilter", nullptr));
    if (!filter)
        throw MediaError("missing element capsfilter");
    // The capsfilter is always the first element of the chain.
    std::vector<ElementHandle> chain{filter};

    CapsHandle offered;
    // A camera tells its real formats once its device is open.
    if (gst_element_set_state(source, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        PadHandle pad = PadHandle::adopt(gst_element_get_static_pad(source, "src"));
        if (pad)
            offered = CapsHandle::adopt(gst_pad_query_caps(pad.get(), nullptr));
    }
    if (offered && asked)
        offered = CapsHandle::adopt(
            gst_caps_intersect_full(offered.get(), asked.get(), GST_CAPS_INTERSECT_FIRST));
    CapsHandle chosen;
    // Empty or ANY caps list no formats to choose from.
    if (offered && !gst_caps_is_empty(offered.get()) && !gst_caps_is_any(offered.get()))
        chosen = chooseCameraFormat(offered.get());
    if (!chosen) {
        qCWarning(lcMedia) << "the camera's formats cannot be read or decoded; asking for"
                           << (capsText.isEmpty() ? QStringLiteral("any format") : capsText);
        if (asked)
            g_object_set(filter.get(), "caps", asked.get(), nullptr);
        return chain;
    }
    g_object_set(filter.get(), "caps", chosen.get(), nullptr);
    const GstStructure* format = gst_caps_get_structure(chosen.get(), 0);
    // Raw video needs only the filter.
    if (isRaw(format))
        return chain;
    // A camera sends whole JPEG pictures, which the decoder takes as they are; other
    // compressed streams are cut into frames by a parser first.
    if (!gst_structure_has_name(format, "image/jpeg")) {
        // A parser is used only when one is installed; without one the decoder takes the stream
        // directly.
        if (FactoryHandle parser = findFactory(chosen.get(), kParsers))
            chain.push_back(create(parser));
    }
    chain.push_back(create(findFactory(chosen.get(), kDecoders)));
    return chain;
}

} // namespace media
