/*
 * Checks which paths count as a usable Java executable and how an approval ties such a path to the
 * SHA-256 of its content. The path test stands alone, while the fixture tests share a backend over
 * a temporary folder, a trust store on top of it and a scripted dialog. They queue an answer,
 * approve, then check the same file and look at the backend state or the saved store. An answer
 * has to be queued before the approval that needs it, because an empty queue counts as a refusal.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/backend.h"
#include "core/hash.h"
#include "java/fake_java.h"
#include "java/java_probe.h"
#include "java/java_trust.h"
#include "java/scripted_dialogs.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace pellix::java {
namespace {

namespace fs = std::filesystem;
using testing::FakeJava;
using testing::ScriptedDialogs;
using testing::TempDir;

// Flattens success and failure into one string, so a single comparison covers both and a mismatch
// prints the real error.
template <class T>
std::string error_of(const core::Result<T>& result) {
    return result ? "ok" : result.error().code + ": " + result.error().message;
}

// The check gives this same text for a path that was never approved and for one whose content has
// changed since approval.
constexpr std::string_view kNotTrusted =
    "java_consent: Test and approve this custom Java executable in Minecraft settings before use";

TEST(JavaPath, AcceptsOnlyAbsoluteLocalExecutables) {
    TempDir dir;
    FakeJava fake(dir / "jdk");
    const fs::path script = dir.write("scripts/java", "#!/bin/sh\nexec /usr/bin/java \"$@\"\n");
    // The script gets execute permission so that its refusal comes from being a script, not from a
    // missing mode bit.
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(dir / "folder.d");
    const std::string absolute = "java_path: Choose an absolute path to a Java executable";
    const std::string local =
        "java_path: Choose a local Java .exe, not a network, device or shell-script path";
    struct Case {
        fs::path path;
        std::string expected;
    };
    // The two control-character cases, a newline and U+0085 written as UTF-8, are absolute paths
    // and still get the "absolute path" message. /proc/self/exe leads to a regular executable, the
    // running test, so it is refused for where it lives and not for its file type.
    for (const auto& [path, expected] : std::vector<Case>{
             {fake.exe(), "ok"},
             {"bin/java", absolute},
             {"", absolute},
             {dir / "jdk/bin/ja\nva", absolute},
             {dir / "jdk/bin/ja\xc2\x85va", absolute},
             {script, local},
             {"/dev/null", local},
             {"/proc/self/exe", local},
             {"/sys/kernel/notes", local},
             {dir / "folder.d", "java_path: Java executable is not a regular file"},
         })
        EXPECT_EQ(error_of(validate_java_path(path)), expected) << path;
    // Only the error code is compared: "filesystem:" is 11 characters long, and the text after it
    // is left open.
    EXPECT_EQ(error_of(validate_java_path(dir / "nothing/java")).substr(0, 11), "filesystem:");

    // A link is resolved to the executable it names.
    fs::create_symlink(fake.exe(), dir / "java-link");
    EXPECT_EQ(validate_java_path(dir / "java-link").value_or(""), fake.exe());
}

// Members are destroyed in reverse order, so the store goes before the backend it was built on,
// and the temporary folder goes last.
class JavaTrust : public ::testing::Test {
  protected:
    void SetUp() override {
        core::BackendOptions options;
        options.data_dir = dir / "data";
        auto created = core::Backend::create(std::move(options));
        ASSERT_TRUE(created.has_value()) << created.error().message;
        backend = *created;
        store = std::make_unique<BackendTrustStore>(*backend);
        // The swap test expects to read this version back from the probe.
        fake.properties("17.0.2");
    }

    TempDir dir;
    FakeJava fake{dir / "custom"};
    std::shared_ptr<core::Backend> backend;
    std::unique_ptr<BackendTrustStore> store;
    ScriptedDialogs dialogs;
};

TEST_F(JavaTrust, UnapprovedExecutableIsRefusedWithoutAsking) {
    EXPECT_EQ(error_of(check_custom_java_trusted(*store, fake.exe())), kNotTrusted);
    EXPECT_TRUE(dialogs.shown.empty());
}

// Three approvals lead to two dialogs: one refused, one accepted, and one answered from the stored
// record.
TEST_F(JavaTrust, ApprovalRecordsPathAndDigestAndIsNotAskedAgain) {
    dialogs.answer(false);
    EXPECT_EQ(error_of(approve_custom_java(*store, dialogs, fake.exe())),
              "java_consent: Custom Java execution was not approved");
    EXPECT_TRUE(backend->state.copy().trusted_java.empty());

    const std::string digest = core::hash_file_safe(fake.exe(), "sha256").value();
    dialogs.answer(true);
    const auto approved = approve_custom_java(*store, dialogs, fake.exe());
    ASSERT_TRUE(approved.has_value()) << error_of(approved);
    EXPECT_EQ(approved->sha256, digest);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, "Pellix — Custom Java / Своя Java");
    EXPECT_TRUE(dialogs.shown[1].message.starts_with("Выбранный executable будет запущен"));
    EXPECT_TRUE(dialogs.shown[1].message.ends_with("\n\n" + fake.exe().string() + "\nSHA-256: " + digest));
    // Loads the store from disk instead of asking the backend, which shows that the approval was
    // persisted and is keyed by path.
    EXPECT_EQ(core::load_store(dir / "data")->trusted_java,
              (std::map<std::string, std::string>{{fake.exe().string(), digest}}));

    const auto trusted = check_custom_java_trusted(*store, fake.exe());
    ASSERT_TRUE(trusted.has_value()) << error_of(trusted);
    EXPECT_EQ(trusted->path, fake.exe());
    // No answer is left in the queue, so a dialog here would be refused and fail this line as well
    // as the count below.
    EXPECT_TRUE(approve_custom_java(*store, dialogs, fake.exe()).has_value());
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

// The approval is stored under the resolved path, so approving through the link also covers the
// real file and adds one entry, not two.
TEST_F(JavaTrust, LinkAndRealPathShareOneApproval) {
    fs::create_symlink(fake.exe(), dir / "java-link");
    dialogs.answer(true);
    ASSERT_TRUE(approve_custom_java(*store, dialogs, dir / "java-link").has_value());
    EXPECT_TRUE(check_custom_java_trusted(*store, fake.exe()).has_value());
    EXPECT_EQ(backend->state.copy().trusted_java.size(), 1u);
    EXPECT_EQ(backend->state.copy().trusted_java.begin()->first, fake.exe().string());
}

TEST_F(JavaTrust, ChangedExecutableNeedsANewApproval) {
    dialogs.answer(true);
    ASSERT_TRUE(approve_custom_java(*store, dialogs, fake.exe()).has_value());

    // Same path, other content: a different build of the program.
    { std::ofstream(fake.exe(), std::ios::app | std::ios::binary) << "appended"; }
    EXPECT_EQ(error_of(check_custom_java_trusted(*store, fake.exe())), kNotTrusted);

    // The first answer was used up by the first approval, so the new dialog needs its own.
    dialogs.answer(true);
    ASSERT_TRUE(approve_custom_java(*store, dialogs, fake.exe()).has_value());
    const auto entries = backend->state.copy().trusted_java;
    // The path is the map key, so approving again overwrites the old digest and the earlier build
    // does not stay approved beside the new one.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->second, core::hash_file_safe(fake.exe(), "sha256").value())
        << "digest replaced";
    EXPECT_TRUE(check_custom_java_trusted(*store, fake.exe()).has_value());
}

TEST_F(JavaTrust, FileSwappedAfterTheCheckCannotRunInItsPlace) {
    dialogs.answer(true);
    ASSERT_TRUE(approve_custom_java(*store, dialogs, fake.exe()).has_value());
    auto trusted = check_custom_java_trusted(*store, fake.exe());
    ASSERT_TRUE(trusted.has_value());

    // Another program renamed over the approved path between the check and the start; run by its
    // name it would print nothing.
    fs::copy_file("/bin/true", dir / "swap");
    // A rename changes which file the path names and leaves the bytes of the approved file alone.
    // Copying over it in place would alter the approved file itself, which is a different case.
    fs::rename(dir / "swap", fake.exe());
    // Proves that the swap took effect: starting by path now fails, so the success below can only
    // come from the file carried in the trust result.
    ASSERT_EQ(error_of(probe_java(fake.exe(), false)), "java: Cannot determine Java version");

    const auto probed = probe_java_file(trusted->path, trusted->file, false);
    ASSERT_TRUE(probed.has_value()) << error_of(probed);
    EXPECT_EQ(probed->version, "17.0.2") << "the approved file ran, not the one now at its path";
    EXPECT_EQ(error_of(check_custom_java_trusted(*store, fake.exe())), kNotTrusted);
}

// Success returns the path itself, not the trust record. The relative path fails with the same
// error as direct validation, and the one queued answer has already gone to the first call.
TEST_F(JavaTrust, SettingCheckRunsTheApprovalOnTheBlockingPool) {
    core::ThreadPool pool("blocking", 2);
    dialogs.answer(true);
    const auto checked = check_java_path_setting(pool, *store, dialogs, fake.exe());
    ASSERT_TRUE(checked.has_value()) << error_of(checked);
    EXPECT_EQ(*checked, fake.exe());
    EXPECT_EQ(error_of(check_java_path_setting(pool, *store, dialogs, "relative/java")),
              "java_path: Choose an absolute path to a Java executable");
}

}  // namespace
}  // namespace pellix::java
