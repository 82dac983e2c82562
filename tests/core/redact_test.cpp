/*
 * Checks three functions that take private data out of text. redact_secrets replaces credential
 * values, sanitize_error_message also replaces the home folder, and redact_child_line also
 * replaces secrets handed in by the caller and limits the length. The home folder is looked up at
 * each call, so those tests change HOME through ScopedHome, which has to outlive the calls it is
 * meant for.
 */
#include "core/redact.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using pellix::core::redact_child_line;
using pellix::core::redact_secrets;
using pellix::core::sanitize_error_message;

namespace {

struct Case {
    std::string_view input;
    std::string_view expected;
};

TEST(RedactSecrets, ReplacesEveryCredentialShape) {
    // How much is replaced depends on the shape. A header value goes up to the end of its line, so
    // "Path=/" after the cookie goes too, while a plain key and value ends at white space or at a
    // separator such as &, comma, semicolon or closing brace. A quoted value is replaced together
    // with its quotes, and an escaped quote does not end it. A token after "Bearer" gets the plain
    // mark and not the JWT one.
    const std::array<Case, 24> cases{{
        {"Authorization: Bearer abc.def", "Authorization: <redacted>"},
        {"AUTHORIZATION:  token123\nnext line", "AUTHORIZATION:  <redacted>\nnext line"},
        {"line1\r\nauthorization: abc\r\nline3", "line1\r\nauthorization: <redacted>\r\nline3"},
        {"proxy-authorization:Basic dXNlcjpwYXNz", "proxy-authorization:<redacted>"},
        {"Set-Cookie: sid=abc; Path=/", "Set-Cookie: <redacted>"},
        {"request with Bearer abc123-XYZ_~+/= sent", "request with Bearer <redacted> sent"},
        {"basic   Zm9vOmJhcg==", "basic   <redacted>"},
        {R"({"access_token":"abc\"def","expires_in":3600})",
         R"({"access_token":<redacted>,"expires_in":3600})"},
        {"refresh-token=xyz&foo=bar", "refresh-token=<redacted>&foo=bar"},
        {"password hunter2 was wrong", "password <redacted> was wrong"},
        {R"(client_secret='s3cr\'et' end)", "client_secret=<redacted> end"},
        {"cookies: [a, b, c] rest", "cookies: <redacted> rest"},
        {"SESSION_ID = 42;x", "SESSION_ID = <redacted>;x"},
        {"x-api-key: k1}", "x-api-key: <redacted>}"},
        {R"(token: "a\"b" ok)", "token: <redacted> ok"},
        {"secret=abc,def", "secret=<redacted>,def"},
        {"Credentials = foo}", "Credentials = <redacted>}"},
        {"GET https://x.test/cb?code=abc123&state=xyz#frag&other=1",
         "GET https://x.test/cb?code=<redacted>&state=<redacted>#frag&other=1"},
        {"https://h.test/a?access_token=AAA&page=2", "https://h.test/a?access_token=<redacted>&page=2"},
        {"https://s3.test/o?X-Amz-Signature=deadbeef&X-Amz-Date=1",
         "https://s3.test/o?X-Amz-Signature=<redacted>&X-Amz-Date=1"},
        {"id eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig_-x end", "id <redacted JWT> end"},
        {"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig", "Bearer <redacted>"},
        // Invalid UTF-8 around a secret neither fails nor hides the match.
        {"\xff\xfe token=abc \xc3", "\xff\xfe token=<redacted> \xc3"},
        // White space in the Unicode sense: the no-break space after the colon stays with the name.
        {"Authorization:\xc2\xa0secret", "Authorization:\xc2\xa0<redacted>"},
    }};
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(redact_secrets(input), expected) << input;
}

