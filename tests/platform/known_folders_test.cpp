/*
 * Checks how the data and profile folders are derived from environment values, with the home
 * folder or the account entry as fallback. The resolve functions take those values as arguments,
 * so the tests can pass any combination without touching the process environment. Paths run
 * through a symlink in a temporary folder, which shows whether the result is canonical. The last
 * tests cover the per-process accessors and the account lookup.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellix::platform;
using pellix::testing::TempDir;

TEST(ResolveLocalDataBase, UsesAnAbsoluteXdgDataHomeInCanonicalForm) {
    TempDir dir;
    fs::create_directories(dir / "real/data");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // The text holds both a symlink and a "." step, so matching real/data needs both resolved and
    // not just the dots tidied.
    const auto link_text = (dir / "link/./data").string();

    auto base = resolve_local_data_base(link_text, "/nonexistent-home");
    ASSERT_TRUE(base) << base.error().text;
    EXPECT_EQ(*base, dir / "real/data");
}

TEST(ResolveLocalDataBase, FallsBackToTheHomeFolderForUnsetEmptyOrRelativeValues) {
    TempDir dir;
    fs::create_directories(dir / "home/.local/share");
    const auto home = (dir / "home").string();
    // An unset, an empty and a relative value must all count as no value, giving .local/share
    // under home.
    for (std::optional<std::string_view> xdg :
         {std::optional<std::string_view>(), std::optional<std::string_view>(""),
          std::optional<std::string_view>("relative/data")}) {
        auto base = resolve_local_data_base(xdg, home);
        ASSERT_TRUE(base);
        EXPECT_EQ(*base, dir / "home/.local/share");
    }
}

TEST(ResolveLocalDataBase, KeepsAMissingTailButRefusesDotsInIt) {
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");

    // Only link exists. It is resolved to real, and the missing not/yet is then appended as
    // written, giving real/not/yet.
    auto missing = resolve_local_data_base((dir / "link/not/yet").string(), std::nullopt);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, dir / "real/not/yet");

    // The same rule holds for the fallback: the home is resolved through the link although
    // .local/share has not been created.
    auto fresh_home = resolve_local_data_base(std::nullopt, (dir / "link").string());
    ASSERT_TRUE(fresh_home);
    EXPECT_EQ(*fresh_home, dir / "real/.local/share");

    // The ".." follows a component that does not exist, so the file system cannot say where it
    // leads. Dropping the pair as text would give real/escape; the call must refuse instead.
    auto dotted = resolve_local_data_base((dir / "real/missing/../escape").string(), std::nullopt);
    ASSERT_FALSE(dotted);
    EXPECT_EQ(dotted.error().text, kUnsafePathText);
}

TEST(ResolveProfileFolder, UsesHomeOrTheAccountEntry) {
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    auto from_env = resolve_profile_folder((dir / "link").string());
    ASSERT_TRUE(from_env);
    EXPECT_EQ(*from_env, dir / "real");

    // Without a usable $HOME the account database answers; the result is still canonical.
    for (std::optional<std::string_view> home :
         {std::optional<std::string_view>(), std::optional<std::string_view>("rel")}) {
        auto from_account = resolve_profile_folder(home);
        ASSERT_TRUE(from_account) << from_account.error().text;
        EXPECT_TRUE(from_account->is_absolute());
        EXPECT_EQ(from_account->lexically_normal(), *from_account);
    }
}

TEST(KnownFolders, AreComputedOncePerProcess) {
    const auto& first = local_data_base();
    const auto& again = local_data_base();
    // Addresses are compared, not values: equal paths held in two objects would fail here.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(&profile_folder(), &profile_folder());
}

TEST(AccountHomeFolder, IsTheHomeOfTheUsersAccountEntry) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    auto home = account_home_folder();
    ASSERT_TRUE(home) << home.error().text;
    // The text must equal the account entry exactly, so symlinks in it are not resolved here,
    // unlike in resolve_profile_folder.
    EXPECT_EQ(home->native(), entry->pw_dir);
}
