/*
 * Writes the record of an installed loader and decides whether that installation still holds.
 * reusable_loader_profile goes from cheap tests to costly ones: file kind, parsing, match with the
 * instance, receipt paths, and last the verification of the files on the blocking pool. A failed
 * test gives an empty optional, which the caller takes as a reason to install again, while a read,
 * parse or verifier error is passed on. installed_loader_record builds the record that a later run
 * compares.
 */
#include "game/loaders/loader_record.h"

#include <exception>
#include <utility>

#include "core/files.h"
#include "core/json_members.h"
#include "core/paths.h"
#include "platform/fs.h"

namespace pellix::game::loaders {

namespace {

using core::json_text_member;
using nlohmann::json;

// True when `path` names something strictly below `root`, written without "." or ".." parts.
bool lies_below(const std::filesystem::path& path, const std::filesystem::path& root) {
    // The comparison is on the text of the components and does not touch the disk. With root
    // `/d/libraries`, `/d/libraries/a.jar` passes, while `/d/libraries2/a.jar` fails at the second
    // name and `/d/libraries` itself has nothing left after the root.
    if (!path.is_absolute()) return false;
    auto inner = path.begin();
    for (const auto& component : root) {
        // A root written with a trailing slash ends in an empty component, which would match no
        // real name in `path`.
        if (component.empty()) continue;
        if (inner == path.end() || *inner != component) return false;
        ++inner;
    }
    if (inner == path.end()) return false;
    for (; inner != path.end(); ++inner)
        if (*inner == "." || *inner == "..") return false;
    return true;
}

core::Result<bool> names_regular_file(const std::filesystem::path& path) {
    // A missing folder on the way counts as no record, as does a link or a folder in the file's
    // place. Other failures are passed on as errors.
    auto checked = core::check_safe_path(path, false);
    if (!checked) {
        if (checked.error().kind == platform::IoKind::not_found) return false;
        return std::unexpected(core::io_error_to_backend(checked.error()));
    }
    const auto kind = PELLIX_TRY(platform::entry_kind_at(checked->folder, checked->name));
    return kind == platform::EntryKind::regular;
}

core::Result<bool> verify_on_blocking_pool(core::Runtime& runtime, std::vector<Receipt> receipts,
                                           const std::filesystem::path& library_root,
                                           const core::CancelFlag& cancel, const FileListVerifier& verify) {
    // `verify` is captured by reference, which holds because get() below waits for the job before
    // this function returns.
    auto job = runtime.blocking.spawn(
        [&verify, receipts = std::move(receipts), roots = std::vector<std::filesystem::path>{library_root},
         cancel]() mutable { return verify(std::move(receipts), std::move(roots), cancel); });
    // get() rethrows what the job threw, and this turns it into an error result.
    try {
        return job.get();
    } catch (const std::exception& failure) {
        return std::unexpected(core::BackendError(core::codes::kVerification, failure.what()));
    } catch (...) {
        return std::unexpected(core::BackendError(core::codes::kVerification, "Verification task failed"));
    }
}

}  // namespace

json loader_record_to_json(const LoaderRecord& record) {
    // The members come from the RecordFields table in the header, so a new field of LoaderRecord
    // has to be added there as well.
    return core::fields_to_json<json>(record);
}

core::Result<void> write_loader_record(const std::filesystem::path& path, const LoaderRecord& record) {
    return core::write_json_pretty(path, loader_record_to_json(record));
}

std::optional<std::vector<Receipt>> deserialize_receipts(const core::JsonNode& files) {
    auto receipts = deserialize_receipt(files);
    if (!receipts) return std::nullopt;
    return std::move(*receipts);
}

bool loader_record_matches(const json& record, const core::Instance& instance) {
    const std::string* loader = json_text_member(record, "loader");
    const std::string* minecraft = json_text_member(record, "minecraft");
    if (!loader || *loader != instance.loader || !minecraft || *minecraft != instance.minecraft) return false;
    const std::string* version = json_text_member(record, "loader_version");
    // With version "47.2.0" in the record, an instance without a version does not match. A null in
    // the record matches only such an instance.
    if (version) return instance.loader_version && *version == *instance.loader_version;
    return !instance.loader_version;
}

core::Result<std::optional<json>> reusable_loader_profile(core::Runtime& runtime,
                                                          const std::filesystem::path& record_path,
                                                          const core::Instance& instance,
                                                          const std::filesystem::path& library_root,
                                                          const core::CancelFlag& cancel,
                                                          const FileListVerifier& verify) {
    if (!PELLIX_TRY(names_regular_file(record_path))) return std::nullopt;
    const std::string bytes = PELLIX_TRY(core::read_json_limited(record_path));
    core::JsonParseOptions options;
    // The profile is a generic document (a repeated key keeps its later value); a receipt read as a
    // record still refuses a repeated member.
    options.duplicates = core::DuplicateKeys::keep_last;
    const core::JsonDocument document = PELLIX_TRY(core::parse_json_strict(bytes, options));
    const json& record = document.value();
    if (!loader_record_matches(record, instance)) return std::nullopt;

    const auto files = record.find("files");
    if (files == record.end()) return std::nullopt;
    // Receipts are read from the parsed document's node and not from `record`, where repeated keys
    // have already been reduced to the later value.
    std::optional<std::vector<Receipt>> receipts = deserialize_receipts(document.root().member("files"));
    // An empty list would leave the verifier nothing to check, so it does not count as an
    // installation.
    if (!receipts || receipts->empty()) return std::nullopt;
    // One path outside the library root rejects the whole record, before the verifier sees a path
    // from it.
    for (const Receipt& receipt : *receipts)
        if (!lies_below(std::filesystem::path(receipt.path), library_root)) return std::nullopt;

    if (!PELLIX_TRY(verify_on_blocking_pool(runtime, std::move(*receipts), library_root, cancel, verify)))
        return std::nullopt;
    const auto profile = record.find("profile");
    // A record without a profile gives a filled optional holding JSON null, which differs from the
    // empty optional that means no reuse.
    return profile == record.end() ? json(nullptr) : *profile;
}

LoaderRecord installed_loader_record(const core::Instance& instance, std::vector<Receipt> files,
                                     nlohmann::json profile) {
    // Loader, game version and loader version are copied from the instance, the same three values
    // loader_record_matches compares.
    return {.files = std::move(files),
            .loader = instance.loader,
            .minecraft = instance.minecraft,
            .loader_version = instance.loader_version,
            .profile = std::move(profile)};
}

}  // namespace pellix::game::loaders
