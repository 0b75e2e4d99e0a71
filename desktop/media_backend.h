#pragma once

#include <string>

namespace Tavrin {

// Whether the toolkit's media back end can make a player on this machine, and why not.
struct MediaBackendStatus {
    bool available = true;
    std::string reason;  // empty when available
};

// Looks for what the toolkit's player needs without creating any media object.
// With the GStreamer back end (the toolkit's default here) that is a set of elements
// of its base plugins, which a machine may lack; other back ends are not checked.
MediaBackendStatus check_media_backend();

// check_media_backend, done once per process; the first call writes one line to
// standard error when video is unavailable. Safe from any thread.
const MediaBackendStatus& media_backend_status();

}  // namespace Tavrin
