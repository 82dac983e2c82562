/*
 * Turns the launch record of an instance into JSON and back, makes the receipts it holds, and
 * decides whether a stored record can be used again. Reading runs from deserialize_prepared
 * through read_prepared to the small decode functions, and the first error ends it; writing
 * follows the field table instead. Receipts are made in receipt_of, which the single-file and the
 * list functions share, while the task functions move the work to the blocking pool.
 * stored_receipt_reusable ties the parts together: it has the receipts verified, then checks that
 * they speak for the class path and that the natives folder is in place.
 */
#include "game/prepared.h"

#include <set>
#include <system_error>

#include <fmt/format.h>

#include "core/files.h"
#include "core/hash.h"
#include "core/paths.h"
#include "game/path_text.h"
#include "platform/fs.h"

namespace pellix::game {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kPreparedName = core::RecordFields<Prepared>::name;

// The shape is checked first, so that elements 0 and 1 exist when they are decoded. `["a.jar",
// 10]` passes; `["a.jar"]` and `[5, 10]` both get the tuple error, while a bad second value is
// reported by its own decoding.
core::Result<void> decode_path_size(const core::JsonNode& node, PathSize& out) {
    const json& value = node.value();
    if (!value.is_array() || value.size() != 2 || !value[0].is_string())
        return std::unexpected(node.type_error("a tuple of size 2"));
    PELLIX_TRY(core::decode_json(node.element(0), out.first));
    PELLIX_TRY(core::decode_json(node.element(1), out.second));
    return {};
}

// A short array is refused here with its length: `["a", 1]` gives "invalid length 2" with 3
// elements expected. Objects and arrays of full length or more go on to read_record.
core::Result<void> decode_receipt(const core::JsonNode& node, Receipt& out) {
    constexpr std::string_view name = core::RecordFields<Receipt>::name;
    if (node.value().is_array() && node.value().size() < core::field_count<Receipt>)
        return std::unexpected(
            node.error(fmt::format("invalid length {}, expected {} with {} elements", node.value().size(),
                                   name, core::field_count<Receipt>)));
    return core::read_record(node, out);
}

// Wraps the receipt list so that the record reader hands the whole array to deserialize_receipt.
struct ReceiptList {
    std::vector<Receipt> items;
};

core::Result<void> decode_receipts(const core::JsonNode& node, ReceiptList& out) {
    out.items = PELLIX_TRY(deserialize_receipt(node));
    return {};
}

core::Result<void> read_integrity(core::RecordReader& record, Prepared& prepared) {
    // The list starts empty, so a record without `integrity` ends up with no receipts.
    ReceiptList list;
    PELLIX_TRY(record.read("integrity", list, decode_receipts));
    prepared.integrity = std::move(list.items);
    return {};
}

// The member form (any order) or the positional form (values in declared order). Only `files` and
// `integrity` may be left out at the end of the positional form (`platform` too, but then every
// later value is missing as well); the member form may also leave out `platform` and `logging`.
core::Result<Prepared> read_prepared(const core::JsonNode& node) {
    const bool positional = node.value().is_array();
    // The eighth value is `logging`. Seven values are therefore refused, while eight pass and
    // leave `files` and `integrity` empty.
    if (positional && node.value().size() < 8)
        return std::unexpected(node.error(fmt::format("invalid length {}, expected {} with 10 elements",
                                                      node.value().size(), kPreparedName)));
    Prepared prepared;
    auto record = PELLIX_TRY(node.record(kPreparedName));
    // The required members are named in declared order when missing, whatever order they come in.
    if (!positional)
        for (std::string_view key :
             {"metadata", "classpath", "natives", "assets", "asset_index", "java_major"})
            if (!record.has(key)) return std::unexpected(node.error(fmt::format("missing field `{}`", key)));
    // The members are read in declared order, and each PELLIX_TRY returns at once, so of several
    // bad values the first in that order is the one reported.
    PELLIX_TRY(record.read("platform", prepared.platform));
    PELLIX_TRY(record.require("metadata", prepared.metadata));
    PELLIX_TRY(record.require("classpath", prepared.classpath));
    PELLIX_TRY(record.require("natives", prepared.natives));
    PELLIX_TRY(record.require("assets", prepared.assets));
    PELLIX_TRY(record.require("asset_index", prepared.asset_index));
    PELLIX_TRY(record.require("java_major", prepared.java_major));
    PELLIX_TRY(record.read("logging", prepared.logging));
    PELLIX_TRY(record.read("files", prepared.files, decode_path_size));
    PELLIX_TRY(read_integrity(record, prepared));
    PELLIX_TRY(record.finish());
    return prepared;
}

// Where `path` goes on past `folder`, compared component by component; none when `folder` does not
// lead it.
std::optional<std::filesystem::path::iterator> past_folder(const std::filesystem::path& path,
                                                           const std::filesystem::path& folder) {
    // Whole components are compared, so `/a/bc` does not count as lying in `/a/b`, which a plain
    // text prefix test would accept. The returned iterator points into `path`, which must outlive
    // it. When both paths are equal it is the end iterator, which is still a value.
    auto inner = path.begin();
    for (const auto& component : folder) {
        if (component.empty()) continue;  // a trailing separator
        if (inner == path.end() || *inner != component) return std::nullopt;
        ++inner;
    }
    return inner;
}

// The folder itself counts as inside, since past_folder then returns its end iterator and not
// nullopt.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    return past_folder(path, folder).has_value();
}

