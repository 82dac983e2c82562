#include "net/verify_files.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/ascii.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "platform/fs.h"

namespace pellix::net {

namespace {

// The components of a path, without the empty one a trailing separator leaves.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> out;
    for (const auto& part : path)
        if (!part.empty()) out.push_back(part);
    return out;
}

// The part of `path` below `root`, with "/" separators, when `root` leads it component by
// component; none otherwise.
std::optional<std::string> remainder_below(const std::filesystem::path& path,
                                           const std::filesystem::path& root) {
    const auto path_parts = components(path);
    const auto root_parts = components(root);
    if (root_parts.empty() || root_parts.size() > path_parts.size()) return std::nullopt;
    if (!std::equal(root_parts.begin(), root_parts.end(), path_parts.begin())) return std::nullopt;
    std::string text;
    for (std::size_t i = root_parts.size(); i < path_parts.size(); ++i) {
        if (!text.empty()) text += '/';
        text += core::utf8_lossy(path_parts[i].string());
    }
    std::ranges::replace(text, '\\', '/');
    return text;
}

// A root that holds the path with a safe remainder, in the order the roots are given. Only the text
// is judged here: a link anywhere on the way makes the opening below refuse the file, which is the
// same answer.
bool inside_some_root(const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots) {
    return std::ranges::any_of(roots, [&](const std::filesystem::path& root) {
        const auto remainder = remainder_below(path, root);
        return remainder && core::is_safe_relative_text(*remainder);
    });
}

}  // namespace

core::Result<bool> verify_file_list(const std::vector<Receipt>& receipts,
                                    const std::vector<std::filesystem::path>& roots,
                                    const core::CancelFlag& cancel) {
    if (receipts.empty() || receipts.size() > kMaxReceipts || roots.empty()) return false;

    // The receipts of one set mostly share a few hundred folders.
    core::FolderCache folders;
    for (const Receipt& receipt : receipts) {
        const std::filesystem::path path(receipt.path);
        if (!inside_some_root(path, roots)) return false;
        if (!core::parse_checksum(receipt.sha256, "sha256")) return false;

        auto file = folders.open_regular_file(path);
        if (!file) return false;

        const auto info = PELLIX_TRY(platform::stat_file(*file));
        if (info.size != receipt.size) return false;
        const std::string digest = PELLIX_TRY(core::hash_file(file->get(), "sha256", &cancel));
        if (!core::equal_ignoring_ascii_case(digest, receipt.sha256)) return false;
    }
    return true;
}

}  // namespace pellix::net
