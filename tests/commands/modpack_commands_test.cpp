// Modrinth packs through the command layer, as the interface drives them: install_modpack from the
// Modrinth API and CDN on loopback, and the .mrpack preview and import, each ending in the real
// preparation of the game and its loader (Fabric, Quilt, Forge or NeoForge) from the game mirror.

#include <functional>

#include "core/uuid.h"
#include "modpack_fixture.h"

namespace {

using namespace pellix::testing::modpack_commands;

constexpr std::string_view kRequest = "7d444840-9dc0-11d1-b245-5ffdce74fad2";

// One fixture takes all four packs in turn, so each round also runs beside the instances of the
// rounds before it. A round publishes its pack, installs it and then compares the answer, the
// stored record, the files in the folder and the progress events with what the pack should give.
TEST_F(ModpackCommandsTest, InstallsPacksOfEveryLoaderReadyToPlay) {
    struct Case {
        std::string key;
        std::string version;
        std::string loader;
        std::string project;
    };
    // The loader versions must be ones that the fixture's publish_game has put on the mirror,
    // since the preparation fetches the loader from there.
    const std::vector<Case> cases = {{"fabric-loader", "0.15.0", "fabric", "FabricPk"},
                                     {"quilt-loader", "0.23.0", "quilt", "QuiltPk1"},
                                     {"forge", "47.2.0", "forge", "ForgePk1"},
                                     {"neoforge", "47.1.106", "neoforge", "NeoPack1"}};
    for (const Case& c : cases) {
        const Pack pack = pellix::testing::realistic_pack(c.key, c.version, 240, c.project);
        publish_pack(mirror, pack);
        // Drops the events of the round before; otherwise the percent list below would hold the
        // reports of several installs.
        events.clear();
        json args = install_args(pack);
        // install_args puts the same task id into each call, so it is taken out here and the four
        // installs do not share one.
        args.erase("taskId");
        const auto answer = call("install_modpack", args);
        ASSERT_TRUE(answer.ok) << c.loader << " " << error_text(answer);
        // The instance id is built from the pack: project, a hyphen and the version. The same
        // string names its folder and its record.
        const std::string id = pack.project + "-" + pack.version;
        const fs::path folder = instances() / id;
        EXPECT_EQ(answer.json(), folder.string()) << c.loader;

        const core::Instance instance = core::load_instance(*backend, id).value();
        EXPECT_EQ(instance.status, "ready") << c.loader;
        EXPECT_EQ(instance.loader, c.loader);
        EXPECT_EQ(instance.loader_version, c.version);
        EXPECT_EQ(instance.minecraft, "1.20.1");
        EXPECT_TRUE(catalogued(id)) << c.loader;
        EXPECT_TRUE(fs::is_regular_file(folder / "runtime.json")) << c.loader;
        EXPECT_EQ(read(folder / "options.txt"), "renderDistance:12\n");
        EXPECT_EQ(read(folder / "mods/mod-239.jar"), pack.files[239].body);
        // The pack holds these for servers only, so a client install has to leave out both the mod
        // and the server override.
        EXPECT_FALSE(fs::exists(folder / "mods/server-only.jar"));
        EXPECT_FALSE(fs::exists(folder / "server.properties"));
        EXPECT_EQ(json::parse(read(folder / "pack-content-files.json")).size(), 240u + 2u + 1u + 1u)
            << c.loader;

        // The exact percent sequence: four reports per file the client downloads (all but the
        // server-only mod).
        const int total = static_cast<int>(pack.files.size()) - 1;
        std::vector<double> percents;
        for (const auto& event : events.named("install-progress"))
            percents.push_back(event.json()["percent"]);
        // The first four values come before any file. File k then reports 10 + 78 * k / total four
        // times: the first file gives 10, and the last stays below 88 because k ends at total - 1.
        // The four closing values follow, so the list has 4 + 4 * total + 4 entries.
        std::vector<double> expected{0, 2, 5, 7};
        for (int k = 0; k < total; ++k)
            for (int r = 0; r < 4; ++r)
                expected.push_back(10.0 + 78.0 * k / total);
        for (double p : {90.0, 94.0, 97.0, 98.0})
            expected.push_back(p);
        // The doubles are compared for equality, so the formula above has to keep its order of
        // operations; a regrouped one could differ in the last bit.
        EXPECT_EQ(percents, expected) << c.loader;
        const json last_task = events.named("activity-task").back().json();
        EXPECT_EQ(last_task.value("status", ""), "completed");
        EXPECT_EQ(last_task.value("provider", ""), "modrinth");
        // The distance of c from the start of the vector is the index of the round, which works
        // because c is a reference into it. In the third round, forge, the index is 2 and three
        // folders are expected, so each install adds exactly one.
        EXPECT_EQ(entries(instances()).size(), static_cast<std::size_t>(&c - cases.data() + 1)) << c.loader;
    }
}

// Both calls name the same project and version and so lead to the same folder. The second must
// succeed through the preparation alone, without progress reports of a pack install.
TEST_F(ModpackCommandsTest, ReinstallingPreparesTheExistingFolderWithoutDownloads) {
    const Pack pack = pellix::testing::realistic_pack("fabric-loader", "0.15.0", 20);
    publish_pack(mirror, pack);
    ASSERT_TRUE(call("install_modpack", install_args(pack)).ok);
    events.clear();
    json again = install_args(pack);
    // The second call gets a task id of its own, as the first has already used the one from
    // install_args.
    again["taskId"] = "0b6c1e5e-7d16-4f3c-9a2e-3f1f4c5b6a7d";
    const auto answer = call("install_modpack", again);
    ASSERT_TRUE(answer.ok) << error_text(answer);
    EXPECT_TRUE(events.named("install-progress").empty());
    // The mirror's log covers both installs, so a count of 1 means that the first one fetched the
    // file and the second did not ask for it again.
    EXPECT_EQ(mirror.log.count(pack.archive_path()), 1);
    EXPECT_EQ(mirror.log.count(pack.file_path(pack.files[0])), 1);
}

// Runs three unsuccessful installs one after another on the same fixture: a file with wrong
// content, a cancel during the downloads and an id that is refused. After each one the instances
// folder must be empty, so what one leaves behind would also show in the next.
TEST_F(ModpackCommandsTest, FailuresAndCancelsLeaveNoFolderNoJournalAndNoRecord) {
    Pack pack = pellix::testing::realistic_pack("fabric-loader", "0.15.0", 30);
    publish_pack(mirror, pack);
    // A wrong file: the checksum fails after its retries.
    mirror.put("cdn.modrinth.com", pack.file_path(pack.files[4]),
               pattern_bytes(pack.files[4].body.size(), 1));
    // The wrong file has the length of the right one, so its size gives nothing away and only the
    // checksum can reject it.
    auto answer = call("install_modpack", install_args(pack));
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(error_text(answer), "modpack: [verify_hashes] Downloaded file checksum mismatch");
    const json failure = events.named("install-progress").back().json();
    EXPECT_EQ(failure.value("status", ""), "failure");
    EXPECT_EQ(failure.value("stage", ""), "verify_hashes");
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
    EXPECT_FALSE(catalogued(pack.project + "-" + pack.version));
    EXPECT_FALSE(core::has_busy_marks(*backend));

    // A cancel while the files download.
    publish_pack(mirror, pack);
    // Set on the thread that serves the file and read on the test's thread, hence atomic.
    std::atomic<bool> reached{false};
    // Holds the answer for this file back for 400 ms, so that the cancel below arrives while the
    // download is still open.
    mirror.hook(pack.file_path(pack.files[10]), [&] {
        reached = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    });
    json args = install_args(pack);
    args["taskId"] = "0b6c1e5e-7d16-4f3c-9a2e-3f1f4c5b6a7d";
    auto responder = start("install_modpack", args);
    // A cancel sent before the file is asked for could hit an earlier step and would not test the
    // download.
    while (!reached)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(call("cancel_operation", {{"id", "0b6c1e5e-7d16-4f3c-9a2e-3f1f4c5b6a7d"}}).ok);
    answer = responder->wait();
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(error_text(answer), "cancelled: [cancelled] Operation cancelled");
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
    EXPECT_FALSE(catalogued(pack.project + "-" + pack.version));

    // A refused id is answered by the installer before any request.
    json bad = install_args(pack);
    bad["versionId"] = "1.0";
    bad.erase("taskId");
    EXPECT_EQ(error_text(call("install_modpack", bad)),
              "modpack: [fetch_version] Invalid project or version ID");
    EXPECT_EQ(mirror.log.count("/v2/version/1.0"), 0);
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
}

// Follows one file through preview, a refused import, an accepted import and a dialog that is
// closed without a choice. The hash from the preview ties the steps together: the import compares
// the file with it and refuses any other content.
TEST_F(ModpackCommandsTest, ImportsAPreviewedFileAndRefusesOneThatChanged) {
    const Pack pack = pellix::testing::realistic_pack("quilt-loader", "0.23.0", 25);
    const std::string archive = publish_pack(mirror, pack);
    // Lies beside the backend's data folder, not in it, as a file picked by the user would.
    const fs::path source = data.path() / "Downloads" / "My Pack.mrpack";
    fs::create_directories(source.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the preview reads it.
    std::ofstream(source, std::ios::binary) << archive;

    dialogs.choose(source);
    const auto preview = call("choose_mrpack_file");
    ASSERT_TRUE(preview.ok) << error_text(preview);
    const json shown = preview.json();
    EXPECT_EQ(shown.dump(), json::parse(preview.text).dump());
    std::vector<std::string> keys;
    // The plain json type sorts its keys, which would hide the order they were sent in. The
    // ordered type keeps them as they stand in the text.
    const auto ordered = nlohmann::ordered_json::parse(preview.text);
    for (const auto& [key, value] : ordered.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"path", "name", "minecraft", "loader", "loader_version", "version",
                                        "files", "download_bytes", "archive_bytes", "sha256"}));
    EXPECT_EQ(shown["loader"], "quilt");
    EXPECT_EQ(shown["files"], 27);
    EXPECT_EQ(shown["sha256"], pellix::testing::sha256_hex(archive));
    EXPECT_EQ(shown["archive_bytes"], archive.size());

