/*
 * Turns one GStreamer caps structure into one short line of text for a user. formatText leads with
 * a name: the listed pixel or sample formats for raw media, else a codec name from a fixed table
 * or one built from the media type. It then adds rate and channels for audio, or size and frame
 * rate for anything else. Each field is read through intSpan or fractionSpan, which reduce a fixed
 * value, a range or a list to its lowest and highest entries, and spanText writes these as "low"
 * or "low–high".
 */
#include "core/media/gst/FormatText.h"

#include <gst/gst.h>

#include <QStringList>
#include <algorithm>

namespace
{

// kTimes joins width and height; kTo joins the two ends of a span.
const QString kTimes = QStringLiteral("×");
const QString kTo = QStringLiteral("–");

// Names a user knows from camera boxes and recording software.
QString codecName(const char* mediaType)
{
    // Looked up by exact media type; the first entry that matches wins.
    static const struct {
        const char* type;
        const char* name;
    } known[] = {
        {"image/jpeg", "MJPEG"},   {"video/x-h264", "H.264"},  {"video/x-h265", "H.265"},
        {"video/x-vp8", "VP8"},    {"video/x-vp9", "VP9"},     {"video/x-av1", "AV1"},
        {"video/mpeg", "MPEG"},    {"video/x-dv", "DV"},       {"video/x-bayer", "Bayer"},
        {"audio/x-alaw", "A-law"}, {"audio/x-mulaw", "μ-law"}, {"audio/mpeg", "MPEG"},
        {"audio/x-opus", "Opus"},  {"audio/x-ac3", "AC-3"},
    };
    for (const auto& k : known)
        if (qstrcmp(k.type, mediaType) == 0)
            return QString::fromUtf8(k.name);
    // Unknown types keep the part after the slash, without an "x-" prefix, upper-cased:
    // "video/x-theora" gives "THEORA". A type with no slash keeps its whole text, since indexOf
    // gives -1 and mid(0) takes everything.
    QString name = QString::fromUtf8(mediaType);
    name = name.mid(name.indexOf(QLatin1Char('/')) + 1);
    if (name.startsWith(QLatin1String("x-")))
        name = name.mid(2);
    return name.toUpper();
}

QString fractionText(int n, int d)
{
    // A zero denominator shows "?" instead of dividing by zero.
    if (d == 0)
        return QStringLiteral("?");
    // Whole ratios print without decimals: 30/1 gives "30" and 0/1 gives "0", which formatText
    // relies on to spot a variable rate.
    if (n % d == 0)
        return QString::number(n / d);
    // 30000/1001 reads as 29.97
    QString text = QString::number(double(n) / d, 'f', 2);
    // Trailing zeros and then a bare point are trimmed: 25/2 prints as "12.50" and becomes "12.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Used only to order fractions; a zero denominator counts as 0.
double fractionValue(const GValue* v)
{
    const int d = gst_value_get_fraction_denominator(v);
    return d ? double(gst_value_get_fraction_numerator(v)) / d : 0.0;
}

// One value of a field as text; lists and ranges as their smallest and largest values.
struct Span {
    // The ends are kept as text, so callers compare them as strings.
    QString low, high;
    QStringList all; // every listed value, in order (a list only)
    // Set only once a value of the expected type has been read; a list holding no ints leaves it
    // false.
    bool valid = false;
};

Span intSpan(const GValue* v)
{
    Span s;
    if (!v)
        return s;
    if (G_VALUE_HOLDS_INT(v)) {
        s.low = s.high = QString::number(g_value_get_int(v));
        s.valid = true;
    } else if (GST_VALUE_HOLDS_INT_RANGE(v)) {
        s.low = QString::number(gst_value_get_int_range_min(v));
        s.high = QString::number(gst_value_get_int_range_max(v));
        s.valid = true;
    } else if (GST_VALUE_HOLDS_LIST(v) || GST_VALUE_HOLDS_ARRAY(v)) {
        const bool list = GST_VALUE_HOLDS_LIST(v);
        const guint n = list ? gst_value_list_get_size(v) : gst_value_array_get_size(v);
        // The first int item seeds both ends and later ones widen them: {640, 320, 1280} gives low
        // "320" and high "1280". Items of other types are skipped.
        int lo = 0, hi = 0;
        for (guint i = 0; i < n; ++i) {
            const GValue* item =
                list ? gst_value_list_get_value(v, i) : gst_value_array_get_value(v, i);
            if (!G_VALUE_HOLDS_INT(item))
                continue;
            const int x = g_value_get_int(item);
            lo = s.valid ? std::min(lo, x) : x;
            hi = s.valid ? std::max(hi, x) : x;
            s.all << QString::number(x);
            s.valid = true;
        }
        s.low = QString::number(lo);
        s.high = QString::number(hi);
    }
    return s;
}

// Only a single fraction, a fraction range or a list is read; any other value gives an invalid
// Span.
Span fractionSpan(const GValue* v)
{
    Span s;
    if (!v)
        return s;
    if (GST_VALUE_HOLDS_FRACTION(v)) {
        s.low = s.high = fractionText(gst_value_get_fraction_numerator(v),
                                      gst_value_get_fraction_denominator(v));
        s.valid = true;
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
        const GValue* lo = gst_value_get_fraction_range_min(v);
        const GValue* hi = gst_value_get_fraction_range_max(v);
        s.low = fractionText(gst_value_get_fraction_numerator(lo),
                             gst_value_get_fraction_denominator(lo));
        s.high = fractionText(gst_value_get_fraction_numerator(hi),
                              gst_value_get_fraction_denominator(hi));
        s.valid = true;
    } else if (GST_VALUE_HOLDS_LIST(v)) {
        const GValue* lo = nullptr;
        const GValue* hi = nullptr;
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue* item = gst_value_list_get_value(v, i);
            if (!GST_VALUE_HOLDS_FRACTION(item))
                continue;
            // Compared by value, not by text: {30/1, 15/2, 60/1} gives low "7.5" and high "60". On
            // ties the earlier item stays.
            if (!lo || fractionValue(item) < fractionValue(lo))
                lo = item;
            if (!hi || fractionValue(item) > fractionValue(hi))
                hi = item;
        }
        if (lo) {
            s.low = fractionText(gst_value_get_fraction_numerator(lo),
                                 gst_value_get_fraction_denominator(lo));
            s.high = fractionText(gst_value_get_fraction_numerator(hi),
                                  gst_value_get_fraction_denominator(hi));
            s.valid = true;
        }
    }
    return s;
}

QString spanText(const Span& s)
{
    // Equal ends collapse, so a fixed rate reads "30" and not "30–30".
    return s.low == s.high ? s.low : s.low + kTo + s.high;
}

// A sample or pixel format; a long list (a sound server offers every one it converts to)
// shows its first, preferred entry and how many there are.
QString formatNames(const GValue* v)
{
    if (!v)
        return {};
    if (G_VALUE_HOLDS_STRING(v))
        return QString::fromUtf8(g_value_get_string(v));
    if (!GST_VALUE_HOLDS_LIST(v))
        return {};
    // List items that are not strings are dropped before counting.
    QStringList names;
    for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
        const GValue* item = gst_value_list_get_value(v, i);
        if (G_VALUE_HOLDS_STRING(item))
            names << QString::fromUtf8(g_value_get_string(item));
    }
    // Up to three names are joined with '/', as in "YUY2/NV12/I420"; a longer list shows its first
    // name and the count.
    if (names.size() <= 3)
        return names.join(QLatin1Char('/'));
    return QStringLiteral("%1 等 %2 种").arg(names.first()).arg(names.size());
}

