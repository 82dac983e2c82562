#include "core/redact.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/error.h"
#include "core/replace_all.h"
#include "core/utf8.h"
#include "platform/environment.h"
#include "platform/known_folders.h"

namespace pellix::core {

namespace {

// The credential patterns, applied in this order. Group 1 is what stays; the rest of a match is the
// secret. The JWT pattern runs last and replaces its whole match.
constexpr std::array<std::string_view, 5> kSecretPatterns = {
    R"re((?im)(\b(?:authorization|proxy-authorization|cookie|set-cookie)\s*:\s*)[^\r\n]+)re",
    R"re((?i)(\b(?:bearer|basic)\s+)[a-z0-9._~+/=-]+)re",
    R"re((?i)(\b(?:access[_-]?token|refresh[_-]?token|id[_-]?token|identity[_-]?token|rps[_-]?ticket|user[_-]?tokens|client[_-]?token|client[_-]?secret|session(?:[_-]?(?:id|secret|token))?|authorization(?:[_-]?code)?|proxy-authorization|auth[_-]?code|cookies?|set-cookie|api[_-]?key|x-api-key|password|passwd|code_verifier)\b["']?\s*(?:[:=]\s*|\s+))(?:(?:"(?:\\.|[^"\\])*")|(?:'(?:\\.|[^'\\])*')|\[[^\]]*\]|[^\s,;&}\]]+))re",
    R"re((?i)(\b(?:token|secret|credentials?)\b["']?\s*[:=]\s*)(?:(?:"(?:\\.|[^"\\])*")|(?:'(?:\\.|[^'\\])*')|\[[^\]]*\]|[^\s,;&}\]]+))re",
    R"re((?i)([?&](?:code|state|ticket|token|api-key|api_key|key|sig|signature|x-amz-signature|x-amz-credential|x-amz-security-token|access_token|refresh_token|password)=)[^&#\s]+)re",
};
constexpr std::string_view kJwtPattern = R"re(\beyJ[a-zA-Z0-9_-]+\.[a-zA-Z0-9_-]+\.[a-zA-Z0-9_-]+\b)re";

constexpr std::string_view kSecretReplacement = "${1}<redacted>";
constexpr std::string_view kJwtReplacement = "<redacted JWT>";
constexpr std::string_view kRedacted = "<redacted>";
constexpr std::string_view kHome = "<home>";

constexpr std::size_t kKnownSecretMinLength = 9;
constexpr std::size_t kChildLineMaxChars = 8192;
// A home folder text this short (a bare root) would match all over a message.
constexpr std::size_t kHomeMinLength = 4;

struct Rule {
    pcre2_code* code;
    std::string_view replacement;
};

// Compiled once for the process and shared read-only by every thread; never freed, so threads still
// redacting while the process exits are safe.
struct Rules {
    std::array<Rule, 6> list;
};

pcre2_code* compile(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    PELLIX_CHECK(code != nullptr);
    // Without JIT support the interpreter runs the same pattern.
    (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
}

const Rules& rules() {
    static const Rules* const instance = [] {
        auto* built = new Rules{};
        for (std::size_t i = 0; i < kSecretPatterns.size(); ++i)
            built->list[i] = {compile(kSecretPatterns[i]), kSecretReplacement};
        built->list[5] = {compile(kJwtPattern), kJwtReplacement};
        return built;
    }();
    return *instance;
}

// Each thread matches with its own context and JIT stack; a long line with many quoted escapes needs
// more than the default 32 KiB.
class MatchContext {
  public:
    MatchContext()
        : context_(pcre2_match_context_create(nullptr)),
          stack_(pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr)) {
        PELLIX_CHECK(context_ != nullptr);
        if (stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, stack_);
    }
    ~MatchContext() {
        pcre2_match_context_free(context_);
        pcre2_jit_stack_free(stack_);
    }
    MatchContext(const MatchContext&) = delete;
    MatchContext& operator=(const MatchContext&) = delete;

    pcre2_match_context* get() const { return context_; }

  private:
    pcre2_match_context* context_;
    pcre2_jit_stack* stack_;
};

pcre2_match_context* match_context() {
    thread_local MatchContext context;
    return context.get();
}

// Runs one global substitution. nullopt when the engine gave up (a match or stack limit), which the
// caller must not answer with the unredacted text.
std::optional<std::string> substitute(const Rule& rule, const std::string& text, uint32_t extra_options) {
    const uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | extra_options;
    std::string out(text.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = out.size();
        const int rc =
            pcre2_substitute(rule.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options,
                             nullptr, match_context(), reinterpret_cast<PCRE2_SPTR>(rule.replacement.data()),
                             rule.replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (rc == 0) return text;
        if (rc > 0) {
            out.resize(length);
            return out;
        }
        if (rc != PCRE2_ERROR_NOMEMORY) return std::nullopt;
        out.assign(length, '\0');
    }
    return std::nullopt;
}

std::optional<std::string> home_folder() {
    if (auto home = platform::environment_variable("HOME"); home && !home->empty()) return home;
    auto account = platform::account_home_folder();
    if (!account) return std::nullopt;
    return account->native();
}

std::string without_trailing_slashes(std::string path) {
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

std::optional<std::string> canonical_form(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    return resolved.native();
}

// Every spelling of the home folder a message may hold: as given and canonical, each as bytes and
// as lossy UTF-8 text, each also with back slashes turned into forward slashes. Longest first, so a
// spelling that extends another is replaced whole.
std::vector<std::string> home_spellings() {
    std::vector<std::string> spellings;
    auto home = home_folder();
    if (!home) return spellings;
    std::vector<std::string> bases = {without_trailing_slashes(*home)};
    if (auto canonical = canonical_form(*home)) bases.push_back(without_trailing_slashes(*canonical));
    for (const auto& base : bases) {
        for (auto text : {base, utf8_lossy(base)}) {
            auto forward = text;
            std::replace(forward.begin(), forward.end(), '\\', '/');
            spellings.push_back(std::move(text));
            spellings.push_back(std::move(forward));
        }
    }
    std::erase_if(spellings, [](const std::string& s) { return s.size() < kHomeMinLength; });
    std::sort(spellings.begin(), spellings.end());
    spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
    std::stable_sort(spellings.begin(), spellings.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return spellings;
}

}  // namespace

std::string redact_secrets(std::string_view text) {
    std::string current(text);
    for (const Rule& rule : rules().list) {
        auto next = substitute(rule, current, 0);
        // The interpreter has larger limits than the JIT stack; try it before giving up.
        if (!next) next = substitute(rule, current, PCRE2_NO_JIT);
        // A text the engine cannot scan may still hold a secret; show none of it.
        if (!next) return std::string(kRedacted);
        current = std::move(*next);
    }
    return current;
}

std::string sanitize_error_message(std::string_view text) {
    std::string result = redact_secrets(text);
    for (const auto& spelling : home_spellings())
        replace_all(result, spelling, kHome);
    return result;
}

std::string redact_child_line(std::string_view line, const std::vector<std::string>& secrets) {
    std::string text(line);
    for (const auto& secret : secrets)
        if (secret.size() >= kKnownSecretMinLength) replace_all(text, secret, kRedacted);
    text = redact_secrets(text);
    text.resize(utf8_prefix_length(text, kChildLineMaxChars));
    return text;
}

}  // namespace pellix::core
