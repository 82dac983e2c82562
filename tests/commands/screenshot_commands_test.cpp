#include "commands/screenshot_commands.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "core/backend.h"

namespace pellix::commands {
namespace {

namespace fs = std::filesystem;

class Screenshots : public ::testing::Test {
  protected:
    testing::LongOpsBackend env;
    testing::RecordingScope scope;
    testing::RecordingOpener opener;
    // Built from `opener`, so it must stay declared after it; paths opened through the window are
    // read from opener.opened.
    testing::OpeningWindow window{opener};
};

TEST_F(Screenshots, ListsPicturesAcrossInstances) {
    // Two instances share a name, so only the instance id in a record can tell their pictures
    // apart.
    env.add_instance("one", "Same name");
    env.add_instance("two", "Same name");
    env.add_instance("none", "No folder");
    env.dir.write("data/instances/one/screenshots/a.png", "12345");
    // None of the next three counts as a picture: one has another extension, "png" has no dot, and
    // ".png" is a bare dot name without an extension. "B.JPEG" shows that letter case does not
    // matter.
    env.dir.write("data/instances/one/screenshots/notes.txt", "x");
    env.dir.write("data/instances/one/screenshots/png", "x");
    env.dir.write("data/instances/one/screenshots/.png", "x");
    env.dir.write("data/instances/two/screenshots/B.JPEG", "123");
    const fs::path old = env.dir.write("data/instances/two/screenshots/old.jpg", "1");
    // utimes takes the access time and then the modification time. Both are set to 100 seconds
    // before the epoch.
    const struct timeval before_1970[2] = {{-100, 0}, {-100, 0}};
    ASSERT_EQ(::utimes(old.c_str(), before_1970), 0);

    const auto listed = scan_screenshots(*env.backend, scope);
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& record : *listed) {
        seen.emplace_back(record["instance"].get<std::string>(),
                          fs::path(record["path"].get<std::string>()).filename());
        EXPECT_EQ(record["name"], "Same name");
        EXPECT_EQ(record.begin().key(), "instance");
    }
    // Sorting makes the comparison independent of scan order. Capitals sort first, so "B.JPEG"
    // comes before "old.jpg".
    std::ranges::sort(seen);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"one", "a.png"}, {"two", "B.JPEG"}, {"two", "old.jpg"}}));
    for (const auto& record : *listed) {
        if (record["path"] == (env.instances() / "one/screenshots/a.png").string()) {
            EXPECT_EQ(record["size"], 5u);
        }
        // A time before the epoch gives a null timestamp, but the picture stays in the list; the
        // other records must carry a value.
        const bool before_epoch = record["path"] == old.string();
        EXPECT_EQ(record["timestamp"].is_null(), before_epoch) << record.dump();
    }
    // Every reachable instance's folder is admitted, also one that does not exist yet.
    std::ranges::sort(scope.admitted);
    EXPECT_EQ(scope.admitted, (std::vector<fs::path>{env.instances() / "none/screenshots",
                                                     env.instances() / "one/screenshots",
                                                     env.instances() / "two/screenshots"}));
}

TEST_F(Screenshots, LeavesOutAFileWhoseNameNoPathMayHoldAndListsTheRest) {
    env.add_instance("one");
    env.add_instance("two");
    // Linux can create all of these, but apart from a.png they hold reserved characters, a control
    // character, a trailing dot or a device name such as "aux", which stays reserved with an
    // extension.
    for (const char* name : {"a.png", "aux.png", "a?.png", "CON.jpg", "lpt1.png", "b<1>.png", "c|d.jpeg",
                             "star*.png", "quote\".png", "dot.png.", "tab\t.png"})
        env.dir.write(std::string("data/instances/one/screenshots/") + name, "x");
    // A second instance shows that the rejected names do not end the scan early.
    env.dir.write("data/instances/two/screenshots/c.png", "x");

    const auto listed = scan_screenshots(*env.backend, scope);
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    std::vector<std::string> seen;
    for (const auto& record : *listed)
        seen.push_back(record["instance"].get<std::string>() + "/" +
                       fs::path(record["path"].get<std::string>()).filename().string());
    std::ranges::sort(seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"one/a.png", "two/c.png"}));
}

TEST_F(Screenshots, ALinkFailsTheWholeScan) {
    env.add_instance("one");
    env.dir.write("data/instances/one/screenshots/a.png", "1");
    // The link has a picture's extension, so it is not passed over as some other kind of file. The
    // valid a.png beside it does not save the scan.
    fs::create_symlink("/etc/passwd", env.instances() / "one/screenshots/evil.png");
    const auto refused = scan_screenshots(*env.backend, scope);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              core::BackendError("unsafe_path", "Symbolic links are not allowed in managed paths"));
}

TEST_F(Screenshots, OpensOnlyPicturesInTheFolder) {
    env.add_instance("one");
    env.dir.write("data/instances/one/screenshots/a.png", "1");
    env.dir.write("data/instances/one/screenshots/a.txt", "1");
    // A folder with a picture's name, used below to show that the extension alone is not enough.
    fs::create_directories(env.instances() / "one/screenshots/sub.png");
    ASSERT_TRUE(open_screenshot(*env.backend, opener, {"one", "a.png"}).has_value());
    EXPECT_EQ(opener.opened, std::vector<fs::path>{env.instances() / "one/screenshots/a.png"});

    // A name with a slash or backslash gets its own error code, unlike a plain name that merely
    // matches no picture.
    for (const char* name : {"../instance.json", "a\\b.png"})
        EXPECT_EQ(open_screenshot(*env.backend, opener, {"one", name}).error().code, "unsafe_path") << name;
    // Three causes share one answer: a folder, a file that does not exist and an existing file
    // with another extension.
    for (const char* name : {"sub.png", "gone.png", "a.txt"})
        EXPECT_EQ(open_screenshot(*env.backend, opener, {"one", name}).error(),
                  core::BackendError("screenshot", "Screenshot not found"))
            << name;
    // The opener's own message reaches the caller here, whereas open_storage_folder answers a
    // failure with a fixed text.
    opener.fail = true;
    EXPECT_EQ(open_screenshot(*env.backend, opener, {"one", "a.png"}).error(),
              core::BackendError("open_folder", "no file manager"));
}

TEST_F(Screenshots, OpensTheCurrentStorageFolder) {
    // The setting changes after the backend was built, so the command has to read it when called
    // and not rely on a path remembered from the start.
    env.backend->state.lock()->settings.instances_path = (env.dir / "moved").string();
    ASSERT_TRUE(open_storage_folder(*env.backend, window).has_value());
    EXPECT_EQ(opener.opened, std::vector<fs::path>{env.dir / "moved"});
    opener.fail = true;
    EXPECT_EQ(open_storage_folder(*env.backend, window).error(),
              core::BackendError("open_folder", "Cannot open storage folder"));
}

}  // namespace
}  // namespace pellix::commands
