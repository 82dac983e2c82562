// The Modrinth pack installer against a loopback Modrinth API and CDN: what it installs, in which
// order it reports, what it refuses before anything leaves its staging folder, and what it leaves
// behind when it fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "modpacks/modrinth_installer.h"
#include "modpacks/mrpack_index.h"
#include "modpacks/pack_fixtures.h"
#include "modpacks/reserved_paths.h"
#include "support/tree_snapshot.h"

namespace {

using nlohmann::json;
using pellix::testing::Pack;
using pellix::testing::PackFile;
using pellix::testing::pattern_bytes;
using pellix::testing::ZipEntry;
namespace core = pellix::core;
namespace modpacks = pellix::modpacks;
namespace fs = std::filesystem;

// Runs whole installs in a temporary folder and compares the installer's answer, its progress
// reports and log lines, the requests that reached the mirror, and the files left on disk. A test
// builds a Pack, usually with four_file_pack, puts it on the mirror with publish_pack and calls
// the fixture's install, which gathers everything in an Outcome. Publishing comes first, because
// the installer learns of the archive and its files from the mirror's answers. Runs within one
// test share the mirror, the backend and the folder, which is how repeated installs and retries
// are checked.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    // Passing an error code makes a missing folder read as an empty one instead of throwing, so a
    // comparison with an empty list holds whether the root was emptied or never created.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting makes the result comparable with a fixed
    // list.
    std::ranges::sort(names);
    return names;
}

// Binary mode keeps line endings as they are, which the exact comparisons need. A file that cannot
// be opened yields an empty string, so a comparison with expected text fails in the ordinary way.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Connects a backend to the mirror through TestNetwork. The order of the members matters: runtime
// stands before downloads, whose initializer uses it, and dir stands first so that it is destroyed
// last, after the members that work inside it.
class InstallerTest : public ::testing::Test {
  protected:
    InstallerTest() {
        network->map(mirror.server());
        core::BackendOptions options;
        options.data_dir = dir / "data";
        // Has to happen before Backend::create, because the options are moved into it and a later
        // change would not reach the backend.
        pellix::net::use_http_clients(options, network);
        backend = core::Backend::create(std::move(options)).value();
        backend->state.lock()->settings.concurrency = 8;
        // Zero pauses let a retry follow at once, which keeps the failing runs quick.
        downloads.retry_pauses = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
    }

    // What one run leaves to look at. progress and stage show their last state; reports and lines
    // keep every snapshot and log line in order of arrival, but not the order between the two
    // lists.
    struct Outcome {
        modpacks::InstallResult<fs::path> result;
        modpacks::InstallProgress progress;
        std::string stage;
        std::vector<modpacks::InstallProgress> reports;
        std::vector<std::string> lines;
    };

    // Returns once the installer has finished. The callbacks refer to locals of this method, so
    // they are valid only during the call. on_report runs while the mutex is held; if it caused a
    // report or log line on the same thread, that would lock the mutex a second time.
    Outcome install(const Pack& pack, core::CancelFlag cancel = {}, std::string name = "My Pack",
                    std::function<void(const modpacks::InstallProgress&)> on_report = {}) {
        Outcome out;
        std::mutex mutex;
        const modpacks::InstallerServices services{.backend = *backend,
                                                   .downloads = downloads,
                                                   .modrinth_api = "https://api.modrinth.com/v2/",
                                                   .log = [&](std::string_view line) {
                                                       std::lock_guard lock(mutex);
                                                       out.lines.emplace_back(line);
                                                   }};
        // Starts the tracked stage at the value of a fresh progress, so the two agree before the
        // first report.
        out.stage = out.progress.stage;
        // Tests read out.progress and out.stage after the run, so the installer has to work on
        // these very objects and not on copies.
        modpacks::InstallTracking tracking{
            .context = core::make_untracked_context("install", cancel, &events),
            .progress = out.progress,
            .current_stage = out.stage,
            .reporter = [&](const modpacks::InstallProgress& snapshot) {
                std::lock_guard lock(mutex);
                // Stores a copy, since the progress goes on changing after the report.
                out.reports.push_back(snapshot);
                if (on_report) on_report(snapshot);
            }};
        out.result = modpacks::install_modrinth_version(
            services, {.project_id = pack.project, .version_id = pack.version, .name = name, .root = root()},
            tracking);
        return out;
    }