TEST(RedactSecrets, LeavesTextWithoutCredentialsUnchanged) {
    // These come close to a match: "token" followed by a space reads as prose, "tokens" and
    // "mytoken" are other words, "code" stands in the fragment and not in the query, and a JWT
    // needs three parts and a word boundary before it.
    const std::array<std::string_view, 9> untouched{{
        "",
        "Could not resolve host: example.com",
        "The token is missing",
        "tokens=5 mytoken=abc",
        "https://example.com/path?page=2&sort=asc#code=1",
        "eyJonly.two",
        "xeyJa.b.c",
        // Word boundaries in the Unicode sense: a letter before the key joins it to the word.
        "\xc3\xa9token=abc",
        "no secrets here: \xf0\x9f\x94\x91 \xff",
    }};
    for (auto text : untouched)
        EXPECT_EQ(redact_secrets(text), text) << text;
}

TEST(RedactSecrets, LongTextsAreScannedWhole) {
    std::string escaped = "token=\"";
    // Adds 20,000 escaped quotes, or 40,000 bytes, that all belong to the value. It ends only at
    // the first quote without a backslash, just before " tail".
    for (int i = 0; i < 20000; ++i)
        escaped += "\\\"";
    escaped += "\" tail";
    EXPECT_EQ(redact_secrets(escaped), "token=<redacted> tail");

    // Without a closing quote the value runs to the end of the text, so nothing of it may remain.
    std::string unterminated = "password='" + std::string(65000, 'a');
    EXPECT_EQ(redact_secrets(unterminated), "password=<redacted>");

    // Many short values: the redacted text is far longer than the input.
    std::string query = "https://h.test/p?x=1";
    std::string expected = query;
    for (int i = 0; i < 1000; ++i) {
        // Each turn adds 6 bytes to the input and 15 to the result, so 1000 turns give about 6,000
        // bytes in and 15,000 out; a buffer sized by the input would be too small.
        query += "&sig=a";
        expected += "&sig=<redacted>";
    }
    EXPECT_EQ(redact_secrets(query), expected);
}

TEST(RedactSecrets, ConcurrentFirstCallsAgree) {
    std::vector<std::thread> threads;
    std::array<std::string, 8> results;
    // Each thread writes only its own element and takes i by value, so no lock is needed; the
    // results are read after all threads are joined.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = redact_secrets("Cookie: a=b"); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, "Cookie: <redacted>");
}

