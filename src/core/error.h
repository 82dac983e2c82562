#pragma once

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/error_codes.h"
#include "platform/io_error.h"

namespace pellix::core {

// The error record of every fallible backend operation. It travels unchanged from the place of
// failure to the interface: as a command's error reply, as a "backend-error" payload, inside an
// "activity-task" payload, and reduced to code and message as an instance's stored error.
struct BackendError {
    std::string code;
    std::string stage;
    std::string message;
    bool retryable = false;
    std::optional<nlohmann::json> context;

    BackendError() = default;
    // Sets `stage` to the code, redacts the message (secrets, then the home folder) and derives
    // `retryable` from the code. Never sets `context`.
    BackendError(std::string_view code, std::string_view message);

    bool operator==(const BackendError&) const = default;
};

template <class T>
using Result = std::expected<T, BackendError>;

// True exactly for the codes a caller may retry: "network", "timeout", "download", "cancelled"
// and "http_429", "http_500", "http_502", "http_503", "http_504". Compared whole and case-sensitively.
bool is_retryable_code(std::string_view code);

// "permission" for a permission-denied failure (every confined-path refusal among them),
// "filesystem" for every other kind; the message is the I/O error's own text.
BackendError io_error_to_backend(const platform::IoError& error);

// A JSON reading or writing failure: code "metadata", the description followed by
// " at line <line> column <column>" when the position is known (line > 0).
BackendError json_error_to_backend(std::string_view description, std::size_t line = 0,
                                   std::size_t column = 0);

// The value form: a JSON object whose members come out sorted (code, context, message, retryable, stage).
nlohmann::json backend_error_to_json(const BackendError& error);

// The direct form: compact JSON in declaration order (code, stage, message, retryable, context),
// "context" left out when absent. Used for events.
std::string serialize_backend_error(const BackendError& error);

// The diagnostic text form, for people: BackendError { code: "...", stage: "...", ... }.
std::string debug_backend_error(const BackendError& error);

// The error of every cancelled operation.
BackendError cancelled_error();

// Converts an I/O result into a backend result.
template <class T>
Result<T> from_io(platform::IoResult<T> result) {
    if (!result) return std::unexpected(io_error_to_backend(result.error()));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

[[noreturn]] void check_failed(const char* expression, const char* file, int line);

namespace try_detail {

// An I/O error leaving a function that returns a Result.
template <class E, class G>
inline constexpr bool io_to_backend =
    std::conjunction_v<std::is_same<E, platform::IoError>, std::is_same<G, BackendError>>;

template <class E, class G>
concept PassesAs = std::constructible_from<G, E&&> || io_to_backend<E, G>;

// The error PELLIX_TRY returns, which takes on the error type of the calling function's result: an
// I/O error leaving a function that returns a Result becomes a BackendError as from_io makes it.
template <class E>
struct Failure {
    E error;

    template <class T, class G>
    requires PassesAs<E, G>
    operator std::expected<T, G>() && {
        if constexpr (io_to_backend<E, G>)
            return std::unexpected(io_error_to_backend(error));
        else
            return std::unexpected(G(std::move(error)));
    }
};

template <class E>
Failure<std::remove_cvref_t<E>> failure(E&& error) {
    return {std::forward<E>(error)};
}

}  // namespace try_detail

}  // namespace pellix::core

// Propagates the error of a Result or an IoResult out of the calling function and yields its value
// otherwise (nothing for a void result). An I/O error leaving a function that returns a Result is
// converted as core::from_io converts it.
#define PELLIX_TRY(expr)                                                                       \
    __extension__({                                                                            \
        auto&& pellix_try_result_ = (expr);                                                    \
        if (!pellix_try_result_)                                                               \
            return ::pellix::core::try_detail::failure(std::move(pellix_try_result_).error()); \
        std::move(pellix_try_result_).value();                                                 \
    })

// A broken internal assumption: report on standard error and abort. Never carry on past one.
#define PELLIX_CHECK(cond)                                                    \
    do {                                                                      \
        if (!(cond)) ::pellix::core::check_failed(#cond, __FILE__, __LINE__); \
    } while (0)
