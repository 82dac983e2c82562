/*
 * Fixes the shape of the error record that the backend hands out: its codes, retry flag, redacted
 * message and text forms. The first tests build records directly and compare exact strings, so key
 * order matters in them. The others convert platform and JSON errors into records, and the last
 * one follows an error through PELLIX_TRY, where the return type of the enclosing function decides
 * whether it stays an IoError or becomes a BackendError.
 */
#include "core/error.h"

#include <stdlib.h>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using pellix::core::BackendError;
using pellix::platform::IoError;
using pellix::platform::IoKind;

TEST(BackendError, ConstructorCopiesCodeIntoStageAndLeavesContextOut) {
    // One constructor call sets four fields: the stage starts as a copy of the code, and the retry
    // flag is derived from the code.
    const BackendError error("cancelled", "Operation cancelled");
    EXPECT_EQ(error.code, "cancelled");
    EXPECT_EQ(error.stage, "cancelled");
    EXPECT_EQ(error.message, "Operation cancelled");
    EXPECT_TRUE(error.retryable);
    EXPECT_FALSE(error.context.has_value());
    EXPECT_EQ(pellix::core::cancelled_error(), error);
}

TEST(BackendError, RetryableSetIsExactlyNineCodes) {
    struct Case {
        std::string_view code;
        bool retryable;
    };
    // The entries after http_504 are near misses. They show that the match is on the exact text,
    // without case folding, trimming, prefix matching or a rule for all 5xx codes.
    const std::array<Case, 17> cases{{
        {"network", true},
        {"timeout", true},
        {"download", true},
        {"cancelled", true},
        {"http_429", true},
        {"http_500", true},
        {"http_502", true},
        {"http_503", true},
        {"http_504", true},
        {"http_404", false},
        {"http_501", false},
        {"NETWORK", false},
        {"Timeout", false},
        {"network ", false},
        {"http_5030", false},
        {"", false},
        {"filesystem", false},
    }};
    for (const auto& [code, retryable] : cases) {
        // The constructor and the free function must agree, so that a flag in a record never
        // differs from a direct query of its code.
        EXPECT_EQ(BackendError(code, "x").retryable, retryable) << '"' << code << '"';
        EXPECT_EQ(pellix::core::is_retryable_code(code), retryable) << '"' << code << '"';
    }
}

TEST(BackendError, DirectFormKeepsDeclarationOrderAndValueFormIsSorted) {
    // Without a context the key is left out of both forms altogether, not written as null.
    const BackendError plain("cancelled", "Operation cancelled");
    EXPECT_EQ(pellix::core::serialize_backend_error(plain),
              R"({"code":"cancelled","stage":"cancelled","message":"Operation cancelled","retryable":true})");
    EXPECT_EQ(pellix::core::backend_error_to_json(plain).dump(),
              R"({"code":"cancelled","message":"Operation cancelled","retryable":true,"stage":"cancelled"})");

    BackendError with_context("launch", "Java did not start: \"x\"\n");
    // Inserted with zeta first, yet alpha comes first in both outputs, because nlohmann::json
    // keeps object keys sorted. The context itself stands last in the direct form and second in
    // the sorted one.
    with_context.context = nlohmann::json{{"zeta", 1}, {"alpha", "a"}};
    EXPECT_EQ(
        pellix::core::serialize_backend_error(with_context),
        R"({"code":"launch","stage":"launch","message":"Java did not start: \"x\"\n","retryable":false,)"
        R"("context":{"alpha":"a","zeta":1}})");
    EXPECT_EQ(pellix::core::backend_error_to_json(with_context).dump(),
              R"({"code":"launch","context":{"alpha":"a","zeta":1},"message":"Java did not start: \"x\"\n",)"
              R"("retryable":false,"stage":"launch"})");
}

TEST(BackendError, DiagnosticFormNamesEveryField) {
    BackendError error("storage", "No application data directory");
    EXPECT_EQ(pellix::core::debug_backend_error(error),
              R"(BackendError {code: "storage", stage: "storage", message: "No application data directory", )"
              R"(retryable: false, context: absent})");
    // A text context is shown as JSON, in quotes, so it cannot be confused with the bare word
    // absent used for no context.
    error.context = nlohmann::json("spawn failed");
    EXPECT_EQ(pellix::core::debug_backend_error(error),
              R"(BackendError {code: "storage", stage: "storage", message: "No application data directory", )"
              R"(retryable: false, context: "spawn failed"})");
}