QString sizeText(const GstStructure* s)
{
    const Span w = intSpan(gst_structure_get_value(s, "width"));
    const Span h = intSpan(gst_structure_get_value(s, "height"));
    if (!w.valid || !h.valid)
        return {};
    // Two lists of the same length name sizes pairwise only when each is a single value;
    // otherwise the smallest and the largest size are what can be asked for.
    if (w.low == w.high && h.low == h.high)
        return w.low + kTimes + h.low;
    return w.low + kTimes + h.low + kTo + w.high + kTimes + h.high;
}

} // namespace

namespace media
{

QString formatText(const GstStructure* format)
{
    // A null structure gives empty text.
    if (!format)
        return {};
    const char* type = gst_structure_get_name(format);
    QStringList parts;
    // The suffix test takes both audio/x-raw and video/x-raw as raw.
    const bool raw = g_str_has_suffix(type, "/x-raw");
    if (raw) {
        const QString names = formatNames(gst_structure_get_value(format, "format"));
        // A raw format with no readable format field falls back to "PCM" for audio and "RAW"
        // otherwise.
        parts << (names.isEmpty() ? (g_str_has_prefix(type, "audio/") ? QStringLiteral("PCM")
                                                                      : QStringLiteral("RAW"))
                                  : names);
    } else {
        parts << codecName(type);
    }
    // Any type that is not audio is described as a picture, by size and frame rate.
    if (g_str_has_prefix(type, "audio/")) {
        const Span rate = intSpan(gst_structure_get_value(format, "rate"));
        if (rate.valid)
            parts << spanText(rate) + QStringLiteral(" Hz");
        const Span channels = intSpan(gst_structure_get_value(format, "channels"));
        if (channels.valid)
            parts << spanText(channels) + QStringLiteral(" 声道");
    } else {
        const QString size = sizeText(format);
        if (!size.isEmpty())
            parts << size;
        const GValue* rate = gst_structure_get_value(format, "framerate");
        const Span fps = fractionSpan(rate);
        if (fps.valid)
            parts << (fps.high == QLatin1String("0") ? QStringLiteral("可变帧率")
                                                     : spanText(fps) + QStringLiteral(" fps"));
    }
    // A field that could not be read just leaves its part out.
    return parts.join(QLatin1Char(' '));
}

} // namespace media
