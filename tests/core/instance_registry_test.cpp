/*
 * Runs the instance registry against real folders in a temporary directory and compares three
 * views of the same data: the folders under the instance roots, the catalogue in the backend's
 * state, and the copy of that catalogue in data/settings.json. A typical test starts a backend
 * from settings text, puts records on disk without telling it, then resolves, loads, saves or
 * lists and checks the result. The last test uses a clock that calls back during a listing, so
 * that a commit lands in the middle of the scan. Inode numbers show whether a file was replaced,
 * and captured stderr shows what was reported.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/instance_registry.h"
#include "support/fixed_wall_clock.h"
#include "support/temp_dir.h"

namespace pellix::core {
namespace {

namespace fs = std::filesystem;
using testing::FixedWallClock;
using testing::read_file;
using testing::TempDir;

// Two equal results for one path mean the file was not swapped for a new one, which comparing
// contents would miss if identical text were written again. It uses EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
ino_t inode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// A backend over <tmp>/data whose roots are `chosen` (the instances folder) and `recorded`.
class Registry : public ::testing::Test {
  protected:
    // The settings file has to exist before Backend::create, which takes its roots from it. The
    // method returns void because it uses ASSERT.
    void start(std::string_view settings_json) {
        dir.write("data/settings.json", settings_json);
        BackendOptions options;
        options.data_dir = data;
        options.wall_clock = &clock;
        auto created = Backend::create(std::move(options));
        ASSERT_TRUE(created.has_value()) << created.error().message;
        backend = *created;
    }

    // The first root is given twice, once plain and once with a trailing slash, so tests built on
    // this also depend on the two spellings counting as one root.
    void start_with_two_roots() {
        start("{\"settings\": {\"instances_path\": \"" + first.string() + "\"}, \"instance_roots\": [\"" +
              first.string() + "/\", \"" + second.string() + "\"]}");
    }

    // Writes the record file directly and leaves the catalogue alone, so the backend can only
    // learn of the instance by looking at the disk.
    void put(const fs::path& root, const Instance& record) {
        fs::create_directories(root / record.id);
        ASSERT_TRUE(save_instance_file(root / record.id / "instance.json", record).has_value());
    }

    // The name is derived from the id, so a test can tell which record it got back even after the
    // folder is gone. Listings are expected with the highest `installed` value first.
    static Instance record(std::string id, std::uint64_t installed) {
        Instance r;
        r.id = id;
        r.name = "Name of " + id;
        r.installed = installed;
        return r;
    }

    // Declaration order matters here: the paths are built from `dir`, and the backend is given a
    // pointer to `clock`. Members are destroyed in reverse, so this reference to the backend goes
    // before the clock and the folder do.
    TempDir dir;
    FixedWallClock clock{1'700'000'000};
    fs::path data = dir / "data";
    fs::path first = dir / "first";
    fs::path second = dir / "second";
    std::shared_ptr<Backend> backend;
};

// The two messages show two stages. Length and character set are checked first (192 characters
// pass, 193 do not), then the path rules. \"..\" and \"NUL\" contain only allowed characters, so
// they get past the first stage and are refused by the second, on every platform.
TEST(InstanceId, AcceptsOnlySingleSafeNames) {
    struct Case {
        std::string id;
        std::string_view message;  // empty: accepted
    };
    const std::array<Case, 13> cases{{
        {"a", ""},
        {"Pack.1-20_x", ""},
        {std::string(192, 'x'), ""},
        {"", "Invalid instance ID"},
        {std::string(193, 'x'), "Invalid instance ID"},
        {"a b", "Invalid instance ID"},
        {"caf\xC3\xA9", "Invalid instance ID"},
        {"a/b", "Invalid instance ID"},
        {"a\\b", "Invalid instance ID"},
        {"..", "Unsafe relative path"},
        {"pack.", "Reserved Windows path"},
        {"NUL", "Reserved Windows path"},
        {"com1.txt", "Reserved Windows path"},
    }};
    for (const auto& [id, message] : cases) {
        const auto result = check_instance_id(id);
        EXPECT_EQ(result.has_value(), message.empty()) << id;
        if (!result) {
            EXPECT_EQ(result.error().code, "unsafe_path") << id;
            EXPECT_EQ(result.error().message, message) << id;
        }
    }
}

// With nothing recorded, the chosen folder comes first and the data folder's own instances folder
// follows. Once roots are recorded they take the place of that second entry, and \"first/\" is
// dropped as a repeat of the chosen folder.
TEST_F(Registry, RootsFollowTheChosenFolderAndTheRecordedRoots) {
    start("{\"settings\": {\"instances_path\": \"" + first.string() + "\"}}");
    EXPECT_EQ(instance_roots(*backend), (std::vector<fs::path>{first, data / "instances"}));
    EXPECT_EQ(instances_root(*backend), first);

    // The guard returned by lock() is a temporary that ends with the statement, so the state is
    // unlocked again before the next call needs it.
    backend->state.lock()->instance_roots = {second.string(), first.string() + "/"};
    EXPECT_EQ(instance_roots(*backend), (std::vector<fs::path>{first, second}))
        << "the data folder's instances is a root only when recorded or nothing is chosen";

    backend->state.lock()->settings.instances_path = "";
    EXPECT_EQ(instances_root(*backend), data / "instances");
}

// Each step adds a source that ranks differently: an open transaction's folder, a folder on disk
// holding a record or marker, a catalogue entry, and last the place where a new instance would go.
// \"live\" is found in the second root although the first is the chosen one.
TEST_F(Registry, ResolvesByTransactionThenMarkerThenCatalogue) {
    start_with_two_roots();
    put(second, record("live", 1));
    EXPECT_EQ(resolve_instance_dir(*backend, "live").value(), second / "live");

    // This journal folder does not exist on disk. The entry in the map is enough to outrank the
    // real folder in the second root.
    backend->instance_dirs.lock()->emplace("live", dir / "journal/live");
    EXPECT_EQ(resolve_instance_dir(*backend, "live").value(), dir / "journal/live");
    backend->instance_dirs.lock()->clear();

    dir.write("first/pack/pellix-instance.json", "{}");
    EXPECT_EQ(resolve_instance_dir(*backend, "pack").value(), first / "pack");

    EXPECT_EQ(resolve_instance_dir(*backend, "new-one").value(), first / "new-one")
        << "where it would be created";

    // A catalogued id with no folder must not fall through to the \"new instance\" answer. That
    // would hand out first/gone as an empty place while the real data may sit on a drive that is
    // not connected.
    backend->state.lock()->instance_catalog.push_back(record("gone", 1));
    const auto gone = resolve_instance_dir(*backend, "gone");
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().code, "storage_unavailable");
    EXPECT_EQ(gone.error().message,
              "The drive containing this instance is unavailable. Reconnect it and retry.");

    // The parent of the link exists by now because the marker for \"pack\" was written under it.
    // The link is refused even though the id has neither a marker nor a catalogue entry.
    fs::create_directories(dir / "elsewhere/linked");
    fs::create_directory_symlink(dir / "elsewhere/linked", first / "linked");
    const auto linked = resolve_instance_dir(*backend, "linked");
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().message, "Symbolic links are not allowed in managed paths");
}

// Without instance.json the record is put together from the marker: the name comes from the folder
// and the install time from the marker's modification time. \"fabric-loader\" holds a number and
// is passed over; of the two text values, quilt is expected over forge.
TEST_F(Registry, ReadsAFolderWithOnlyThePackMarker) {
    start_with_two_roots();
    const fs::path marker = dir.write("first/mypack/pellix-instance.json", R"({
        "project_id": "P1", "version_id": "V1", "pack_version": "2.0",
        "dependencies": {"minecraft": "1.20.1", "quilt-loader": "0.19", "forge": "47", "fabric-loader": 3}})");
    // A time different from the fixture clock's 1'700'000'000 shows that `installed` comes from
    // the file and not from the clock.
    struct utimbuf times {
        1'600'000'000, 1'600'000'000
    };
    ASSERT_EQ(::utime(marker.c_str(), &times), 0);
    const Instance r = load_instance(*backend, "mypack").value();
    EXPECT_EQ(r.name, "mypack");
    EXPECT_EQ(r.provider, "modrinth");
    EXPECT_EQ(r.project_id, "P1");
    EXPECT_EQ(r.version_name, "2.0");
    EXPECT_EQ(r.minecraft, "1.20.1");
    EXPECT_EQ(r.loader, "quilt") << "the first loader key whose value is text";
    EXPECT_EQ(r.loader_version, "0.19");
    EXPECT_EQ(r.installed, 1'600'000'000u);
    EXPECT_EQ(r.directory, (first / "mypack").string());

    // The valid marker is still there, but it must not stand in for a damaged record, or the
    // user's own settings would silently give way to values derived from the pack.
    dir.write("first/mypack/instance.json", "{ damaged");
    const auto damaged = load_instance(*backend, "mypack");
    ASSERT_FALSE(damaged.has_value()) << "instance.json wins even when it is damaged";
    EXPECT_EQ(damaged.error().code, "metadata");

    put(first, record("other", 1));
    fs::rename(first / "other", first / "renamed");
    const auto mismatch = read_instance_folder(first / "renamed", "renamed");
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(mismatch.error().message, "Instance ID does not match its directory");
}

// Saving goes through three situations: a first save, a save carrying older data, and a save
// during a transaction. The record on disk and the catalogue entry must be equal, including the
// directory, which the caller did not set.
TEST_F(Registry, SaveWritesTheFileAndKeepsTheCatalogueInStep) {
    start_with_two_roots();
    backend->state.lock()->removed_accounts = {"removed"};
    Instance r = record("alpha", 5);
    r.overrides.account = "removed";
    r.last_server = LastServer{"new.example", 200};
    ASSERT_TRUE(save_instance(*backend, r).has_value());

    const Instance on_disk = parse_instance(read_file(first / "alpha/instance.json")).value();
    EXPECT_EQ(on_disk.directory, (first / "alpha").string());
    EXPECT_EQ(on_disk.overrides.account, std::nullopt) << "a removed account's override is cleared";
    const Store stored = load_store(data).value();
    ASSERT_EQ(stored.instance_catalog.size(), 1u);
    EXPECT_EQ(stored.instance_catalog[0], on_disk);

    // Join time 100 is older than the stored 200, so the stored server is kept. The second save
    // must also replace the catalogue entry for \"alpha\" and not add another.
    r.last_server = LastServer{"old.example", 100};
    ASSERT_TRUE(save_instance(*backend, r).has_value());
    EXPECT_EQ(parse_instance(read_file(first / "alpha/instance.json")).value().last_server->address,
              "new.example")
        << "an older last server never replaces a newer one";
    EXPECT_EQ(load_store(data).value().instance_catalog.size(), 1u);

    // While the id is mapped to a journal folder, the save goes there. The live record keeps its
    // old name and settings.json stays the same byte for byte, so abandoning the transaction
    // leaves nothing to undo in either.
    const std::string settings_before = read_file(data / "settings.json");
    fs::create_directories(dir / "journal/alpha");
    backend->instance_dirs.lock()->emplace("alpha", dir / "journal/alpha");
    r.name = "Staged";
    ASSERT_TRUE(save_instance(*backend, r).has_value());
    EXPECT_EQ(parse_instance(read_file(dir / "journal/alpha/instance.json")).value().name, "Staged");
    EXPECT_EQ(parse_instance(read_file(first / "alpha/instance.json")).value().name, "Name of alpha");
    EXPECT_EQ(read_file(data / "settings.json"), settings_before)
        << "a transaction's save leaves the catalogue";
}

// Five kinds of folder are mixed: good records, an id present in both roots, a record whose id
// differs from its folder, a dot folder and a link. Only the mismatch is reported on stderr; the
// dot folder and the link are passed over silently.
TEST_F(Registry, ListsEveryRootAndMarksMissingRootsUnavailable) {
    start_with_two_roots();
    Instance running = record("shared", 30);
    running.status = "running";
    put(first, running);
    // If this copy won, the entry would point into the second root and its install time would be
    // 99 instead of 30.
    put(second, record("shared", 99));  // the first root wins
    put(second, record("beta", 20));
    put(second, record("doomed", 10));
    put(first, record("mislabelled", 1));
    fs::rename(first / "mislabelled", first / "wrong-name");
    put(first, record("hidden", 1));
    fs::rename(first / "hidden", first / ".activity-hidden");
    // Following this link would read a record with id \"beta\" in a folder named \"beta-link\" and
    // print a second mismatch line, which the exact comparison of stderr below would catch.
    fs::create_directory_symlink(second / "beta", first / "beta-link");

    ::testing::internal::CaptureStderr();
    const auto listed = list_instances(*backend);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0].id, "shared");
    EXPECT_EQ((*listed)[0].status, "installed") << "a transient status does not survive a restart";
    EXPECT_EQ((*listed)[0].directory, (first / "shared").string());
    EXPECT_EQ((*listed)[1].id, "beta");
    EXPECT_EQ((*listed)[2].id, "doomed");
    EXPECT_EQ(errors, "[instance][wrong-name] metadata\n");
    EXPECT_EQ(load_store(data).value().instance_catalog, *listed);

    const ino_t written = inode_of(data / "settings.json");
    ASSERT_TRUE(list_instances(*backend).has_value());
    EXPECT_EQ(inode_of(data / "settings.json"), written) << "an unchanged listing writes nothing";

    // The folder of an instance on an available root is deleted; then the second root goes away.
    fs::remove_all(second / "doomed");
    // fs::remove deletes the link itself, not the folder it points to. \"doomed\" then leaves the
    // listing, from three entries to two, because its root is still there to prove that the folder
    // is gone.
    fs::remove(first / "beta-link");
    ASSERT_EQ(list_instances(*backend)->size(), 2u);
    // With the whole root missing, absence proves nothing, so \"beta\" is kept from the catalogue
    // and marked unavailable. \"shared\" is unaffected because its winning copy is in the first
    // root.
    fs::remove_all(second);
    const auto after = list_instances(*backend);
    ASSERT_TRUE(after.has_value()) << after.error().message;
    ASSERT_EQ(after->size(), 2u);
    const Instance& beta = (*after)[1];
    EXPECT_EQ(beta.id, "beta");
    EXPECT_EQ(beta.status, "unavailable");
    EXPECT_EQ(beta.error, (BackendErrorData{"storage_unavailable", "Instance drive is unavailable"}));
    EXPECT_EQ(beta.name, "Name of beta");
    EXPECT_EQ(load_store(data).value().instance_catalog.size(), 2u)
        << "it stays catalogued while its root is gone";
    EXPECT_EQ(resolve_instance_dir(*backend, "beta").error().code, "storage_unavailable");
}

// Each odd folder claims the id \"kept\". Had its content been believed, it could have displaced
// or doubled the real record, so the size and the directory are both checked.
TEST_F(Registry, FolderThatCannotBeAnInstanceIsSkippedWithALine) {
    start("{\"settings\": {\"instances_path\": \"" + first.string() + "\"}}");
    put(first, record("kept", 5));
    struct Case {
        std::string name;
        std::string_view line;
    };
    // Control and non-UTF-8 bytes are printed as escapes, which keeps each report on one line.
    // Lower-case \"con\" shows that the reserved names match without regard to case.
    const std::array<Case, 4> cases{{
        {"con", "[instances] skipped folder \"con\": Reserved Windows path\n"},
        {"a?b", "[instances] skipped folder \"a?b\": Invalid instance ID\n"},
        {"two\nlines", "[instances] skipped folder \"two\\nlines\": Invalid instance ID\n"},
        {"\xff", "[instances] skipped folder \"\\xff\": Invalid instance ID\n"},
    }};
    for (const auto& [name, line] : cases) {
        dir.write("first/" + name + "/instance.json", R"({"id": "kept"})");
        ::testing::internal::CaptureStderr();
        const auto listed = list_instances(*backend);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
        ASSERT_TRUE(listed.has_value()) << name << ": " << listed.error().message;
        ASSERT_EQ(listed->size(), 1u) << name;
        EXPECT_EQ((*listed)[0].directory, (first / "kept").string()) << name;
        // Removed so that the next round has one odd folder again and therefore expects exactly
        // one line.
        fs::remove_all(first / name);
    }
}

// The first listing stamps the record with the clock, 1'700'000'000, and later listings must keep
// that value. Stamping it anew would make the record differ from its catalogue entry, and
// settings.json would be rewritten each time.
TEST_F(Registry, RecordWithoutInstalledTimeDoesNotRewriteTheCatalogue) {
    start_with_two_roots();
    dir.write("first/plain/instance.json", R"({"id": "plain"})");
    ASSERT_TRUE(list_instances(*backend).has_value());
    const ino_t written = inode_of(data / "settings.json");
    clock.set(1'800'000'000);
    const auto again = list_instances(*backend);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ((*again)[0].installed, 1'700'000'000u);
    EXPECT_EQ(inode_of(data / "settings.json"), written);
}

// A linked root is an error for the whole listing, not an empty or missing root. The link is made
// before the backend starts, so the root is a link from the beginning.
TEST_F(Registry, RootThroughALinkFailsTheListing) {
    fs::create_directories(dir / "real-root/pack");
    fs::create_directory_symlink(dir / "real-root", first);
    start("{\"settings\": {\"instances_path\": \"" + first.string() + "\"}}");
    const std::string settings_before = read_file(data / "settings.json");
    const auto listed = list_instances(*backend);
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().message, "Managed path contains a symbolic link");
    EXPECT_EQ(read_file(data / "settings.json"), settings_before) << "a failed listing writes nothing";
}

}  // namespace
}  // namespace pellix::core

namespace pellix::core {
namespace {

// Runs `hook` once, the first time it is read after arming, from whichever thread reads it.
class HookedClock final : public WallClock {
  public:
    // The exchange disarms before the hook runs, so a clock read made by the hook itself returns
    // at once instead of entering the hook again. It also lets just one of several reading threads
    // run it.
    std::int64_t unix_seconds() const override {
        if (armed_.exchange(false)) hook_();
        return 1'700'000'000;
    }
    // The hook is stored before the flag is set, so a thread that sees the flag also sees the
    // complete hook. Arm only while no other thread may be running the old hook, since `hook_` has
    // no lock of its own.
    void arm(std::function<void()> hook) {
        hook_ = std::move(hook);
        armed_ = true;
    }

  private:
    mutable std::atomic<bool> armed_{false};
    std::function<void()> hook_;
};

// A listing that replaced the catalogue with just what its scan saw would lose \"late\", which
// appears after the scan has begun.
TEST(RegistryRace, AnInstanceCommittedWhileTheListingScansStaysCatalogued) {
    TempDir dir;
    const fs::path root = dir / "instances";
    dir.write("data/settings.json", "{\"settings\": {\"instances_path\": \"" + root.string() + "\"}}");
    HookedClock clock;
    BackendOptions options;
    options.data_dir = dir / "data";
    options.wall_clock = &clock;
    auto created = Backend::create(std::move(options));
    ASSERT_TRUE(created.has_value()) << created.error().message;
    const std::shared_ptr<Backend> backend = *created;

    // A record without an install time reads the clock while it is scanned; at that moment another
    // command commits "late" into the same root, as a transaction's commit does.
    dir.write("instances/early/instance.json", R"({"id": "early", "name": "Early"})");
    // This listing runs before the clock is armed, so \"early\" is already catalogued and the hook
    // is saved for the second listing.
    ASSERT_TRUE(list_instances(*backend).has_value());
    Instance late;
    late.id = "late";
    late.name = "Late";
    late.installed = 5;
    // The hook takes the state lock from inside the scan, so the test also relies on the listing
    // not holding that lock while it reads records. Folder, record, catalogue and settings file
    // are all written before the scan goes on.
    clock.arm([&] {
        fs::create_directories(root / "late");
        ASSERT_TRUE(save_instance_file(root / "late" / "instance.json", late).has_value());
        late.directory = (root / "late").string();
        backend->state.lock()->instance_catalog.push_back(late);
        ASSERT_TRUE(save_store(*backend).has_value());
    });

    const auto listed = list_instances(*backend);
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    const auto catalogued = [&](const std::vector<Instance>& records) {
        return std::ranges::any_of(records, [](const Instance& r) { return r.id == "late"; });
    };
    // The temporary guard lives until the whole expression ends, so the catalogue stays locked
    // while it is searched. Memory, disk and the returned list are checked apart, as each could
    // lose the record alone.
    EXPECT_TRUE(catalogued(backend->state.lock()->instance_catalog));
    EXPECT_TRUE(catalogued(load_store(dir / "data").value().instance_catalog));
    EXPECT_TRUE(catalogued(*listed));
}

}  // namespace
}  // namespace pellix::core
