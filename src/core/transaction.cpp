/*
 * Rebuilds an instance folder on a staging copy and puts that copy in place of the live folder by
 * renames. Begin makes a journal folder and points the id at a staging path inside it; the stage
 * step fills that path on the blocking pool; commit rewrites paths, flushes, swaps and saves;
 * release drops the id's entry and deletes the journal. The steps share the transaction's paths,
 * the backend's instance_dirs map and keep_journal_, which commit sets when the journal still
 * holds something recovery needs and which release obeys.
 */
#include "core/transaction.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/backend.h"
#include "core/files.h"
#include "core/instance_registry.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/replace_all.h"
#include "core/store.h"
#include "core/tasks.h"
#include "core/transaction_testing.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "platform/durability.h"
#include "platform/fs.h"

namespace pellix::core {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::IoError;
using platform::IoResult;
using platform::UniqueFd;

namespace {

// The hook is taken into a local first, so the test and the call use the same one.
void reached(transaction_testing::CommitStep step) {
    if (const auto hook = transaction_testing::commit_step_hook.get()) hook(step);
}

// 131,072 bytes is the upper limit of one read, and so the most a file copy writes between two
// looks at the cancel flag.
constexpr std::size_t kCopyBlock = 128 * 1024;
constexpr std::array<std::string_view, 4> kPathFiles = {"runtime.json", "loader.json", "instance.json",
                                                        "pellix-instance.json"};

// Relies on the filesystem library reporting POSIX errno values, so the number can go to
// from_errno unchanged.
BackendError listing_error(const std::error_code& ec) {
    return io_error_to_backend(IoError::from_errno(ec.value()));
}

// Looks at the name itself without following it, so a dangling link counts as present. A failed
// lookup answers false.
bool entry_exists(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

std::string path_text(const fs::path& path) {
    return utf8_lossy(path.native());
}

// The flag is checked before every read, the last empty one included. With full reads, a 300 KiB
// file takes blocks of 128, 128 and 44 KiB, then a zero read that ends the loop. A stop or an
// error leaves a partial file, which goes when release deletes the journal.
Result<void> copy_file_blocks(const fs::path& source, const fs::path& destination,
                              const CancelFlag& cancel_flag) {
    const UniqueFd in = PELLIX_TRY(open_file_checked(source));
    const UniqueFd out = PELLIX_TRY(create_file_no_links(destination));
    std::vector<char> buffer(kCopyBlock);
    for (;;) {
        PELLIX_TRY(cancel_flag.check());
        const std::size_t read = PELLIX_TRY(platform::read_some(in, buffer));
        if (read == 0) return {};
        PELLIX_TRY(platform::write_all(out, std::string_view(buffer.data(), read)));
    }
}

// Flushing a folder makes the names in it durable, which is what a rename changes; flushing the
// moved files would not do that.
IoResult<void> sync_folder(const fs::path& path) {
    const UniqueFd folder = PELLIX_TRY(open_dir_no_follow(path, false));
    return platform::sync_file(folder);
}

// Walks arrays and objects recursively and edits strings in place. Iterating an object yields its
// values, so member names stay as they are. With from "/r/.activity-u/a" and to "/r/a", the value
// "/r/.activity-u/a/mods" becomes "/r/a/mods".
template <class Json>
void rewrite_paths(Json& value, std::string_view from, std::string_view to) {
    if (value.is_string()) {
        replace_all(value.template get_ref<std::string&>(), from, to);
        return;
    }
    if (value.is_array() || value.is_object())
        for (auto& element : value)
            rewrite_paths(element, from, to);
}

// Whether the JSON text `bytes` may hold `text` inside a string. A text without quotes, backslashes
// and control characters is written as it is, unless an escape (\/ or \u) spells one of its
// characters; without those escapes and without the text itself, no string holds it.
bool may_hold(std::string_view bytes, std::string_view text) {
    // A path holding a quote stands in the file with a backslash before it, so a plain byte search
    // would miss it. Such texts answer true, which costs a full parse but never skips a needed
    // rewrite.
    const bool plain = std::ranges::none_of(
        text, [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
    return !plain || bytes.find(text) != std::string_view::npos ||
           bytes.find("\\/") != std::string_view::npos || bytes.find("\\u") != std::string_view::npos;
}

// Rewrites the staging path to the live path inside one metadata file of the staging copy. A missing
// file, a folder or a link of that name is skipped. A file that cannot hold the staging path is not
// written again: it is only checked, unless it is byte for byte the one in use at `live_path`.
// Member order is kept.
Result<void> rewrite_metadata_file(const fs::path& path, const fs::path& live_path, std::string_view from,
                                   std::string_view to) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || status.type() == fs::file_type::not_found || fs::is_directory(status)) return {};
    // The status call above follows links, so a link to a regular file passes it and is caught
    // here. The lookup on the left runs first, so ec holds its outcome when it is read.
    if (fs::is_symlink(fs::symlink_status(path, ec)) || ec) return {};

    const std::string bytes = PELLIX_TRY(read_json_limited(path));
    const bool no_staging_path = !may_hold(bytes, from);
    if (no_staging_path) {
        // When the live file is missing or unreadable, as for a new instance, the comparison is
        // skipped and the staged text still has to pass the strict check.
        const auto in_use = read_json_limited(live_path);
        if (in_use && *in_use == bytes) return {};
    }
    // Only whether the text is valid matters here, not where its values stand.
    JsonParseOptions check_only;
    check_only.record_positions = false;
    PELLIX_TRY(parse_json_strict(bytes, check_only));
    if (no_staging_path) return {};
    // The ordered type keeps members as they stood in the file; plain nlohmann::json would sort
    // them by name.
    nlohmann::ordered_json value;
    try {
        value = nlohmann::ordered_json::parse(bytes);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(json_error_to_backend(error.what()));
    }
    rewrite_paths(value, from, to);
    return write_json_pretty(path, value);
}

// Lookup, comparison and erase happen under one lock, so no other thread can replace the entry
// between them.
void forget_staging(Backend& backend, const std::string& id, const fs::path& staging) {
    auto dirs = backend.instance_dirs.lock();
    const auto found = dirs->find(id);
    // Only our own entry: a transaction dropped late must not unhook a newer one for the same id.
    if (found != dirs->end() && found->second == staging) dirs->erase(found);
}

// Deletes the old live folder once the swap is known to be on the disk. Either failing keeps the
// journal, which start-up recovery then clears.
void remove_backup(InstanceTransaction& transaction, bool& keep_journal) {
    const fs::path root = transaction.live_dir().parent_path();
    // The order matters: the root flush secures the new live entry, the journal flush secures the
    // entry of the old folder, and the deletion comes last. The lambda gathers the three kinds of
    // failure into one result.
    auto removed = [&]() -> IoResult<void> {
        PELLIX_TRY(sync_folder(root));
        PELLIX_TRY(sync_folder(transaction.journal_dir()));
        const UniqueFd journal = PELLIX_TRY(open_dir_no_follow(transaction.journal_dir(), false));
        return remove_tree_at(journal, kJournalPreviousName);
    }();
    if (removed) return;
    // The flag belongs to the transaction, so the later release leaves the journal alone. The
    // failure is logged and not returned, because the swap and the save have already succeeded.
    keep_journal = true;
    fmt::print(stderr, "[task][cleanup] preserved backup: {}\n", removed.error().text);
}

}  // namespace

InstanceTransaction::InstanceTransaction(std::string instance_id, fs::path staging, fs::path journal,
                                         fs::path live, std::shared_ptr<Backend> backend)
    : instance_id_(std::move(instance_id)),
      staging_(std::move(staging)),
      journal_(std::move(journal)),
      live_(std::move(live)),
      backend_(std::move(backend)) {}

// Covers early returns between begin and an explicit release. After a successful release this
// finds no journal and does nothing more.
InstanceTransaction::~InstanceTransaction() {
    (void)release_instance_transaction(*this);
}

// The null backend left in the source marks it as no longer owning the journal, so its destructor
// returns at once instead of deleting a journal now held here.
InstanceTransaction::InstanceTransaction(InstanceTransaction&& other) noexcept
    : instance_id_(std::move(other.instance_id_)),
      staging_(std::move(other.staging_)),
      journal_(std::move(other.journal_)),
      live_(std::move(other.live_)),
      backend_(std::exchange(other.backend_, nullptr)),
      keep_journal_(other.keep_journal_) {}

InstanceTransaction& InstanceTransaction::operator=(InstanceTransaction&& other) noexcept {
    // Without this test, self-assignment would release the transaction and delete its own journal.
    if (this == &other) return *this;
    (void)release_instance_transaction(*this);
    // The old transaction had to be released before this point, since release needs the old id,
    // paths and keep_journal_ that are overwritten from here on.
    instance_id_ = std::move(other.instance_id_);
    staging_ = std::move(other.staging_);
    journal_ = std::move(other.journal_);
    live_ = std::move(other.live_);
    backend_ = std::exchange(other.backend_, nullptr);
    keep_journal_ = other.keep_journal_;
    return *this;
}

Result<InstanceTransaction> begin_instance_transaction(const std::shared_ptr<Backend>& backend,
                                                       std::string_view instance_id) {
    PELLIX_CHECK(backend != nullptr);
    // Resolved before the id is redirected below; afterwards the same lookup would answer the
    // staging folder.
    const fs::path live = PELLIX_TRY(resolve_instance_dir(*backend, instance_id));
    // The second test catches a file system root, since the parent of "/" is "/" itself.
    if (!live.has_parent_path() || live.parent_path() == live)
        return std::unexpected(BackendError(core::codes::kStorage, "Missing instance root"));
    const fs::path root = live.parent_path();
    // Placing the journal beside the live folder lets the commit move folders by rename, and the
    // new UUID keeps each transaction's journal separate.
    const fs::path journal = root / (std::string(kJournalPrefix) + new_uuid_v4());
    PELLIX_TRY(open_dir_no_follow(journal, true));
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["id"] = instance_id;
    PELLIX_TRY(write_json_pretty(journal / kJournalFileName, record));

    const std::string id(instance_id);
    fs::path staging = journal / id;
    // Done last, so a failure in any earlier step leaves lookups of this id unchanged.
    backend->instance_dirs.lock()->insert_or_assign(id, staging);
    return InstanceTransaction(id, std::move(staging), journal, live, backend);
}

Result<void> run_transaction_stage(InstanceTransaction& transaction, OperationContext& context,
                                   Runtime& runtime) {
    emit_progress(context, "staging", "running", "");
    // The task owns copies of both paths and of the flag, so it does not refer to the transaction
    // from the pool thread.
    auto copy = runtime.blocking.spawn(
        [source = transaction.live_dir(), destination = transaction.staging_dir(),
         flag = context.cancel_flag] { return copy_instance_snapshot(source, destination, flag); });
    // get() blocks the caller until the copy ends. An error the copy returns passes through
    // unchanged; an exception it throws surfaces here and becomes a staging error.
    try {
        return copy.get();
    } catch (const std::exception& error) {
        return std::unexpected(BackendError(core::codes::kStaging, error.what()));
    } catch (...) {
        return std::unexpected(
            BackendError(core::codes::kStaging, "The staging copy ended without a result"));
    }
}

Result<void> copy_instance_snapshot(const fs::path& source, const fs::path& destination,
                                    const CancelFlag& cancel_flag) {
    // Checked before the folder is made, so a copy cancelled in advance creates nothing.
    PELLIX_TRY(cancel_flag.check());
    PELLIX_TRY(open_dir_no_follow(destination, true));
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    if (ec) return std::unexpected(listing_error(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        PELLIX_TRY(cancel_flag.check());
        const auto status = it->symlink_status(ec);
        if (ec) break;
        const fs::path name = it->path().filename();
        if (fs::is_symlink(status))
            return std::unexpected(
                BackendError(core::codes::kUnsafePath, "Instance contains a symbolic link"));
        // The recursive call makes the subfolder before listing it, so empty folders are copied
        // too.
        if (fs::is_directory(status)) {
            PELLIX_TRY(copy_instance_snapshot(source / name, destination / name, cancel_flag));
        } else {
            PELLIX_TRY(copy_file_blocks(source / name, destination / name, cancel_flag));
        }
    }
    // A failed increment may leave the iterator at the end, which looks like a finished listing.
    // This check keeps a partly listed folder from passing as a full copy.
    if (ec) return std::unexpected(listing_error(ec));
    return {};
}

Result<Instance> commit_instance_transaction(InstanceTransaction& transaction, OperationContext& context) {
    // Comes before any change to the files, because from here on the task can no longer be
    // cancelled.
    PELLIX_TRY(check_task_cancelled(context));
    PELLIX_CHECK(transaction.backend_ != nullptr);
    Backend& backend = *transaction.backend_;
    const fs::path& staging = transaction.staging_;
    const fs::path& live = transaction.live_;
    const std::string staging_text = path_text(staging);
    const std::string live_text = path_text(live);

    for (std::string_view name : kPathFiles)
        PELLIX_TRY(rewrite_metadata_file(staging / name, live / name, staging_text, live_text));

    // Read after the rewriting above, so the record comes from files that already name the live
    // path. It is stored back before the flush, so the folder that is swapped in describes itself
    // correctly.
    Instance record = PELLIX_TRY(read_instance_folder(staging, transaction.instance_id_, backend.wall_clock));
    record.status = "ready";
    record.error.reset();
    record.directory = live_text;
    PELLIX_TRY(save_instance_file(staging / kInstanceFileName, record));

    // The copy and the work wrote without flushing. Everything swapped in must be on the disk before
    // the old folder can go, or a power cut right after the swap could leave neither. The copy lies
    // in the journal, so one flush of their file system covers every file and folder of both.
    {
        const UniqueFd staged = PELLIX_TRY(open_dir_no_follow(staging, false));
        PELLIX_TRY(platform::sync_filesystem(staged));
    }
    reached(transaction_testing::CommitStep::flushed);

    const fs::path previous = transaction.journal_ / kJournalPreviousName;
    // Tells the undo and the clean-up below whether an old folder lies in the journal; it stays
    // false for a new instance.
    bool made_previous = false;
    if (!entry_exists(live)) {
        PELLIX_TRY(rename_checked(staging, live));
    } else {
        PELLIX_TRY(rename_checked(live, previous));
        made_previous = true;
        reached(transaction_testing::CommitStep::live_moved);
        if (auto swapped = rename_checked(staging, live); !swapped) {
            // If the old folder cannot be put back, the journal holds the sole copy of it, and
            // release must not delete that.
            if (!rename_checked(previous, live)) transaction.keep_journal_ = true;
            return std::unexpected(io_error_to_backend(swapped.error()));
        }
    }
    reached(transaction_testing::CommitStep::swapped);

    // The staging path is gone after the swap, so the id has to resolve to the live folder again
    // before the save.
    forget_staging(backend, transaction.instance_id_, staging);
    // Copied before save_instance can change the catalogue, for the undo below. The lock ends with
    // this statement and is not held during the save.
    const std::vector<Instance> catalog = backend.state.lock()->instance_catalog;

    if (auto saved = save_instance(backend, record); !saved) {
        // Undone in reverse order: the new folder must leave the live name before the old one can
        // return to it. For a new instance the first rename is the whole undo.
        bool undone = rename_checked(live, staging).has_value();
        if (undone && made_previous) undone = rename_checked(previous, live).has_value();
        if (!undone) {
            transaction.keep_journal_ = true;
            return std::unexpected(BackendError(
                core::codes::kRollback,
                "Commit failed; preserved recovery directory " + path_text(transaction.journal_)));
        }
        // The folders are back as they were, so the catalogue follows. Storing it is best effort,
        // and the caller gets the error of the first save.
        backend.state.lock()->instance_catalog = catalog;
        (void)save_store(backend);
        return std::unexpected(saved.error());
    }

    if (made_previous) {
        remove_backup(transaction, transaction.keep_journal_);
    } else {
        // Nothing old to protect; the new folder's entry reaches the disk on a best-effort basis.
        (void)sync_folder(live.parent_path());
    }
    return record;
}

Result<void> release_instance_transaction(InstanceTransaction& transaction) {
    // A moved-from transaction has no backend and owns nothing to release.
    if (!transaction.backend_) return {};
    forget_staging(*transaction.backend_, transaction.instance_id_, transaction.staging_);
    // The id's entry is dropped even when the journal is kept. A missing journal counts as
    // success, which makes a second call harmless.
    if (transaction.keep_journal_ || !entry_exists(transaction.journal_)) return {};
    PELLIX_TRY(open_dir_no_follow(transaction.journal_, false));
    const UniqueFd root = PELLIX_TRY(open_dir_no_follow(transaction.journal_.parent_path(), false));
    // Removes the whole journal, including a staging copy that was never committed.
    return from_io(remove_tree_at(root, transaction.journal_.filename().native()));
}

// Both overloads share the template above, which stays private to this source file.
void rewrite_json_paths(nlohmann::json& value, std::string_view from, std::string_view to) {
    rewrite_paths(value, from, to);
}

void rewrite_json_paths(nlohmann::ordered_json& value, std::string_view from, std::string_view to) {
    rewrite_paths(value, from, to);
}

// For example, "[storage] Missing instance root".
std::string format_backend_error(const BackendError& error) {
    return "[" + error.code + "] " + error.message;
}

// The outer code becomes the cleanup one, so the release error's own code survives inside the
// message text.
BackendError incomplete_cleanup_error(const BackendError& release_error) {
    return BackendError(core::codes::kCleanup,
                        "Incomplete staging cleanup: " + format_backend_error(release_error));
}

}  // namespace pellix::core
