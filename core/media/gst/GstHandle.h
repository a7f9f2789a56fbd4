#pragma once
// Media-private: included by media/*.cpp only, never by a header that app/ or panels/ see.

#include <gst/gst.h>

#include <type_traits>
#include <utility>

// How each kind of GStreamer/GLib pointer is released and referenced.
template <typename T> struct GstRefTraits {
    static constexpr bool isObject = true;
    static void unref(T* p) { gst_object_unref(p); }
    static T* ref(T* p) { return static_cast<T*>(gst_object_ref(p)); }
};
template <> struct GstRefTraits<GstCaps> {
    static constexpr bool isObject = false;
    static void unref(GstCaps* p) { gst_caps_unref(p); }
    static GstCaps* ref(GstCaps* p) { return gst_caps_ref(p); }
};
template <> struct GstRefTraits<GstSample> {
    static constexpr bool isObject = false;
    static void unref(GstSample* p) { gst_sample_unref(p); }
    static GstSample* ref(GstSample* p) { return gst_sample_ref(p); }
};
template <> struct GstRefTraits<GstMessage> {
    static constexpr bool isObject = false;
    static void unref(GstMessage* p) { gst_message_unref(p); }
    static GstMessage* ref(GstMessage* p) { return gst_message_ref(p); }
};
template <> struct GstRefTraits<GstEvent> {
    static constexpr bool isObject = false;
    static void unref(GstEvent* p) { gst_event_unref(p); }
    static GstEvent* ref(GstEvent* p) { return gst_event_ref(p); }
};
template <> struct GstRefTraits<GstBuffer> {
    static constexpr bool isObject = false;
    static void unref(GstBuffer* p) { gst_buffer_unref(p); }
    static GstBuffer* ref(GstBuffer* p) { return gst_buffer_ref(p); }
};
template <> struct GstRefTraits<GstStructure> {
    static constexpr bool isObject = false;
    static void unref(GstStructure* p) { gst_structure_free(p); }
    static GstStructure* ref(GstStructure* p) { return gst_structure_copy(p); }
};
template <> struct GstRefTraits<GError> {
    static constexpr bool isObject = false;
    static void unref(GError* p) { g_error_free(p); }
    static GError* ref(GError* p) { return g_error_copy(p); }
};
template <> struct GstRefTraits<gchar> {
    static constexpr bool isObject = false;
    static void unref(gchar* p) { g_free(p); }
    static gchar* ref(gchar* p) { return g_strdup(p); }
};
// Owns one reference. Whether a reference is taken or an owned one is adopted is said at
// every construction: GstHandle<T>::adopt(p) for pointers we received ownership of
// ("transfer full"), GstHandle<T>::ref(p) for borrowed ones ("transfer none"). A floating
// GstObject is sunk on adopt so that the handle holds a real reference.
template <typename T> class GstHandle
{
public:
    GstHandle() = default;
    static GstHandle adopt(T* p)
    {
        GstHandle h;
        if constexpr (GstRefTraits<T>::isObject) {
            if (p && g_object_is_floating(p))
                gst_object_ref_sink(p); // takes over the floating reference, adds none
        }
        h.m_p = p;
        return h;
    }
    static GstHandle ref(T* p)
    {
        GstHandle h;
        h.m_p = p ? GstRefTraits<T>::ref(p) : nullptr;
        return h;
    }
    GstHandle(const GstHandle& o) : m_p(o.m_p ? GstRefTraits<T>::ref(o.m_p) : nullptr) {}
    GstHandle(GstHandle&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    GstHandle& operator=(GstHandle o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~GstHandle() { reset(); }

    void reset()
    {
        if (m_p)
            GstRefTraits<T>::unref(std::exchange(m_p, nullptr));
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Hands the reference over to a "transfer full" parameter.
    T* release() { return std::exchange(m_p, nullptr); }

private:
    T* m_p = nullptr;
};

using ElementHandle = GstHandle<GstElement>;
using PadHandle = GstHandle<GstPad>;
using CapsHandle = GstHandle<GstCaps>;
using SampleHandle = GstHandle<GstSample>;
using DeviceRef = GstHandle<GstDevice>;
