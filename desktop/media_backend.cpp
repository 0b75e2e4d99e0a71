#include "desktop/media_backend.h"

#include <QByteArray>
#include <QtGlobal>

#include <gst/gst.h>

#include <cstddef>
#include <cstdio>

namespace Tavrin {

namespace {

// The elements the toolkit's player links for every video, audio and video output:
// when one is missing, creating a player crashes inside the toolkit. GStreamer's own
// core has the first two, its base plugins the others.
constexpr const char* core_elements[] = {"queue", "input-selector"};
constexpr const char* base_elements[] = {
    "uridecodebin", "videoconvert", "videoscale", "audioconvert", "audioresample", "volume",
};

bool uses_gstreamer() {
    const QByteArray backend = qgetenv("QT_MEDIA_BACKEND");
    return backend.isEmpty() || backend == "gstreamer";
}

// The names of `elements` that GStreamer does not know, joined with ", ".
template <std::size_t N> std::string missing_of(const char* const (&elements)[N]) {
    std::string missing;
    for (const char* name : elements) {
        if (GstElementFactory* factory = gst_element_factory_find(name)) {
            gst_object_unref(factory);
            continue;
        }
        missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    return missing;
}

}  // namespace

MediaBackendStatus check_media_backend() {
    if (!uses_gstreamer())
        return {};
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        std::string reason = "GStreamer does not start: ";
        reason += error && error->message ? error->message : "no reason given";
        g_clear_error(&error);
        return {false, reason};
    }
    const std::string core = missing_of(core_elements);
    const std::string base = missing_of(base_elements);
    if (core.empty() && base.empty())
        return {};
    if (!core.empty())
        return {false, "GStreamer finds no plugins (it lacks " + core +
                           (base.empty() ? "" : ", " + base) + ")"};
    return {false, "GStreamer lacks " + base + " (package gstreamer1.0-plugins-base)"};
}

const MediaBackendStatus& media_backend_status() {
    static const MediaBackendStatus status = [] {
        MediaBackendStatus checked = check_media_backend();
        if (!checked.available)
            std::fprintf(stderr, "Tavrin: video unavailable: %s\n", checked.reason.c_str());
        return checked;
    }();
    return status;
}

}  // namespace Tavrin
