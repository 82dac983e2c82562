#pragma once

#include <cerrno>
#include <expected>
#include <string>

namespace pellix::platform {

// The kinds of I/O failure the backend tells apart. Everything the OS reports maps onto one of them;
// `permission` covers both EACCES and EPERM.
enum class IoKind {
    permission_denied,
    not_found,
    already_exists,
    invalid_data,
    write_zero,
    interrupted,
    other
};

// One failed I/O operation: its kind, the OS error number when the OS raised it (0 when the
// operation raised it with its own text), and the text shown to the user.
struct IoError {
    IoKind kind = IoKind::other;
    int os_error = 0;
    std::string text;

    // An error the operating system reported through errno.
    static IoError from_errno(int err);
    // An error an operation raises itself, with its own text.
    static IoError custom(IoKind kind, std::string text);
    // The refusal of every confined file operation.
    static IoError unsafe_path();
};

template <class T>
using IoResult = std::expected<T, IoError>;

inline constexpr const char* kUnsafePathText = "Unsafe filesystem path or link";

IoKind io_kind_from_errno(int err);

}  // namespace pellix::platform