    // The fixture does not create this folder. A run refused early may leave it missing, which
    // entries treats as empty.
    fs::path root() const { return dir / "instances"; }
    // The folder name joins both IDs, for example AbCd1234-XyZ98765.
    fs::path folder(const Pack& pack) const { return root() / (pack.project + "-" + pack.version); }

    pellix::testing::TempDir dir;
    pellix::testing::Mirror mirror{pellix::testing::kModrinthHosts};
    std::shared_ptr<pellix::testing::TestNetwork> network = std::make_shared<pellix::testing::TestNetwork>();
    std::shared_ptr<core::Backend> backend;
    pellix::testing::RecordingEventSink events;
    core::Runtime runtime;
    pellix::net::DownloadServices downloads{.runtime = runtime};
};

// Five index files, of which a client gets four: mods/server.jar is marked unsupported.
// config/settings.txt is also an override and notes.txt lies in both override folders, so the text
// tells which one won. The bundled, nested and text files under mods probe what the content list
// takes up. Tests address files by position, such as files[3] for c.zip and files[4] for the
// server mod, so the order has to stay.
Pack four_file_pack() {
    Pack pack;
    pack.files = {{"mods/a.jar", pattern_bytes(5000, 1)},
                  {"mods/b.jar", pattern_bytes(7000, 2), "optional", true},
                  {"config/settings.txt", "from the index"},
                  {"resourcepacks/c.zip", pattern_bytes(3000, 3)},
                  {"mods/server.jar", pattern_bytes(100, 4), "unsupported"}};
    pack.entries = {{"overrides/config/settings.txt", "from overrides", true},
                    {"overrides/config/notes.txt", "common", true},
                    {"client-overrides/config/notes.txt", "client", true},
                    {"overrides/mods/bundled.jar", "bundled"},
                    {"overrides/mods/sub/nested.jar", "nested"},
                    {"overrides/mods/readme.txt", "text"}};
    return pack;
}

