/*
 * Turns errno values and the backend's own refusals into IoError values, so that callers can
 * branch on a kind and still show a text.
 */
#include "platform/io_error.h"

#include <cstring>

#include <fmt/format.h>

namespace pellix::platform {

IoKind io_kind_from_errno(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return IoKind::permission_denied;
        case ENOENT:
            return IoKind::not_found;
        case EEXIST:
            return IoKind::already_exists;
        case EINTR:
            return IoKind::interrupted;
        default:
            return IoKind::other;
    }
}

IoError IoError::from_errno(int err) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    // The number stays in the text, so errors that share a kind can be told apart: ENOENT, which
    // is 2 on Linux, gives not_found and a text ending in "(os error 2)".
    return IoError{io_kind_from_errno(err), err, fmt::format("{} (os error {})", text, err)};
}

IoError IoError::custom(IoKind kind, std::string text) {
    return IoError{kind, 0, std::move(text)};
}

IoError IoError::unsafe_path() {
    return custom(IoKind::permission_denied, kUnsafePathText);
}

}  // namespace pellix::platform
