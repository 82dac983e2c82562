/*
 * Exercises an instance transaction from begin through staging and commit to release, against a
 * backend in a temporary folder. While a transaction is open, the instance id resolves to a
 * staging folder inside a journal folder, so loads and saves by id work on the copy; commit then
 * swaps that copy with the live folder. The tests compare snapshots of the live tree, list
 * leftover journals and read the catalogue to tell a finished swap from an undone one. Hooks
 * inside the commit, and a forked child that exits abruptly, stop the work between steps. The
 * hooks are process-wide, so tests clear them after use.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/busy.h"
#include "core/files.h"
#include "core/files_testing.h"
#include "core/instance_registry.h"
#include "core/recovery.h"
#include "core/tasks.h"
#include "core/transaction.h"
#include "core/transaction_testing.h"
#include "fs_fixtures.h"
#include "long_ops_fixture.h"

namespace pellix::core {
namespace {

namespace fs = std::filesystem;
using testing::LongOpsBackend;
using testing::read_file;
using testing::snapshot_tree;
using transaction_testing::CommitStep;

// A fixed id lets a test find its task again by name, as the late-cancel test does with
// request_task_cancel and find_task.
constexpr std::string_view kTaskId = "6f1c2e0b-7d7a-4a53-9d55-3f0c6a3e9a10";

// An instance "pack" with a few files, one of them larger than a copy block.
struct TransactionFixture : LongOpsBackend {
    Runtime runtime;

    TransactionFixture() {
        add_instance("pack");
        dir.write("data/instances/pack/mods/a.jar", "jar bytes");
        dir.write("data/instances/pack/config/deep/b.toml", "x = 1\n");
        // At 300 KiB the file needs several blocks. The byte pattern repeats after 251 bytes, a
        // length that does not divide a power-of-two block, so a block that is lost, repeated or
        // written at the wrong offset changes the content and shows up in a snapshot comparison.
        std::string big(300 * 1024, '\0');
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(i * 7 % 251);
        dir.write("data/instances/pack/saves/world/level.dat", big);
    }

    // Built straight from the instances root rather than by resolving the id, because the id leads
    // to the staging folder while a transaction is open.
    fs::path live() const { return instances() / "pack"; }

    // The context keeps a connection to the caller's flag: a test may call flag.set() after this
    // returns and still expect the running stage to stop.
    std::shared_ptr<OperationContext> task(const CancelFlag& flag = CancelFlag{}) {
        auto context =
            start_task(backend, "pack", "install", "Pack", "pack", &backend->events, flag, kTaskId);
        EXPECT_TRUE(context.has_value());
        return *context;
    }

    // The journal folders left in the instances root.
    std::vector<std::string> journals() const {
        // Directory iteration has no fixed order, so callers check the count, or take the front
        // name once they know there is exactly one.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(instances()))
            if (entry.path().filename().string().starts_with(kJournalPrefix))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

// Beginning a transaction creates the journal and its record but copies nothing. Resolution
// switches to the staging path at once, even though no folder exists there yet, and switches back
// on release.
TEST(Transactions, WhileOpenTheIdResolvesToTheStagingCopy) {
    TransactionFixture fx;
    auto transaction = begin_instance_transaction(fx.backend, "pack");
    ASSERT_TRUE(transaction.has_value()) << transaction.error().message;
    const fs::path journal = transaction->journal_dir();
    EXPECT_EQ(journal.parent_path(), fx.instances());
    // The journal sits beside the live folder, directly in the instances root, so the swap can be
    // done with renames between neighbouring places.
    EXPECT_EQ(journal.filename().string().size(), 46u);
    EXPECT_EQ(read_file(journal / "transaction.json"), "{\n  \"id\": \"pack\"\n}");
    EXPECT_EQ(transaction->staging_dir(), journal / "pack");
    EXPECT_EQ(resolve_instance_dir(*fx.backend, "pack").value(), journal / "pack");
    EXPECT_FALSE(fs::exists(journal / "pack")) << "the copy creates the staging folder";

    ASSERT_TRUE(release_instance_transaction(*transaction).has_value());
    EXPECT_EQ(resolve_instance_dir(*fx.backend, "pack").value(), fx.live());
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(release_instance_transaction(*transaction).has_value()) << "a second release is harmless";
}

// Nothing here calls release: leaving the inner scope destroys the transaction, and that alone
// must remove the journal and the edits made in it.
TEST(Transactions, AnAbandonedTransactionLeavesTheLiveFolderByteForByte) {
    TransactionFixture fx;
    const auto before = snapshot_tree(fx.live());
    auto context = fx.task();
    {
        auto transaction = begin_instance_transaction(fx.backend, "pack");
        ASSERT_TRUE(transaction.has_value());
        ASSERT_TRUE(run_transaction_stage(*transaction, *context, fx.runtime).has_value());
        EXPECT_EQ(snapshot_tree(transaction->staging_dir()), before) << "a full copy";
        const fs::path resolved = resolve_instance_dir(*fx.backend, "pack").value();
        // dir.write takes a path relative to the temporary folder, so the absolute staging path is
        // converted first. The same conversion appears wherever a test writes into staging.
        fx.dir.write(fs::relative(resolved / "mods/new.jar", fx.dir.path()).string(), "new");
        // One file added and one removed cover both kinds of change; if staging shared its folders
        // with the live instance, the snapshot below would differ.
        fs::remove(resolved / "mods/a.jar");
    }
    EXPECT_EQ(snapshot_tree(fx.live()), before);
    EXPECT_TRUE(fx.journals().empty());
    EXPECT_EQ(fx.events.named("backend-progress").at(0).json()["stage"], "staging");
}

TEST(Transactions, ALinkAnywhereInTheInstanceFailsStaging) {
    TransactionFixture fx;
    // The link points at the temporary root, which itself contains this instance, so a copy that
    // followed it would come back to its own source. It lies two folders down to show that the
    // check reaches nested folders too.
    fs::create_directory_symlink(fx.dir.path(), fx.live() / "config/deep/escape");
    auto context = fx.task();
    auto transaction = begin_instance_transaction(fx.backend, "pack");
    ASSERT_TRUE(transaction.has_value());
    const auto staged = run_transaction_stage(*transaction, *context, fx.runtime);
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error().code, "unsafe_path");
    EXPECT_EQ(staged.error().message, "Instance contains a symbolic link");
    // A failed stage leaves the transaction open, with whatever was copied so far; release is
    // still the step that removes it.
    ASSERT_TRUE(release_instance_transaction(*transaction).has_value());
    EXPECT_TRUE(fx.journals().empty()) << "the partial copy goes with the journal";
}

TEST(Transactions, ASetCancelFlagStopsTheCopy) {
    TransactionFixture fx;
    const CancelFlag flag;
    auto context = fx.task(flag);
    auto transaction = begin_instance_transaction(fx.backend, "pack");
    ASSERT_TRUE(transaction.has_value());
    // The flag is set after begin has succeeded, so the cancellation can be reported by the copy
    // and not by an earlier step.
    flag.set();
    const auto staged = run_transaction_stage(*transaction, *context, fx.runtime);
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error(), cancelled_error());
}

// Follows a successful commit from edited staging files to the live folder. Paths that name the
// staging folder would be dead after the swap, so commit has to rewrite them to the live path
// first.
TEST(Transactions, CommitRewritesPathsStoresReadyAndSwaps) {
    TransactionFixture fx;
    auto context = fx.task();
    auto transaction = begin_instance_transaction(fx.backend, "pack");
    ASSERT_TRUE(transaction.has_value());
    ASSERT_TRUE(run_transaction_stage(*transaction, *context, fx.runtime).has_value());

    const fs::path staging = transaction->staging_dir();
    const std::string s = staging.string();
    // Loading by id reads the staged record here. The status and error put into it are leftovers
    // that commit must replace with "ready" and no error.
    Instance staged = load_instance(*fx.backend, "pack").value();
    staged.status = "installing";
    staged.error = BackendErrorData{"network", "earlier failure"};
    ASSERT_TRUE(save_instance(*fx.backend, staged).has_value());
    EXPECT_EQ(fx.backend->state.lock()->instance_catalog.at(0).status, "installed")
        << "saving under a transaction leaves the catalogue alone";
    // Puts the staging path in each position that matters: at the start of a value, as a member
    // name, as a whole array entry, and twice within one nested string. The number and the boolean
    // must come through unchanged.
    fx.dir.write(fs::relative(staging / "runtime.json", fx.dir.path()).string(),
                 R"({"z": ")" + s + R"(/runtime/bin/java", ")" + s + R"(": [")" + s + R"(", 5, true],
                     "a": {"nested": ["x)" +
                     s + s + R"("]}})");
    fx.dir.write(fs::relative(staging / "pellix-instance.json", fx.dir.path()).string(),
                 R"({"instance_path": ")" + s + R"("})");
    fs::create_directory(staging / "loader.json");  // a folder of that name is skipped

    const auto committed = commit_instance_transaction(*transaction, *context);
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    EXPECT_EQ(committed->status, "ready");
    EXPECT_EQ(committed->error, std::nullopt);
    EXPECT_EQ(committed->directory, fx.live().string());
    EXPECT_EQ(resolve_instance_dir(*fx.backend, "pack").value(), fx.live());

    const std::string l = fx.live().string();
    // The member order z, staging path, a is not alphabetical, so this exact text would not match
    // if the rewrite sorted members. The staging path used as a member name remains, while "x"
    // followed by two staging paths becomes "x" followed by two live paths.
    EXPECT_EQ(read_file(fx.live() / "runtime.json"),
              "{\n  \"z\": \"" + l + "/runtime/bin/java\",\n  \"" + s + "\": [\n    \"" + l +
                  "\",\n    5,\n    true\n  ],\n" + "  \"a\": {\n    \"nested\": [\n      \"x" + l + l +
                  "\"\n    ]\n  }\n}")
        << "values rewritten in place, member names and order kept";
    EXPECT_EQ(read_file(fx.live() / "pellix-instance.json"), "{\n  \"instance_path\": \"" + l + "\"\n}");
    EXPECT_EQ(read_file(fx.live() / "instance.json").find(s), std::string::npos);
    const Instance on_disk = load_instance(*fx.backend, "pack").value();
    EXPECT_EQ(on_disk.status, "ready");
    EXPECT_EQ(on_disk.error, std::nullopt);
    EXPECT_EQ(fx.backend->state.lock()->instance_catalog.at(0).status, "ready");
    EXPECT_EQ(read_file(fx.live() / "mods/a.jar"), "jar bytes");
    // The replaced folder is removed by commit itself, before release takes away the rest of the
    // journal.
    EXPECT_FALSE(fs::exists(transaction->journal_dir() / "previous")) << "the old folder is gone";

    ASSERT_TRUE(release_instance_transaction(*transaction).has_value());
    EXPECT_TRUE(fx.journals().empty());
}

// Covers the two sides of deciding whether a file needs rewriting: an escaped path must still be
// found, and a file without the path must keep its exact bytes.
TEST(Transactions, CommitFindsAnEscapedStagingPathAndLeavesFilesWithoutOneAsTheyAre) {
    TransactionFixture fx;
    auto context = fx.task();
    auto transaction = begin_instance_transaction(fx.backend, "pack");
    ASSERT_TRUE(transaction.has_value());
    ASSERT_TRUE(run_transaction_stage(*transaction, *context, fx.runtime).has_value());
    const fs::path staging = transaction->staging_dir();
    std::string escaped;  // the staging path with every "/" written as the JSON escape "\/"
    // "/a/b" becomes "\/a\/b", which is the same JSON string but different bytes, so a plain text
    // search for the staging path would miss it.
    for (const char c : staging.string())
        escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    auto write = [&](std::string_view name, const std::string& text) {
        fx.dir.write(fs::relative(staging / name, fx.dir.path()).string(), text);
    };
    write("runtime.json", R"({"natives":")" + escaped + R"(/natives"})");
    // Valid JSON with no spaces between members. Had commit parsed and printed it again, the
    // indented layout would differ from this text.
    const std::string compact = R"({"files":["/elsewhere/a.jar"],"note":"tab\tand \"quotes\""})";
    write("loader.json", compact);
    // A record the live folder holds as it is changes nothing, whatever it holds.
    const std::string odd = "{\"left\": as it was";
    // This text does not parse as JSON. Commit still succeeds because the staged and live files
    // hold the same bytes; the broken loader.json in the failure test, by contrast, ends in a
    // "metadata" error.
    write("pellix-instance.json", odd);
    fx.dir.write("data/instances/pack/pellix-instance.json", odd);

    ASSERT_TRUE(commit_instance_transaction(*transaction, *context).has_value());
    EXPECT_EQ(read_file(fx.live() / "runtime.json"),
              "{\n  \"natives\": \"" + fx.live().string() + "/natives\"\n}");
    EXPECT_EQ(read_file(fx.live() / "loader.json"), compact) << "not printed again";
    EXPECT_EQ(read_file(fx.live() / "pellix-instance.json"), odd);
    ASSERT_TRUE(release_instance_transaction(*transaction).has_value());
}

// For an id without a live folder there is nothing to copy, so the staging step is skipped and the
// caller creates the folder itself.
TEST(Transactions, ANewInstanceIsBuiltInAStagingFolderThatDoesNotExistYet) {
    TransactionFixture fx;
    auto context = fx.task();
    auto transaction = begin_instance_transaction(fx.backend, "fresh");
    ASSERT_TRUE(transaction.has_value());

    // What an installer does: work in the folder the id resolves to, refusing one that already exists.
    const fs::path folder = resolve_instance_dir(*fx.backend, "fresh").value();
    EXPECT_EQ(folder.parent_path(), transaction->journal_dir());
    ASSERT_FALSE(fs::exists(folder)) << "an installer would see \"Instance folder already exists\"";
    fs::create_directories(folder / "mods");
    fx.dir.write(fs::relative(folder / "mods/m.jar", fx.dir.path()).string(), "m");
    Instance record = instance_defaults(fx.wall_clock);
    record.id = "fresh";
    record.name = "Fresh";
    record.status = "installing";
    // Saving by id puts instance.json into the staging folder, where commit expects a record;
    // without one it fails with "filesystem".
    ASSERT_TRUE(save_instance(*fx.backend, record).has_value());

    const auto committed = commit_instance_transaction(*transaction, *context);
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    EXPECT_EQ(read_file(fx.instances() / "fresh/mods/m.jar"), "m");
    // No live folder existed to be moved aside, so the swap consists of moving the new folder in.
    EXPECT_FALSE(fs::exists(transaction->journal_dir() / "previous"));
    const auto catalog = fx.backend->state.lock()->instance_catalog;
    // The fixture's "pack" is the first entry and the new instance is appended after it at commit.
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog.back().id, "fresh");
    EXPECT_EQ(catalog.back().status, "ready");
    ASSERT_TRUE(release_instance_transaction(*transaction).has_value());
    EXPECT_TRUE(fx.journals().empty());
}

// Carries the staging path into the commit hook, whose lambda captures nothing.
fs::path g_vanishing_staging;

// Each case stages a copy, damages one thing, and expects commit to fail with a given code.
// Catalogue, live folder and id resolution must then be as they were just before the commit.
TEST(Transactions, AFailureAtEachStageLeavesTheLiveFolderAsItWas) {
    struct Case {
        std::string_view name;
        // Runs after staging and before commit, so it can change the staged files, the context's
        // flag or the data folder.
        std::function<void(TransactionFixture&, InstanceTransaction&, OperationContext&)> spoil;
        std::string_view code;
    };
    const std::array<Case, 5> cases{{
        {"cancelled before commit", [](auto&, auto&, OperationContext& c) { c.cancel_flag.set(); },
         "cancelled"},
        {"unreadable metadata",
         [](TransactionFixture& fx, InstanceTransaction& t, auto&) {
             fx.dir.write(fs::relative(t.staging_dir() / "loader.json", fx.dir.path()).string(), "{broken");
         },
         "metadata"},
        {"no staged record",
         [](auto&, InstanceTransaction& t, auto&) { fs::remove(t.staging_dir() / "instance.json"); },
         "filesystem"},
        {"settings.json cannot be saved",
         [](TransactionFixture& fx, auto&, auto&) {
             // Replaces the settings file with a folder that is not empty, which a file cannot be
             // renamed over, so saving the settings fails even for a privileged user.
             fs::remove(fx.data_dir() / "settings.json");
             fs::create_directories(fx.data_dir() / "settings.json/x");
         },
         "permission"},
        {"copy gone when it should move in",  // the swap's second rename fails and the first is undone
         [](auto&, InstanceTransaction& t, auto&) {
             g_vanishing_staging = t.staging_dir();
             transaction_testing::set_commit_step_hook([](CommitStep step) {
                 // At live_moved the old folder is already aside and the copy has not yet moved
                 // in. Deleting the copy now leaves the second rename without a source, which
                 // forces commit to move the old folder back.
                 if (step == CommitStep::live_moved) fs::remove_all(g_vanishing_staging);
             });
         },
         "filesystem"},
    }};
    for (const auto& c : cases) {
        TransactionFixture fx;
        auto context = fx.task();
        auto transaction = begin_instance_transaction(fx.backend, "pack");
        ASSERT_TRUE(transaction.has_value());
        ASSERT_TRUE(run_transaction_stage(*transaction, *context, fx.runtime).has_value());
        // Makes the staged tree differ from the live one, so a swap that went through by mistake
        // would be visible in the snapshot.
        fx.dir.write(fs::relative(transaction->staging_dir() / "mods/new.jar", fx.dir.path()).string(),
                     "new");
        c.spoil(fx, *transaction, *context);
        // Both baselines are taken after the damage is done, so they measure what commit changes
        // and not what the case itself changed.
        const auto catalog_before = fx.backend->state.lock()->instance_catalog;
        const auto live_before = snapshot_tree(fx.live());

        const auto committed = commit_instance_transaction(*transaction, *context);
        // Cleared before the first assertion on the result: a failing ASSERT returns from the test
        // and would leave the hook set for later tests.
        transaction_testing::set_commit_step_hook(nullptr);
        ASSERT_FALSE(committed.has_value()) << c.name;
        if (!c.code.empty()) {
            EXPECT_EQ(committed.error().code, c.code) << c.name << ": " << committed.error().message;
        }
        EXPECT_EQ(fx.backend->state.lock()->instance_catalog, catalog_before) << c.name;
        ASSERT_TRUE(release_instance_transaction(*transaction).has_value()) << c.name;

        EXPECT_EQ(snapshot_tree(fx.live()), live_before) << c.name;
        EXPECT_TRUE(fx.journals().empty()) << c.name;
        EXPECT_EQ(resolve_instance_dir(*fx.backend, "pack").value(), fx.live()) << c.name;
    }
}

Backend* g_cancel_backend = nullptr;
// Starts out holding a value, so if the hook never ran, the check that it holds an error would
// fail instead of passing unnoticed.
Result<bool> g_cancel_answer = false;

// Once commit reaches its flushed step, a cancel request is refused with "finalizing" and the swap
// goes on to the end.
TEST(Transactions, ACancelAfterTheLastCancelPointDoesNotStopTheCommit) {
    TransactionFixture fx;
    auto context = fx.task();
    auto transaction = begin_instance_transaction(fx.backend, "pack");
    ASSERT_TRUE(transaction.has_value());
    ASSERT_TRUE(run_transaction_stage(*transaction, *context, fx.runtime).has_value());
    g_cancel_backend = fx.backend.get();
    // The request is made from inside the commit, on the same thread, which fixes the moment
    // exactly without any timing between threads.
    transaction_testing::set_commit_step_hook([](CommitStep step) {
        if (step == CommitStep::flushed)
            g_cancel_answer = request_task_cancel(*g_cancel_backend, kTaskId, nullptr);
    });
    const auto committed = commit_instance_transaction(*transaction, *context);
    transaction_testing::set_commit_step_hook(nullptr);
    EXPECT_TRUE(committed.has_value());
    ASSERT_FALSE(g_cancel_answer.has_value());
    EXPECT_EQ(g_cancel_answer.error().code, "finalizing");
    EXPECT_EQ(find_task(*fx.backend, kTaskId)->stage, "finalize");
}

// Matches are found anywhere in a string, not just at its start: "/s/s" becomes "/live/live" and
// "a/s" becomes "a/live". The member name "/s/x" stays, as do the number and the null.
TEST(Transactions, RewriteJsonPathsReplacesEveryOccurrenceInTextValuesOnly) {
    nlohmann::json value =
        nlohmann::json::parse(R"({"/s/x": ["/s", "/s/s", "a/s", 1, null, {"k": "/s/y"}]})");
    rewrite_json_paths(value, "/s", "/live");
    EXPECT_EQ(value, nlohmann::json::parse(
                         R"({"/s/x": ["/live", "/live/live", "a/live", 1, null, {"k": "/live/y"}]})"));
    EXPECT_EQ(format_backend_error(BackendError("filesystem", "Disk full")), "[filesystem] Disk full");
    const BackendError cleanup = incomplete_cleanup_error(BackendError("permission", "Denied"));
    EXPECT_EQ(cleanup.code, "cleanup");
    EXPECT_EQ(cleanup.message, "Incomplete staging cleanup: [permission] Denied");
}

// Where a simulated crash stops a transaction: the child process ends there without any clean-up.
// `recording` ends it while the journal's record is still in its temporary file.
enum class CrashAt { recording, begun, staged, worked, live_moved, swapped };

// Read by crash_in_commit. The child sets it after the fork, so the parent's copy keeps its
// initial value from case to case.
CrashAt g_crash_at = CrashAt::begun;

// Exits once the data is written but before the atomic write goes further. At other steps the
// empty result lets the write continue.
platform::IoResult<void> crash_once_written(files_testing::AtomicStep step) {
    if (step == files_testing::AtomicStep::written) ::_exit(0);
    return {};
}

// Of the two steps handled, live_moved leaves no folder at the live path, while swapped leaves the
// new one there and the journal still in place.
void crash_in_commit(CommitStep step) {
    if ((step == CommitStep::live_moved && g_crash_at == CrashAt::live_moved) ||
        (step == CommitStep::swapped && g_crash_at == CrashAt::swapped))
        ::_exit(0);
}

// Runs a transaction on `id` in a child process that dies at `at`.
void crash_transaction(TransactionFixture& fx, std::string_view id, bool existing, CrashAt at) {
    // The child gets its own copy of the fixture and backend in memory but shares the files on
    // disk, so the parent sees exactly what the crash left behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto context = start_task(fx.backend, id, "install", "T", id, nullptr, CancelFlag{}, std::nullopt);
        // Set after start_task and before begin, so the next atomic write to trigger it is the
        // journal's record.
        if (at == CrashAt::recording) files_testing::set_atomic_step_hook(crash_once_written);
        auto transaction = begin_instance_transaction(fx.backend, id);
        // _exit skips destructors, so neither the transaction nor the temporary folder is cleaned
        // up in the child. Codes 2 to 6 tell which step went wrong; 0 means the crash came where
        // it was meant to.
        if (!context || !transaction) ::_exit(2);
        if (at == CrashAt::begun) ::_exit(0);
        const fs::path staging = transaction->staging_dir();
        if (existing && !copy_instance_snapshot(transaction->live_dir(), staging, CancelFlag{})) ::_exit(3);
        if (!existing) {
            fs::create_directories(staging);
            Instance record = instance_defaults(fx.wall_clock);
            record.id = std::string(id);
            if (!save_instance(*fx.backend, record)) ::_exit(4);
        }
        if (at == CrashAt::staged) ::_exit(0);
        fs::create_directories(staging / "mods");
        if (!write_file_atomic(staging / "mods/new.jar", "new")) ::_exit(5);
        if (at == CrashAt::worked) ::_exit(0);
        // The commit hook is installed last, after the staged work is done, and ends the child at
        // the chosen step within commit.
        g_crash_at = at;
        transaction_testing::set_commit_step_hook(crash_in_commit);
        (void)commit_instance_transaction(*transaction, **context);
        ::_exit(6);  // the commit should not have got this far
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // An ASSERT here returns from this helper alone; the calling test carries on with its own
    // check that one journal is left.
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

// The completed swap is the dividing line. A crash before it brings back the old folder, or leaves
// none for a new instance; a crash after it keeps the new content.
TEST(Transactions, StartUpRecoveryRepairsATransactionThatCrashedAtAnyPoint) {
    struct Case {
        std::string_view name;
        bool existing;
        CrashAt at;
        bool new_content;  // the live folder holds the worked copy afterwards
    };
    for (const auto& c : std::array<Case, 10>{{
             {"writing the journal's record", true, CrashAt::recording, false},
             {"begun", true, CrashAt::begun, false},
             {"staged", true, CrashAt::staged, false},
             {"worked", true, CrashAt::worked, false},
             {"live folder moved aside", true, CrashAt::live_moved, false},
             {"swapped", true, CrashAt::swapped, true},
             {"new instance worked", false, CrashAt::worked, false},
             {"new instance swapped", false, CrashAt::swapped, true},
             {"new instance begun", false, CrashAt::begun, false},
             {"new instance writing the journal's record", false, CrashAt::recording, false},
         }}) {
        TransactionFixture fx;
        const std::string id = c.existing ? "pack" : "fresh";
        const fs::path live = fx.instances() / id;
        // A new instance has no folder to snapshot, so an empty value of the same type stands in
        // and is not compared later.
        const auto before = c.existing ? snapshot_tree(live) : decltype(snapshot_tree(live)){};
        crash_transaction(fx, id, c.existing, c.at);
        ASSERT_EQ(fx.journals().size(), 1u) << c.name << ": the crash leaves its journal";
        // Here the journal folder exists without a finished transaction.json, so recovery has to
        // remove it without a record that names the instance.
        if (c.at == CrashAt::recording) {
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(fx.instances() / fx.journals().front()))
                left.push_back(entry.path().filename().string());
            ASSERT_EQ(left.size(), 1u) << c.name;
            EXPECT_TRUE(left[0].starts_with(".pellix-")) << c.name << ": only the record's temporary file";
        }

        // Opening the data folder again acts as the next start. Recovery must be done by the time
        // this returns, since the journals are checked straight away.
        auto restarted = fx.open();
        ASSERT_NE(restarted, nullptr) << c.name;
        EXPECT_TRUE(fx.journals().empty()) << c.name;
        if (c.new_content) {
            EXPECT_EQ(read_file(live / "mods/new.jar"), "new") << c.name;
            EXPECT_EQ(read_instance_folder(live, id).value().status, "ready") << c.name;
        } else if (c.existing) {
            // Includes the crash between the two renames, when the live path was empty and the old
            // folder had to be moved back.
            EXPECT_EQ(snapshot_tree(live), before) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(live)) << c.name;
        }
    }
}

}  // namespace
}  // namespace pellix::core