// Follows one complete run through reports, log and disk. It gives 24 reports: four before the
// downloads, four for each of the four files, and four after them.
TEST_F(InstallerTest, InstallsThePackReportingEveryStageInOrder) {
    const Pack pack = four_file_pack();
    const std::string archive = publish_pack(mirror, pack);
    const Outcome out = install(pack);
    ASSERT_TRUE(out.result) << modpacks::serialize_install_error(out.result.error());
    EXPECT_EQ(*out.result, folder(pack));

    std::vector<double> percents;
    std::vector<std::uint64_t> completed;
    for (const auto& report : out.reports) {
        percents.push_back(report.percent);
        if (report.stage == "download_files" || report.stage == "verify_hashes")
            completed.push_back(report.completed);
    }
    // Each finished file is worth 19.5 points: 10, 29.5, 49, 68.5. The four reports of a file
    // share one value, and the gain shows only when the next group starts; after the fourth file
    // the next report is already at 90.
    EXPECT_EQ(percents, (std::vector<double>{0,  2,  5,  7,  10,   10,   10,   10,   29.5, 29.5, 29.5, 29.5,
                                             49, 49, 49, 49, 68.5, 68.5, 68.5, 68.5, 90,   94,   97,   98}));
    // The count rises on the last of a file's four reports, so a file that is downloaded but not
    // yet verified does not count.
    EXPECT_EQ(completed, (std::vector<std::uint64_t>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4}));
    // A stage start never names a file; the file reports name the index path.
    for (std::size_t i = 4; i < 20; i += 2)
        EXPECT_EQ(out.reports[i].file, "") << i;
    std::vector<std::string> named;
    // Reports 5, 9, 13 and 17 are the first in each group of four to name a file.
    for (std::size_t i = 5; i < 20; i += 4)
        named.push_back(out.reports[i].file);
    // The order in which the files finish is left open; what counts is that each is named once.
    std::ranges::sort(named);
    EXPECT_EQ(named, (std::vector<std::string>{"config/settings.txt", "mods/a.jar", "mods/b.jar",
                                               "resourcepacks/c.zip"}));
    EXPECT_EQ(out.progress.total, 4u);
    // The sizes of the four client files, where 14 is the length of "from the index". They make
    // 15014 bytes, without the 100 of the server mod.
    EXPECT_EQ(out.progress.bytes_total, 5000u + 7000u + 14u + 3000u);
    EXPECT_EQ(out.progress.downloaded, out.progress.bytes_total);
    EXPECT_EQ(out.stage, "finalize");

    // Every start is followed by its success before the next start.
    std::vector<std::string> lines;
    // A count line such as "1/4 complete" carries the download_files prefix and passes the filter
    // too, which makes five lines for each file and twenty in all.
    for (const auto& line : out.lines)
        if (line.starts_with("[install][download_files]") || line.starts_with("[install][verify_hashes]"))
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 20u);
    // Only the first five lines are compared word for word. The count line falls between the start
    // and the success of the hash check.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{
                  "[install][download_files] starting", "[install][download_files] success",
                  "[install][verify_hashes] starting", "[install][download_files] 1/4 complete",
                  "[install][verify_hashes] success"}));
    EXPECT_EQ(out.lines.front(), "[install][fetch_version] starting");
    EXPECT_EQ(out.lines.back(), "[install][finalize] success");

    // Overrides win over downloads, client overrides over common ones; the server-only mod is absent.
    const fs::path installed = folder(pack);
    EXPECT_EQ(read(installed / "config/settings.txt"), "from overrides");
    EXPECT_EQ(read(installed / "config/notes.txt"), "client");
    EXPECT_EQ(read(installed / "mods/a.jar"), pack.files[0].body);
    EXPECT_FALSE(fs::exists(installed / "mods/server.jar"));
    // Compared as text, so the stored index has to keep the indentation and key order as well as
    // the values.
    EXPECT_EQ(read(installed / "modrinth.index.json"), pack.index().dump(2));

    const json identity = json::parse(read(installed / "pellix-instance.json"));
    // nlohmann's json keeps object keys sorted, so dump(2) gives the same text whatever the order
    // written here. "My Pack" is the name passed to install, while "Test Pack" comes from the pack
    // itself.
    const json expected_identity = json{{"dependencies", pack.dependencies},
                                        {"instance_path", installed.string()},
                                        {"name", "My Pack"},
                                        {"pack_name", "Test Pack"},
                                        {"pack_version", "1.0.0"},
                                        {"project_id", "AbCd1234"},
                                        {"version_id", "XyZ98765"}};
    EXPECT_EQ(read(installed / "pellix-instance.json"), expected_identity.dump(2));
    // Direct .jar and .zip children of the content folders, mods first; nothing nested, no text.
    const json content = json::parse(read(installed / "pack-content-files.json"));
    std::vector<std::string> listed;
    for (const auto& file : content)
        listed.push_back(file["path"]);
    // The three mods lead the list. Sorting just these leaves their own order open, while c.zip
    // must still come fourth.
    std::ranges::sort(listed.begin(), listed.begin() + 3);
    EXPECT_EQ(listed, (std::vector<std::string>{"mods/a.jar", "mods/b.jar", "mods/bundled.jar",
                                                "resourcepacks/c.zip"}));
    // Comparing the whole object also shows that an entry holds nothing besides the path and the
    // SHA-512 of the file.
    EXPECT_EQ(content.back(), (json{{"hash", pellix::testing::sha512_hex(pack.files[3].body)},
                                    {"path", "resourcepacks/c.zip"}}));
    // No listed path contains a space, so a space could only come from formatting: this list is
    // compact JSON, unlike the indented instance file.
    EXPECT_EQ(read(installed / "pack-content-files.json").find(' '), std::string::npos);

    // Only the instance folder remains: neither the download nor the staging folder.
    EXPECT_EQ(entries(root()), std::vector<std::string>{pack.project + "-" + pack.version});
    // Not even a request for the server mod arrived, so it was skipped before the downloads and
    // not removed after them.
    EXPECT_EQ(mirror.log.count(pack.file_path(pack.files[4])), 0);
}