// `text` with its leading `from` replaced by `to`; unchanged when `from` does not lead it.
std::string relocated(const std::string& text, const std::filesystem::path& from,
                      const std::filesystem::path& to) {
    // An empty folder has no components to compare and would lead every path, so without this test
    // all of them would be moved.
    if (from.empty()) return text;
    const std::filesystem::path path(text);
    const auto rest = past_folder(path, from);
    // The original text is returned here, not a path printed again, so paths from elsewhere keep
    // their exact spelling.
    if (!rest) return text;
    // With `from` = `/old` and `to` = `/new`, the text `/old/natives/x` has `natives` and `x` left
    // over and becomes `/new/natives/x`. The empty last component of `/old/natives/` is skipped,
    // since appending it would put a separator at the end.
    std::filesystem::path moved = to;
    for (auto inner = *rest; inner != path.end(); ++inner)
        if (!inner->empty()) moved /= *inner;
    return path_text(moved);
}

}  // namespace

core::Result<std::string> print_prepared(const Prepared& prepared) {
    // ordered_json keeps the members in the order of the field table. `metadata` is a plain json
    // value, which sorts its keys, hence its different order.
    return core::to_pretty_json(core::fields_to_json<ordered_json>(prepared));
}

core::Result<void> write_prepared(const std::filesystem::path& path, const Prepared& prepared) {
    // The text is complete before the file is touched, so a record that cannot be printed leaves
    // the stored one as it was.
    const std::string text = PELLIX_TRY(print_prepared(prepared));
    return core::from_io(core::write_file_atomic(path, text));
}

core::Result<Prepared> deserialize_prepared(std::string_view bytes) {
    core::JsonParseOptions options;
    // A repeated member of the record or of a receipt is refused when it is read as a record;
    // inside `metadata`, a generic document, the later value is kept.
    options.duplicates = core::DuplicateKeys::keep_last;
    const core::JsonDocument document = PELLIX_TRY(core::parse_json_strict(bytes, options));
    const core::JsonNode root = document.root();
    return read_prepared(root);
}

ordered_json receipts_to_json(const std::vector<Receipt>& receipts) {
    return core::field_to_json<ordered_json>(receipts);
}