// Sets HOME for one test and puts the previous value back afterwards.
class ScopedHome {
  public:
    explicit ScopedHome(std::optional<std::string> value) {
        // The text is copied at once, because the pointer from getenv may no longer be valid after
        // setenv or unsetenv below.
        if (const char* old = ::getenv("HOME")) saved_ = old;
        if (value)
            ::setenv("HOME", value->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    // An unset HOME is unset again and not left empty, since the two are different states for code
    // that reads it.
    ~ScopedHome() {
        if (saved_)
            ::setenv("HOME", saved_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

  private:
    std::optional<std::string> saved_;
};

TEST(SanitizeErrorMessage, ReplacesTheHomeFolderAsGivenAndCanonical) {
    pellix::testing::TempDir temp;
    const auto real = temp / "real-home";
    const auto link = temp / "link-home";
    std::filesystem::create_directory(real);
    std::filesystem::create_directory_symlink(real, link);
    // HOME names a link and ends in a slash. Both the link's path and the real path behind it have
    // to be replaced, also where no slash follows, so the final slash cannot be part of the search
    // text.
    ScopedHome home(link.string() + "/");

    struct OwnedCase {
        std::string input;
        std::string expected;
    };
    // In the third text the path is the value of "token" and goes with it, while the second path
    // becomes the home mark. The fourth swaps the first four characters for "/TMP", which shows
    // that paths are compared with regard to case.
    const std::array<OwnedCase, 5> cases{{
        {link.string() + "/saves/world", "<home>/saves/world"},
        {"Cannot read " + real.string() + "/a and " + link.string(), "Cannot read <home>/a and <home>"},
        {"token=" + link.string() + " in " + real.string(), "token=<redacted> in <home>"},
        {"/TMP" + real.string().substr(4), "/TMP" + real.string().substr(4)},
        {"nothing here", "nothing here"},
    }};
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(sanitize_error_message(input), expected) << input;
}

TEST(SanitizeErrorMessage, ReplacesTheForwardSlashSpellingOfABackSlashFolder) {
    // Both separator spellings of the folder are found, and the rest of the path keeps the
    // separators it came with. Lower case is not matched, even for a path with a drive letter.
    ScopedHome home(std::string(R"(C:\Users\pellix)"));
    EXPECT_EQ(sanitize_error_message(R"(Cannot open C:\Users\pellix\x.json)"),
              R"(Cannot open <home>\x.json)");
    EXPECT_EQ(sanitize_error_message("Cannot open C:/Users/pellix/x.json"), "Cannot open <home>/x.json");
    EXPECT_EQ(sanitize_error_message("Cannot open c:/users/pellix/x.json"),
              "Cannot open c:/users/pellix/x.json");
}

TEST(SanitizeErrorMessage, ReadsTheHomeFolderAtEveryCall) {
    {
        // The inner scope puts HOME back before the second folder is set. A folder remembered from
        // the first call would fail the expectation after it.
        ScopedHome home(std::string("/first/home"));
        EXPECT_EQ(sanitize_error_message("/first/home/x /second/home/x"), "<home>/x /second/home/x");
    }
    ScopedHome home(std::string("/second/home"));
    EXPECT_EQ(sanitize_error_message("/first/home/x /second/home/x"), "/first/home/x <home>/x");
}

TEST(SanitizeErrorMessage, NeverReplacesAFolderOfThreeBytesOrLess) {
    // Trailing slashes are dropped before the length is taken, so "/ab//" counts as the 3 bytes of
    // "/ab" and is left alone. "/abc" has 4 bytes and is replaced.
    const std::array<Case, 4> cases{{
        {"/ab", "/ab/c is /ab"},
        {"/ab//", "/ab/c is /ab"},
        {"/", "/ab/c is /ab"},
        {"/abc", "<home>/c is /ab"},
    }};
    for (const auto& [folder, expected] : cases) {
        // The braces matter: with round ones this line would declare a function named home, and
        // HOME would stay unchanged.
        ScopedHome home{std::string(folder)};
        EXPECT_EQ(sanitize_error_message(folder == "/abc" ? "/abc/c is /ab" : "/ab/c is /ab"), expected)
            << folder;
    }
}

TEST(SanitizeErrorMessage, FallsBackToThePasswordEntryWithoutHome) {
    ScopedHome home(std::nullopt);
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    std::string folder = entry->pw_dir;
    // Repeats the trimming that the function applies, so that the expected text is right for any
    // account. For the home folder "/" nothing is left, and the message has to stay as it is.
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const std::string message = "at " + folder + "/x";
    EXPECT_EQ(sanitize_error_message(message), folder.size() > 3 ? "at <home>/x" : message);
}

TEST(RedactChildLine, ReplacesKnownSecretsLongerThanEightBytes) {
    // The limit is more than 8 bytes: "abcdefgh" has exactly 8 and stays, while the 9 bytes of
    // "abcdefghi" below are replaced.
    const std::vector<std::string> secrets = {"abcdefgh", "secretvalue9", ""};
    EXPECT_EQ(redact_child_line("abcdefgh secretvalue9 x secretvalue9", secrets),
              "abcdefgh <redacted> x <redacted>");
    EXPECT_EQ(redact_child_line("abcdefghi", {"abcdefghi"}), "<redacted>");
    EXPECT_EQ(redact_child_line("Cookie: c", {}), "Cookie: <redacted>");
}

TEST(RedactChildLine, CutsToTheFirst8192Characters) {
    std::string two_byte;
    for (int i = 0; i < 9000; ++i)
        two_byte += "\xc3\xa9";
    const std::string cut = redact_child_line(two_byte, {});
    // The limit counts characters, not bytes: 8192 of these two-byte characters make 16,384 bytes.
    // A cut at 8192 bytes would keep only half of them.
    EXPECT_EQ(cut, two_byte.substr(0, 2 * 8192));

    const std::string exact(8192, 'x');
    EXPECT_EQ(redact_child_line(exact, {}), exact);
    // Only the 8193rd character is dropped, and no mark is added to show the cut.
    EXPECT_EQ(redact_child_line(exact + "y", {}), exact);
}

}  // namespace
