#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"
#include "core/runtime.h"

namespace pellix::core {

class Backend;

// One rebuild of an instance folder. While it is open the instance id resolves to the staging copy
// <root>/.activity-<uuid>/<id>, so everything addressed by id works on the copy; only the commit
// touches the live folder. The journal (.activity-<uuid> with transaction.json) lets start-up
// recovery finish or undo a commit that a crash interrupted.
//
// Calling order: hold the instance's busy mark and a task; begin; run_transaction_stage when the
// live folder exists (an operation that creates a new instance skips it and creates the staging
// folder itself, for example through resolve_instance_dir); do the work; commit when all went well;
// release always. A failed release replaces the outcome with incomplete_cleanup_error.
//
// Dropping the transaction releases it (the result ignored). Move-only.
class InstanceTransaction {
  public:
    InstanceTransaction(std::string instance_id, std::filesystem::path staging, std::filesystem::path journal,
                        std::filesystem::path live, std::shared_ptr<Backend> backend);
    ~InstanceTransaction();
    InstanceTransaction(InstanceTransaction&& other) noexcept;
    InstanceTransaction& operator=(InstanceTransaction&& other) noexcept;
    InstanceTransaction(const InstanceTransaction&) = delete;
    InstanceTransaction& operator=(const InstanceTransaction&) = delete;

    const std::string& instance_id() const { return instance_id_; }
    const std::filesystem::path& staging_dir() const { return staging_; }
    const std::filesystem::path& journal_dir() const { return journal_; }
    const std::filesystem::path& live_dir() const { return live_; }
    // Set when the journal must outlive the release: it holds the only good copy or a kept backup.
    bool keep_journal() const { return keep_journal_; }

  private:
    friend Result<Instance> commit_instance_transaction(InstanceTransaction&, OperationContext&);
    friend Result<void> release_instance_transaction(InstanceTransaction&);

    std::string instance_id_;
    std::filesystem::path staging_;
    std::filesystem::path journal_;
    std::filesystem::path live_;
    std::shared_ptr<Backend> backend_;
    bool keep_journal_ = false;
};

// Makes the journal beside the live folder (the folder resolve_instance_dir answers; it need not
// exist yet), writes transaction.json and points the id at the staging folder. The staging folder
// itself is not created: the snapshot copy or the operation's own work creates it, so an installer
// that refuses an existing instance folder still finds none. A live folder without a parent is
// "storage" / "Missing instance root".
Result<InstanceTransaction> begin_instance_transaction(const std::shared_ptr<Backend>& backend,
                                                       std::string_view instance_id);

// Copies the live folder into the staging folder on the blocking pool, reporting stage "staging".
// The copy watches the context's cancel flag between blocks.
Result<void> run_transaction_stage(InstanceTransaction& transaction, OperationContext& context,
                                   Runtime& runtime);

// Swaps the worked copy in place of the live folder. Checks the task's cancel flag first; rewrites
// the staging path to the live path in runtime.json, loader.json, instance.json and
// pellix-instance.json; stores the record as "ready" without error; forces the staged files and
// folders to disk; renames the live folder to <journal>/previous and the copy into place; saves the
// record and the catalogue; and only once the renames are on disk deletes the old folder. A failed
// save undoes the swap (or, when that fails, keeps the journal and answers "rollback").
Result<Instance> commit_instance_transaction(InstanceTransaction& transaction, OperationContext& context);

// Forgets the staging folder for the id and deletes the journal unless it must be kept. Harmless to
// run twice.
Result<void> release_instance_transaction(InstanceTransaction& transaction);

// Copies a folder tree without following links: a link anywhere is "unsafe_path" / "Instance
// contains a symbolic link"; a set flag stops within one 128 KiB block with "cancelled". No flush and
// no timestamps: the commit flushes what it swaps in.
Result<void> copy_instance_snapshot(const std::filesystem::path& source,
                                    const std::filesystem::path& destination, const CancelFlag& cancel_flag);

// Replaces every occurrence of `from` by `to` in every text value (member names untouched).
void rewrite_json_paths(nlohmann::json& value, std::string_view from, std::string_view to);
void rewrite_json_paths(nlohmann::ordered_json& value, std::string_view from, std::string_view to);

// "[<code>] <message>".
std::string format_backend_error(const BackendError& error);

// "cleanup" / "Incomplete staging cleanup: " and the release error's text form; the outcome of an
// operation whose release failed, even after a successful commit.
BackendError incomplete_cleanup_error(const BackendError& release_error);

}  // namespace pellix::core