// Installs over its own result, then over metadata that does not fit, and last over a folder
// without metadata. Only the first is answered as a success.
TEST_F(InstallerTest, AFinishedFolderIsAnsweredAsItIsAndOthersAreLeftAlone) {
    const Pack pack = four_file_pack();
    publish_pack(mirror, pack);
    ASSERT_TRUE(install(pack).result);
    const auto before = pellix::testing::snapshot_tree(root());

    const Outcome again = install(pack);
    ASSERT_TRUE(again.result);
    EXPECT_EQ(pellix::testing::snapshot_tree(root()), before);
    // The second run fetches the archive again, which makes two requests for it, but no pack file:
    // mods/a.jar stays at one.
    EXPECT_EQ(mirror.log.count(pack.file_path(pack.files[0])), 1);
    EXPECT_EQ(mirror.log.count(pack.archive_path()), 2);
    // The progress is filled as after a full download, so a caller sees a complete install
    // although no pack file was transferred.
    EXPECT_EQ(again.progress.completed, 4u);
    EXPECT_EQ(again.progress.downloaded, again.progress.bytes_total);
    EXPECT_EQ(again.reports.back().stage, "finalize");

    // Metadata of another version, and a folder without metadata, are refused untouched.
    std::ofstream(folder(pack) / "pellix-instance.json") << R"({"project_id":"AbCd1234","version_id":7})";
    // The temporary stream above closes at the end of its statement, so the new metadata is on
    // disk before this run. Its version_id is the number 7, which cannot match the requested text.
    const Outcome other = install(pack);
    ASSERT_FALSE(other.result);
    EXPECT_EQ(other.result.error().message,
              "Existing instance metadata does not match the requested version");
    EXPECT_EQ(other.result.error().path, (folder(pack) / "pellix-instance.json").string());
    // With the metadata gone there is nothing to compare, so the message differs. The folder may
    // hold a user's files and must not be replaced.
    fs::remove(folder(pack) / "pellix-instance.json");
    const Outcome bare = install(pack);
    ASSERT_FALSE(bare.result);
    EXPECT_EQ(bare.result.error().stage, "prepare_instance");
    EXPECT_EQ(bare.result.error().message,
              "Instance folder already exists without valid metadata; preserve it before retrying");
    EXPECT_EQ(entries(root()), std::vector<std::string>{pack.project + "-" + pack.version});
}

TEST_F(InstallerTest, ARetryAfterAnInterruptedDownloadStartsCleanAndCompletes) {
    Pack pack = four_file_pack();
    publish_pack(mirror, pack);
    // The first run loses the CDN halfway: one file is missing there.
    mirror.put("cdn.modrinth.com", pack.file_path(pack.files[3]), "");
    const Outcome broken = install(pack);
    ASSERT_FALSE(broken.result);
    // The mirror serves 0 bytes where the index gives 3000 for c.zip, so the length check reports
    // the failure and not the hash check.
    EXPECT_EQ(broken.result.error().message, "Downloaded length does not match metadata");
    EXPECT_EQ(broken.result.error().url, pack.file_url(pack.files[3]));
    // Files that had already arrived are gone as well, so the retry finds nothing old to build on.
    EXPECT_EQ(entries(root()), std::vector<std::string>{});

    // Puts the proper c.zip back in place of the empty one.
    publish_pack(mirror, pack);
    const Outcome retried = install(pack);
    ASSERT_TRUE(retried.result) << modpacks::serialize_install_error(retried.result.error());
    EXPECT_EQ(read(folder(pack) / "resourcepacks/c.zip"), pack.files[3].body);
    EXPECT_EQ(entries(root()), std::vector<std::string>{pack.project + "-" + pack.version});
}