TEST(BackendError, IoErrorsBecomePermissionOrFilesystem) {
    // EACCES, EPERM and the unsafe path error share the code permission; the other errors tried
    // here become filesystem.
    const auto denied = pellix::core::io_error_to_backend(IoError::from_errno(EACCES));
    EXPECT_EQ(denied.code, "permission");
    EXPECT_EQ(pellix::core::io_error_to_backend(IoError::from_errno(EPERM)).code, "permission");
    EXPECT_EQ(pellix::core::io_error_to_backend(IoError::unsafe_path()).message,
              "Unsafe filesystem path or link");
    EXPECT_EQ(pellix::core::io_error_to_backend(IoError::unsafe_path()).code, "permission");

    const auto missing = pellix::core::io_error_to_backend(IoError::from_errno(ENOENT));
    EXPECT_EQ(missing.code, "filesystem");
    EXPECT_EQ(missing.message, "No such file or directory (os error 2)");
    EXPECT_FALSE(missing.retryable);

    // A custom error has no system number, so its message has no "(os error N)" ending like the
    // one for ENOENT above.
    const auto too_big = pellix::core::io_error_to_backend(
        IoError::custom(IoKind::invalid_data, "Metadata file exceeds 64 MiB"));
    EXPECT_EQ(too_big.code, "filesystem");
    EXPECT_EQ(too_big.message, "Metadata file exceeds 64 MiB");
}

TEST(BackendError, JsonErrorsCarryTheirPositionWhenKnown) {
    const auto positioned = pellix::core::json_error_to_backend("expected value", 3, 14);
    EXPECT_EQ(positioned.code, "metadata");
    EXPECT_EQ(positioned.message, "expected value at line 3 column 14");
    EXPECT_EQ(pellix::core::json_error_to_backend("invalid UTF-8").message, "invalid UTF-8");
}

TEST(BackendError, MessagesAreRedactedOfSecretsAndTheHomeFolder) {
    pellix::testing::TempDir home;
    const char* saved = getenv("HOME");
    // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved_home = saved ? saved : "";
    // Points HOME at a known folder, so the expected message does not depend on the user who runs
    // the tests.
    setenv("HOME", home.path().c_str(), 1);

    // Carries both things to be hidden in one message, on separate lines, so that one replacement
    // is seen not to disturb the other.
    const BackendError error(
        "network", "Cannot read " + home.path().string() + "/x.json\nAuthorization: Bearer abc.def");
    EXPECT_EQ(error.message, "Cannot read <home>/x.json\nAuthorization: <redacted>");

    // A null pointer means HOME was not set. It is then unset again, since an empty HOME is a
    // different state for later tests.
    if (saved)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
}

namespace {

using pellix::core::Result;
using pellix::platform::IoResult;

// The function returns IoResult, so PELLIX_TRY hands the error on in its own type. The added 1
// shows that the line after the macro ran.
IoResult<int> io_value(IoResult<int> given) {
    const int value = PELLIX_TRY(given);
    return value + 1;
}

// The error crosses two layers here: io_value passes it on unchanged, and this function's Result
// type turns it into a BackendError. On success 4 becomes (4 + 1) * 10 = 50.
Result<int> backend_value(IoResult<int> given) {
    const int value = PELLIX_TRY(io_value(std::move(given)));
    return value * 10;
}

// Covers the use of PELLIX_TRY as a plain statement, where there is no value to take out.
Result<void> backend_void(IoResult<void> given) {
    PELLIX_TRY(given);
    return {};
}

}  // namespace

TEST(PellixTry, PassesAnIoErrorOnUnchangedOrAsABackendErrorByTheCallersResult) {
    EXPECT_EQ(io_value(41).value(), 42);
    EXPECT_EQ(backend_value(4).value(), 50);
    EXPECT_TRUE(backend_void({}).has_value());

    const auto raw = io_value(std::unexpected(IoError::from_errno(ENOSPC)));
    ASSERT_FALSE(raw.has_value());
    // os_error still holds the number, which shows that no conversion took place on the way.
    EXPECT_EQ(raw.error().os_error, ENOSPC);

    struct Case {
        IoError error;
        std::string_view code;
    };
    for (const auto& [error, code] : std::array<Case, 3>{{
             {IoError::from_errno(EACCES), "permission"},
             {IoError::unsafe_path(), "permission"},
             {IoError::from_errno(ENOENT), "filesystem"},
         }}) {
        const auto converted = backend_value(std::unexpected(error));
        ASSERT_FALSE(converted.has_value()) << error.text;
        // The implicit conversion must give the same record as an explicit call, so callers can
        // use either.
        EXPECT_EQ(converted.error(), pellix::core::io_error_to_backend(error));
        EXPECT_EQ(converted.error().code, code) << error.text;
        const auto from_void = backend_void(std::unexpected(error));
        ASSERT_FALSE(from_void.has_value()) << error.text;
        EXPECT_EQ(from_void.error().code, code) << error.text;
    }
}