// Used for the `integrity` member as well as for lists that stand alone. An empty array gives an
// empty list; one bad element fails the whole call, and the receipts read before it are dropped.
core::Result<std::vector<Receipt>> deserialize_receipt(const core::JsonNode& node) {
    if (!node.value().is_array()) return std::unexpected(node.type_error("a sequence"));
    std::vector<Receipt> receipts;
    receipts.reserve(node.value().size());
    for (std::size_t i = 0; i < node.value().size(); ++i) {
        Receipt receipt;
        PELLIX_TRY(decode_receipt(node.element(i), receipt));
        receipts.push_back(std::move(receipt));
    }
    return receipts;
}

namespace {

// The receipt of the file at `path`, hashed unless its digest is already known; a file whose
// digest is known is measured without being opened.
core::Result<Receipt> receipt_of(const std::filesystem::path& path, const std::string* known,
                                 const core::CancelFlag* cancel, core::FolderCache& folders) {
    if (known != nullptr) {
        // The size is still taken from the disk and a failure to reach the file still ends the
        // call; only the digest is taken over as given.
        const platform::FileInfo info = PELLIX_TRY(folders.regular_file_info(path));
        return Receipt{path_text(path), info.size, *known};
    }
    // Size and digest both come from this one open file, so they belong together even if another
    // file takes its place at `path` meanwhile.
    const platform::UniqueFd file = PELLIX_TRY(folders.open_regular_file(path));
    const platform::FileInfo info = PELLIX_TRY(platform::stat_file(file));
    std::string digest = PELLIX_TRY(core::hash_file(file.get(), "sha256", cancel));
    return Receipt{path_text(path), info.size, std::move(digest)};
}

}  // namespace

core::Result<Receipt> hash_file_sha256(const std::filesystem::path& path, const core::CancelFlag* cancel) {
    core::FolderCache folders;
    return receipt_of(path, nullptr, cancel, folders);
}

std::future<core::Result<std::string>> hash_receipt_file_task(core::Runtime& runtime,
                                                              std::filesystem::path path,
                                                              core::CancelFlag cancel) {
    // The task may run after this function has returned, so it owns its path and cancel flag. It
    // yields the bare digest, not a receipt.
    return runtime.blocking.spawn([path = std::move(path), cancel = std::move(cancel)] {
        return core::hash_file_safe(path, "sha256", &cancel);
    });
}

core::Result<std::vector<Receipt>> hash_receipt_list(const std::vector<std::filesystem::path>& paths,
                                                     const core::CancelFlag* cancel,
                                                     const KnownSha256& known) {
    std::vector<Receipt> receipts;
    receipts.reserve(paths.size());
    // One folder cache serves the whole list, whereas hash_file_sha256 starts a new one for each
    // call.
    core::FolderCache folders;
    for (const auto& path : paths) {
        // Files with a known digest do not reach hash_file, the only other place here that is
        // given the flag, so a cancel has to be noticed between files too. A null flag means the
        // list cannot be cancelled.
        if (cancel != nullptr) PELLIX_TRY(cancel->check());
        // The lookup is by exact native text; another spelling of the same path is not found, and
        // the file is then hashed.
        const auto found = known.find(path.native());
        receipts.push_back(
            PELLIX_TRY(receipt_of(path, found == known.end() ? nullptr : &found->second, cancel, folders)));
    }
    return receipts;
}

std::future<core::Result<std::vector<Receipt>>> hash_receipt_list_task(
    core::Runtime& runtime, std::vector<std::filesystem::path> paths, core::CancelFlag cancel,
    KnownSha256 known) {
    // The closure owns the lists and the flag, so the references and the pointer handed to
    // hash_receipt_list stay valid for the whole run.
    return runtime.blocking.spawn(
        [paths = std::move(paths), cancel = std::move(cancel), known = std::move(known)] {
            return hash_receipt_list(paths, &cancel, known);
        });
}