TEST_F(InstallerTest, AChecksumMismatchFailsUnderVerifyHashesAndLeavesNothing) {
    const Pack pack = four_file_pack();
    publish_pack(mirror, pack);
    // The replacement is also 5000 bytes long and differs only in content, so it passes the length
    // check and just the hash can tell it apart.
    mirror.put("cdn.modrinth.com", pack.file_path(pack.files[0]), pattern_bytes(5000, 99));
    const Outcome out = install(pack);
    ASSERT_FALSE(out.result);
    const auto& error = out.result.error();
    EXPECT_EQ(error.stage, "verify_hashes");
    EXPECT_EQ(error.message, "Downloaded file checksum mismatch");
    EXPECT_EQ(error.expected_hash, pellix::testing::sha512_hex(pack.files[0].body));
    EXPECT_EQ(error.actual_hash, pellix::testing::sha512_hex(pattern_bytes(5000, 99)));
    EXPECT_EQ(error.url, pack.file_url(pack.files[0]));
    // Stops the test when there is no path, as the next line dereferences it.
    ASSERT_TRUE(error.path);
    // The path points into the staging folder, whose name ends in "-partial". The error still
    // names it although the folder has been removed.
    EXPECT_TRUE(error.path->ends_with("-partial/mods/a.jar")) << *error.path;
    EXPECT_EQ(entries(root()), std::vector<std::string>{});
}