    // The file changed after the preview: refused, nothing left.
    std::ofstream(source, std::ios::binary | std::ios::app) << " ";
    // The blanks around the name must be trimmed by the import, and the request id becomes the id
    // and the folder name of the instance.
    json args = {{"path", source.string()},
                 {"expectedHash", shown["sha256"]},
                 {"name", "  Imported  "},
                 {"requestId", kRequest},
                 {"taskId", kTask}};
    auto answer = call("import_mrpack", args);
    // One appended blank is enough: the hash no longer matches the previewed one.
    EXPECT_EQ(error_text(answer), "mrpack_changed: The archive changed after preview. Choose it again.");
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
    EXPECT_FALSE(catalogued(kRequest));

    // Writes the previewed bytes again without the blank, so the same expectedHash fits once more.
    std::ofstream(source, std::ios::binary | std::ios::trunc) << archive;
    // Only the task id is new. The request id stays the same, which shows that the refused import
    // did not use it up.
    args["taskId"] = "0b6c1e5e-7d16-4f3c-9a2e-3f1f4c5b6a7d";
    answer = call("import_mrpack", args);
    ASSERT_TRUE(answer.ok) << error_text(answer);
    const json record = answer.json();
    EXPECT_EQ(record["name"], "Imported");
    EXPECT_EQ(record["provider"], "mrpack");
    EXPECT_EQ(record["loader"], "quilt");
    EXPECT_EQ(record["status"], "ready");
    const fs::path folder = instances() / std::string(kRequest);
    for (const char* file :
         {"instance.json", "modrinth.index.json", "mrpack-source.json", "provider-files.json",
          "pack-content-files.json", "runtime.json", "saves", "logs"})
        EXPECT_TRUE(fs::exists(folder / file)) << file;
    // The import works on its own copy of the archive, and that copy must not stay in the finished
    // instance.
    EXPECT_FALSE(fs::exists(folder / "input.mrpack"));
    // The import's [path, size] list was checked by the preparation and rewritten as the receipts
    // of the 25 client mods.
    const json receipts = json::parse(read(folder / "provider-files.json"));
    EXPECT_EQ(receipts.size(), 25u);
    EXPECT_TRUE(receipts[0].contains("sha256"));
    EXPECT_EQ(json::parse(read(folder / "mrpack-source.json"))["sha256"], shown["sha256"]);
    EXPECT_EQ(read(folder / "options.txt"), "renderDistance:12\n");
    EXPECT_TRUE(catalogued(kRequest));
    // Exactly one folder after two imports: the refused one left none, not even under another
    // name.
    EXPECT_EQ(entries(instances()), std::vector<std::string>{std::string(kRequest)});

