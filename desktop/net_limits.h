#pragma once

// Every limit on what the program takes from the network, in one place. The
// service installers and the image widget take a TransferLimits, so tests can
// pass small ones; these are the defaults the program runs with.

#include <cstdint>

namespace Tavrin {

// Past any of these a transfer is aborted and completes with status 0 and an
// error text that says which limit was hit.
struct TransferLimits {
    std::int64_t max_response_bytes = 0;  // body bytes received
    std::int32_t idle_timeout_ms = 0;     // no byte moved in either direction for this long
    std::int32_t deadline_ms = 0;         // the whole request, redirects included
    std::int32_t max_redirects = 0;       // followed before giving up
};

namespace net_limits {

inline constexpr std::int64_t mebibyte = 1024 * 1024;

// HTTP service slot: API answers and update manifests are small; 32 MiB leaves room for a file download.
inline constexpr TransferLimits http{32 * mebibyte, 30000, 120000, 10};

// Upload slot: the file goes out in full, only the server's reply is capped; a large file may
// take minutes on a slow line, hence the longer deadline.
inline constexpr TransferLimits upload{32 * mebibyte, 30000, 600000, 10};

// Network images: a picture in a list is rarely above a few MiB.
inline constexpr TransferLimits image{8 * mebibyte, 30000, 60000, 10};

// Process-wide cache of downloaded images, counted in decoded bytes (width x height x 4);
// the least recently used images go first.
inline constexpr std::int64_t image_cache_bytes = 64 * mebibyte;

}  // namespace net_limits

}  // namespace Tavrin
