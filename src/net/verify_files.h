#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/record_fields.h"
#include "core/runtime.h"

namespace pellix::net {

// One proven file: its absolute path, its length and its SHA-256 as hexadecimal text.
struct Receipt {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;

    bool operator==(const Receipt&) const = default;
};

}  // namespace pellix::net

namespace pellix::core {

template <>
struct RecordFields<net::Receipt> {
    using Receipt = net::Receipt;
    static constexpr std::string_view name = "struct Receipt";
    static constexpr auto fields = std::tuple{
        field("path", &Receipt::path, Missing::refused),
        field("size", &Receipt::size, Missing::refused),
        field("sha256", &Receipt::sha256, Missing::refused),
    };
};

}  // namespace pellix::core

namespace pellix::net {

inline constexpr std::size_t kMaxReceipts = 200'000;

// True only when every receipt names a regular file (not a link) inside one of `roots` with the
// recorded length and SHA-256 (compared ignoring ASCII case). A mismatch is an answer, not an error:
// an empty list, more than 200,000 receipts, no roots, a path outside every root, a malformed digest
// and a missing, linked, shorter or different file all answer false, and the first such answer ends
// the check. Errors are left for what makes the question unanswerable: unreadable metadata of an
// opened file, a failed read and a cancel while hashing. Blocking; run it on the blocking pool.
core::Result<bool> verify_file_list(const std::vector<Receipt>& receipts,
                                    const std::vector<std::filesystem::path>& roots,
                                    const core::CancelFlag& cancel);

}  // namespace pellix::net