    // Nothing chosen answers null; the dialog offers only Modrinth packs.
    dialogs.cancel();
    EXPECT_EQ(call("choose_mrpack_file").text, "null");
    // Two dialogs were opened in this test, the one that chose the file and the one just
    // cancelled.
    ASSERT_EQ(dialogs.shown_filters.size(), 2u);
    EXPECT_EQ(dialogs.shown_filters[0][0].name, "Modrinth pack");
    EXPECT_EQ(dialogs.shown_filters[0][0].extensions, std::vector<std::string>{"mrpack"});
}

// The import reads its copy of the archive once more for the overrides, after the downloads. A copy
// that is no ZIP archive by then, or one whose override entry's header is damaged, fails the import
// with a message that says which; the ZIP reader's own words come along as the detail.
TEST_F(ModpackCommandsTest, AnImportWhoseArchiveCopyBreaksSaysWhatCouldNotBeRead) {
    // Three mods are enough here: the first one's download is the moment at which the copy is
    // damaged.
    const Pack pack = pellix::testing::realistic_pack("fabric-loader", "0.15.0", 3);
    const std::string archive = publish_pack(mirror, pack);
    const fs::path source = data.path() / "Downloads" / "Broken.mrpack";
    fs::create_directories(source.parent_path());
    std::ofstream(source, std::ios::binary) << archive;
    dialogs.choose(source);
    const auto preview = call("choose_mrpack_file");
    ASSERT_TRUE(preview.ok) << error_text(preview);

    // The local header of the first override entry: its name follows the 30 bytes of the header.
    const std::size_t override_header = archive.find("overrides/") - 30;
    // Guards the offset. If the text were first found anywhere but at the start of an entry's
    // name, stepping back 30 bytes would not land on the signature of a local header, and the
    // damage below would hit the wrong place.
    ASSERT_EQ(archive.substr(override_header, 4), std::string("PK\x03\x04", 4));
    struct Case {
        std::string_view message;
        std::function<void(const fs::path&)> damage;
    };
    const std::vector<Case> cases{
        {"Cannot reopen archive",
         [](const fs::path& copy) {
             // Replaces the whole content, so the reader finds no archive structure at all and the
             // reopening fails.
             std::ofstream(copy, std::ios::binary | std::ios::trunc) << "not a zip";
         }},
        {"Cannot read override",
         [override_header](const fs::path& copy) {
             // Opening for both reading and writing keeps the content, so only four bytes change.
             // The directory at the end of the ZIP file stays whole: the archive still opens, and
             // the error comes when the entry itself is read.
             std::fstream file(copy, std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(static_cast<std::streamoff>(override_header));
             file << "XXXX";
         }},
    };
    for (const Case& c : cases) {
        // Counts the copies found. Without it, a hook that found nothing would look like an import
        // that merely gave another answer.
        std::atomic<int> damaged{0};
        mirror.hook(pack.file_path(pack.files[0]), [&] {
            // The folder the copy lies in is not known to the test, so the hook searches the whole
            // data folder. The error code makes the search end quietly, instead of throwing on the
            // serving thread, if a folder disappears meanwhile.
            std::error_code ec;
            for (fs::recursive_directory_iterator it(data.path() / "Pellix", ec), end; !ec && it != end;
                 it.increment(ec))
                if (it->path().filename() == "input.mrpack") {
                    c.damage(it->path());
                    ++damaged;
                }
        });
        // New ids in each round keep the two imports apart; the file and its previewed hash stay
        // the same, since only the copy is damaged.
        const json args = {{"path", source.string()},
                           {"expectedHash", preview.json()["sha256"]},
                           {"requestId", pellix::core::new_uuid_v4()},
                           {"taskId", pellix::core::new_uuid_v4()}};
        const auto answer = call("import_mrpack", args);
        EXPECT_EQ(damaged, 1) << c.message;
        EXPECT_EQ(error_text(answer), "mrpack_archive: " + std::string(c.message)) << answer.text;
        // A successful answer or a missing field gives null here, so the check below fails with
        // the answer's text instead of throwing.
        const json detail =
            answer.ok ? json() : answer.json().value("context", json::object()).value("detail", json());
        // The detail has to add something: a text that only repeats the message would not pass.
        EXPECT_TRUE(detail.is_string() && !detail.get<std::string>().empty() && detail != c.message)
            << answer.text;
        EXPECT_EQ(entries(instances()), std::vector<std::string>{}) << c.message;
        EXPECT_FALSE(pellix::core::has_busy_marks(*backend));
    }
}

// An override the disk refuses (a file where the pack wants a folder) fails with the file system's
// error, not as a broken archive, and leaves nothing behind.
TEST_F(ModpackCommandsTest, AnOverrideTheDiskRefusesFailsWithTheFileSystemsError) {
    // The first entry makes `shaders` a file, the second needs a folder of that name. The ZIP file
    // itself is sound, so the preview accepts it and the clash appears only when the overrides are
    // written.
    Pack pack = pellix::testing::realistic_pack("fabric-loader", "0.15.0", 2);
    pack.entries.push_back({"overrides/shaders", "a file"});
    pack.entries.push_back({"client-overrides/shaders/extra.txt", "inside a file"});
    const std::string archive = publish_pack(mirror, pack);
    const fs::path source = data.path() / "Downloads" / "Clash.mrpack";
    fs::create_directories(source.parent_path());
    std::ofstream(source, std::ios::binary) << archive;
    dialogs.choose(source);
    const auto preview = call("choose_mrpack_file");
    ASSERT_TRUE(preview.ok) << error_text(preview);

    const auto answer = call("import_mrpack", {{"path", source.string()},
                                               {"expectedHash", preview.json()["sha256"]},
                                               {"requestId", pellix::core::new_uuid_v4()},
                                               {"taskId", pellix::core::new_uuid_v4()}});
    ASSERT_FALSE(answer.ok);
    // Only the error code is compared, because the words behind it depend on the file system.
    EXPECT_TRUE(error_text(answer).starts_with("filesystem: ")) << answer.text;
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
    EXPECT_FALSE(pellix::core::has_busy_marks(*backend));
}

}  // namespace