// `paths` is taken by value, so a caller can move a list in and get it back extended. Targets that
// occur twice are kept twice.
std::vector<std::filesystem::path> collect_artifact_paths(const std::vector<DownloadArtifact>& artifacts,
                                                          std::vector<std::filesystem::path> paths) {
    paths.reserve(paths.size() + artifacts.size());
    for (const auto& artifact : artifacts)
        paths.push_back(artifact.target);
    return paths;
}

std::vector<std::filesystem::path> collect_unchecked_paths(const std::vector<DownloadArtifact>& artifacts) {
    std::vector<std::filesystem::path> paths;
    for (const auto& artifact : artifacts)
        if (!artifact.checksum) paths.push_back(artifact.target);
    return paths;
}

core::Result<void> list_files_recursive(const std::filesystem::path& folder,
                                        std::vector<std::filesystem::path>& paths) {
    std::error_code ec;
    // If the folder cannot be opened, `ec` is set, the loop body is skipped and the error is
    // returned at the end. The same `ec` carries a failed step of the iterator, which a
    // range-based loop would throw instead.
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // symlink_status looks at the link itself. A link to a folder is thus listed like a file,
        // and a link that points back up the tree cannot make the recursion endless.
        const auto status = it->symlink_status(ec);
        if (ec) break;
        if (std::filesystem::is_directory(status)) {
            // After a failure below, `paths` keeps what was appended so far; a caller should use
            // it only when the call succeeds.
            PELLIX_TRY(list_files_recursive(it->path(), paths));
        } else {
            paths.push_back(it->path());
        }
    }
    if (ec) return std::unexpected(core::io_error_to_backend(platform::IoError::from_errno(ec.value())));
    return {};
}

bool receipts_cover_classpath(const Prepared& prepared) {
    // The set holds views into the receipts of `prepared`, which outlives it. Receipts beyond the
    // class path do no harm, and an empty class path is covered.
    std::set<std::string_view> recorded;
    for (const Receipt& receipt : prepared.integrity)
        recorded.insert(receipt.path);
    for (const std::string& entry : prepared.classpath)
        if (!recorded.contains(entry)) return false;
    return true;
}

Prepared relocate_prepared(Prepared prepared, const std::filesystem::path& recorded_folder,
                           const std::filesystem::path& folder) {
    // Class path and receipts go through the same function, so texts that were equal before are
    // equal afterwards, and a record that passed receipts_cover_classpath still passes it after
    // the move.
    auto move = [&](std::string& text) { text = relocated(text, recorded_folder, folder); };
    move(prepared.natives);
    move(prepared.assets);
    for (std::string& entry : prepared.classpath)
        move(entry);
    for (PathSize& file : prepared.files)
        move(file.first);
    for (Receipt& receipt : prepared.integrity)
        move(receipt.path);
    return prepared;
}

core::Result<bool> stored_receipt_reusable(const Prepared& prepared,
                                           const std::filesystem::path& cache_folder,
                                           const std::filesystem::path& instance_folder,
                                           const platform::OsFacts& facts, const core::CancelFlag& cancel,
                                           const FileListVerifier& verify) {
    // Verification comes first, so its errors reach the caller even for a record that a later test
    // would turn down. A mismatch is no error, only a `false`.
    const bool verified = PELLIX_TRY(verify(prepared.integrity, {cache_folder, instance_folder}, cancel));
    // The verifier sees only the receipts. A class path entry without one would go unchecked,
    // which is why coverage is required as well.
    if (!verified || prepared.platform != facts.name || !receipts_cover_classpath(prepared)) return false;
    const std::filesystem::path natives(prepared.natives);
    if (!natives.is_absolute() || !lies_inside(natives, instance_folder)) return false;
    // Opening is only a test and the handle is dropped at once. A failure to open makes the record
    // not reusable and is not passed on as an error.
    return core::open_dir_no_follow(natives, false).has_value();
}

}  // namespace pellix::game