TEST_F(InstallerTest, ACancelDuringTheDownloadsEndsCancelledAndLeavesNothing) {
    Pack pack = four_file_pack();
    publish_pack(mirror, pack);
    core::CancelFlag cancel;
    // The held answer may look at the release only after this test has returned, so it holds a
    // share of it (and a copy of the flag, which shares the flag) rather than a reference.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    // The cancel comes from inside a download: the request for config/settings.txt sets the flag
    // and then keeps its answer back, so the installer has to notice the flag while that transfer
    // is open.
    mirror.hook(pack.file_path(pack.files[2]), [cancel, release] {
        cancel.set();
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Ends the wait in the hook after about 600 ms; without it the loop there would never finish.
    std::thread releaser([release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        *release = true;
    });
    const Outcome out = install(pack, cancel);
    // Joined before the first ASSERT, which may return from the test: destroying a thread that is
    // still joinable ends the whole program.
    releaser.join();
    ASSERT_FALSE(out.result);
    EXPECT_EQ(out.result.error().stage, "cancelled");
    EXPECT_EQ(out.result.error().message, "Operation cancelled");
    EXPECT_EQ(entries(root()), std::vector<std::string>{});
}

// The first four cases fail on the form of an ID: too long, a dot, empty, a slash. Other123 is
// well formed and fails only when the fetched version turns out to belong to another project.
TEST_F(InstallerTest, IdsAndVersionFilesAreCheckedBeforeAnyDownload) {
    struct Case {
        std::string project;
        std::string version;
        std::string message;
    };
    const std::vector<Case> cases = {{"AbCd1234", std::string(97, 'v'), "Invalid project or version ID"},
                                     {"", "XyZ98765", "Invalid project or version ID"},
                                     {"AbCd1234", "1.0", "Invalid project or version ID"},
                                     {"AbCd/234", "XyZ98765", "Invalid project or version ID"},
                                     {"Other123", "XyZ98765", "Version belongs to a different project"}};
    // Published once with the default IDs; the cases change only what is asked for.
    publish_pack(mirror, four_file_pack());
    for (const Case& c : cases) {
        Pack pack = four_file_pack();
        pack.project = c.project;
        pack.version = c.version;
        const Outcome out = install(pack);
        ASSERT_FALSE(out.result) << c.project;
        EXPECT_EQ(out.result.error().stage, "fetch_version");
        EXPECT_EQ(out.result.error().message, c.message) << c.project << " " << c.version;
    }
    EXPECT_EQ(mirror.log.count("/v2/version/" + std::string(97, 'v')), 0);
    // Three cases ask for XyZ98765, but the empty and the slashed project ID are refused before
    // any request, which leaves the one made for Other123.
    EXPECT_EQ(mirror.log.count("/v2/version/XyZ98765"), 1);

    using modpacks::VersionFile;
    // Returns a copy of the name, because the chosen pointer leads into this lambda's own vector.
    // Null, for no suitable file, becomes "none".
    const auto pick = [](std::vector<VersionFile> files) {
        const VersionFile* chosen = modpacks::select_mrpack_file(files);
        return chosen == nullptr ? std::string("none") : chosen->filename;
    };
    // The flagged b.mrpack beats the unflagged one before it, and c.zip is passed over despite its
    // flag and later place.
    EXPECT_EQ(
        pick({{"", "a.mrpack", false, {}, {}}, {"", "b.mrpack", true, {}, {}}, {"", "c.zip", true, {}, {}}}),
        "b.mrpack");
    // When the flags are equal, all unset here and all set in the next check, the last file wins.
    EXPECT_EQ(pick({{"", "a.mrpack", false, {}, {}}, {"", "b.mrpack", false, {}, {}}}), "b.mrpack");
    EXPECT_EQ(pick({{"", "a.mrpack", true, {}, {}}, {"", "b.mrpack", true, {}, {}}}), "b.mrpack");
    // The extension is matched in lower case only, so even a flagged file is not chosen.
    EXPECT_EQ(pick({{"", "pack.MRPACK", true, {}, {}}}), "none");
}

// Every hostile archive is refused with its message while nothing exists outside the staging
// folder, and the run leaves nothing behind.
TEST_F(InstallerTest, HostileArchivesAreRefusedAndLeaveNothing) {
    // change alters a fresh valid pack, so the expected message can be traced to that one
    // alteration.
    struct Case {
        std::string name;
        std::function<void(Pack&)> change;
        std::string stage;
        std::string message;
    };
    // Builds a change that appends one archive entry. The inner lambda captures by copy because it
    // runs after the arguments of this call are gone.
    const auto entry = [](std::string name, std::string data = "x", std::uint32_t attributes = 0) {
        return [=](Pack& pack) {
            pack.entries.push_back({name, data, false, std::nullopt, std::nullopt, attributes});
        };
    };
    // Renames the first index file, to test paths that come from the index and not from the
    // archive's entries.
    const auto path = [](std::string file_path) {
        return [=](Pack& pack) { pack.files[0].path = file_path; };
    };
    // Letter case does not count when paths are compared: overrides/MODS/a.jar meets mods/a.jar.
    // Overriding a mod is refused, whereas the unchanged pack overrides config/settings.txt and
    // installs. The octal modes are Unix file types: 0120777 is a symbolic link and 0020644 a
    // character device.
    const std::vector<Case> cases = {
        {"climbing entry", entry("overrides/../../evil.txt"), "read_index", "Unsafe archive path"},
        {"absolute entry", entry("/etc/evil"), "read_index", "Unsafe archive path"},
        {"backslash entry", entry("overrides\\evil.txt"), "read_index", "Unsafe archive path"},
        {"drive entry", entry("C:/evil.txt"), "read_index", "Unsafe archive path"},
        {"device name entry", entry("overrides/config/nul"), "read_index", "Unsafe archive path"},
        {"case twins",
         [](Pack& p) {
             // The two names would become one file on a file system that ignores letter case, and
             // one text would silently replace the other.
             p.entries.push_back({"overrides/Read.txt", "a"});
             p.entries.push_back({"overrides/read.TXT", "b"});
         },
         "read_index", "Duplicate archive entries"},
        {"reserved override", entry("overrides/instance.json"), "read_index",
         std::string(modpacks::kReservedPathMessage)},
        {"world override", entry("overrides/Saves/World/level.dat"), "read_index",
         std::string(modpacks::kReservedPathMessage)},
        {"symbolic link", entry("overrides/link", "/etc/passwd", pellix::testing::unix_attributes(0120777)),
         "read_index", "Archive symbolic links are not supported"},
        {"device", entry("overrides/tty", "", pellix::testing::unix_attributes(0020644)), "read_index",
         "Archive entries must be files or folders"},
        {"climbing file", path("../outside.jar"), "read_index", "Unsafe relative path"},
        {"absolute file", path("/tmp/outside.jar"), "read_index", "Unsafe relative path"},
        {"backslash file", path("mods\\a.jar"), "read_index", "Unsafe relative path"},
        {"drive file", path("C:/a.jar"), "read_index", "Unsafe relative path"},
        {"reserved device file", path("mods/aux.jar"), "read_index", "Reserved Windows path"},
        {"reserved file", path("pellix-instance.json"), "read_index",
         std::string(modpacks::kReservedPathMessage)},
        {"case twin files", [](Pack& p) { p.files[1].path = "MODS/A.jar"; }, "read_index",
         "Duplicate file paths in the pack"},
        {"no hashes",
         [](Pack& p) {
             p.files[0].body = "unhashed";
             // A marker, not a real entry: a change can edit only the Pack, not the hashes in its
             // index, so this asks the loop below to empty them.
             p.entries.push_back({"#nohash", ""});
         },
         "read_index", "A file has no SHA-512 or SHA-1 checksum"},
        {"override of a mod", entry("overrides/MODS/a.jar"), "read_index",
         "An override conflicts with a verified mod or library file"},
        {"two loaders", [](Pack& p) { p.dependencies["quilt-loader"] = "0.23.0"; }, "read_index",
         "The pack declares incompatible loaders"},
        {"unknown loader",
         [](Pack& p) {
             // Replaces the whole map, so liteloader is the only loader named and the refusal
             // cannot come from a conflict of two.
             p.dependencies = {{"minecraft", "1.20.1"}, {"liteloader", "1"}};
         },
         "read_index", "The pack uses an unsupported loader"},
        {"zip bomb",
         [](Pack& p) {
             // The entry claims 33ull << 30 bytes, which is 33 GiB or 35,433,480,192, while its
             // data are four bytes. The limit therefore has to act on the declared size, before
             // anything is unpacked.
             p.entries.push_back({"overrides/bomb.bin", "tiny", false, 33ull << 30});
         },
         "read_index", "Expanded archive exceeds 32 GiB"},
    };
    for (const Case& c : cases) {
        Pack pack = four_file_pack();
        pack.version = "Hostile01";
        c.change(pack);
        // Takes the marker out so that it never becomes an entry of the archive.
        std::vector<ZipEntry> kept;
        bool no_hash = false;
        for (auto& e : pack.entries) {
            if (e.name == "#nohash")
                no_hash = true;
            else
                kept.push_back(e);
        }
        pack.entries = kept;
        std::string archive;
        if (no_hash) {
            json index = pack.index();
            index["files"][0]["hashes"] = json::object();
            archive = pack.mrpack(index.dump());
        }
        publish_pack(mirror, pack, archive);
        const Outcome out = install(pack);
        // error() needs a failed result, so an archive that is accepted ends the test here under
        // its case name.
        ASSERT_FALSE(out.result) << c.name;
        EXPECT_EQ(out.result.error().stage, c.stage) << c.name;
        EXPECT_EQ(out.result.error().message, c.message) << c.name;
        EXPECT_EQ(entries(root()), std::vector<std::string>{}) << c.name;
        // A refusal in read_index comes before the downloads, so the first pack file must not have
        // been requested.
        EXPECT_EQ(mirror.log.count(pack.file_path(pack.files[0])), 0) << c.name;
    }
}

}  // namespace
