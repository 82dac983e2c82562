#include "commands/command_args.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "core/error.h"

namespace pellix::commands {

using nlohmann::json;

namespace {

// How a value that does not fit is described, in the reader's words. A secret argument is named by
// its JSON type only, so the value never reaches the failure text.
std::string describe(const json& value, bool secret) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return secret ? "boolean" : fmt::format("boolean `{}`", value.get<bool>());
        case json::value_t::number_integer:
            return secret ? "integer" : fmt::format("integer `{}`", value.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return secret ? "integer" : fmt::format("integer `{}`", value.get<std::uint64_t>());
        case json::value_t::number_float:
            return secret ? "floating point" : fmt::format("floating point `{}`", value.dump());
        case json::value_t::string:
            return secret ? "string" : fmt::format("string {}", value.dump());
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

std::string invalid_type(const json& value, std::string_view expected, bool secret) {
    return fmt::format("invalid type: {}, expected {}", describe(value, secret), expected);
}

std::string one_of(std::span<const std::string_view> names) {
    std::string out;
    for (const std::string_view name : names) {
        if (!out.empty()) out += ", ";
        out += fmt::format("`{}`", name);
    }
    return out;
}

using Failure = std::unexpected<std::string>;

// `decoded` into `out`, or its failure.
template <class T>
std::expected<void, std::string> assign(std::expected<T, std::string> decoded, T& out) {
    if (!decoded) return Failure(std::move(decoded).error());
    out = std::move(*decoded);
    return {};
}

std::expected<std::string, std::string> decode_text(const json& value, bool secret) {
    if (!value.is_string()) return Failure(invalid_type(value, "a string", secret));
    return value.get<std::string>();
}

std::expected<bool, std::string> decode_boolean(const json& value, bool secret) {
    if (!value.is_boolean()) return Failure(invalid_type(value, "a boolean", secret));
    return value.get<bool>();
}

// An integer 0..max of T, named `expected` in a failure.
template <class T>
std::expected<T, std::string> decode_unsigned(const json& value, std::string_view expected) {
    // A JSON integer may be held signed or unsigned; only its value counts.
    if (!value.is_number_integer()) return Failure(invalid_type(value, expected, false));
    constexpr std::uint64_t max = std::numeric_limits<T>::max();
    const bool in_range =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= max
            : value.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max;
    if (!in_range)
        return Failure(fmt::format("invalid value: {}, expected {}", describe(value, false), expected));
    return value.is_number_unsigned() ? static_cast<T>(value.get<std::uint64_t>())
                                      : static_cast<T>(value.get<std::int64_t>());
}

// Null for none.
std::expected<std::optional<std::string>, std::string> decode_optional_text(const json& value) {
    if (value.is_null()) return std::nullopt;
    return decode_text(value, false);
}

// Any text decodes: a name that is neither provider is none.
std::expected<std::optional<core::Provider>, std::string> decode_provider(const json& value, bool secret) {
    auto name = decode_text(value, secret);
    if (!name) return Failure(std::move(name).error());
    return core::parse_provider(*name);
}

std::expected<std::vector<std::string>, std::string> decode_text_list(const json& value) {
    if (!value.is_array()) return Failure(invalid_type(value, "a sequence", false));
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const json& item : value) {
        auto text = decode_text(item, false);
        if (!text) return Failure(std::move(text).error());
        texts.push_back(std::move(*text));
    }
    return texts;
}

// An enumerated value: the name as a string, or an object with exactly one member named by it
// whose value is null.
std::expected<std::string, std::string> decode_enum(const json& value,
                                                    std::span<const std::string_view> names) {
    std::string name;
    if (value.is_string()) {
        name = value.get<std::string>();
    } else if (value.is_object()) {
        if (value.size() != 1)
            return Failure(fmt::format("invalid length {}, expected map with a single key", value.size()));
        name = value.begin().key();
        if (!value.begin().value().is_null())
            return Failure(invalid_type(value.begin().value(), "unit", false));
    } else {
        return Failure(invalid_type(value, "string or map", false));
    }
    if (std::find(names.begin(), names.end(), name) == names.end())
        return Failure(fmt::format("unknown variant `{}`, expected one of {}", name, one_of(names)));
    return name;
}

// The position of a name that decode_enum accepted among `names`.
std::size_t index_of(std::span<const std::string_view> names, std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

std::expected<presence::View, std::string> decode_view(const json& value) {
    static constexpr std::string_view kFields[] = {"kind", "locale", "projectName", "provider", "category"};
    if (!value.is_object()) return Failure(invalid_type(value, "struct View", false));
    presence::View view;
    for (const auto& [key, member] : value.items()) {
        if (key == "kind") {
            auto name = decode_enum(member, kViewKindNames);
            if (!name) return Failure(name.error());
            view.kind = static_cast<presence::ViewKind>(index_of(kViewKindNames, *name));
        } else if (key == "locale") {
            auto name = decode_enum(member, kLocaleNames);
            if (!name) return Failure(name.error());
            view.locale = static_cast<presence::PresenceLocale>(index_of(kLocaleNames, *name));
        } else if (key == "projectName" || key == "provider" || key == "category") {
            std::string& field = key == "projectName" ? view.projectName
                                 : key == "provider"  ? view.provider
                                                      : view.category;
            if (auto read = assign(decode_text(member, false), field); !read) return Failure(read.error());
        } else {
            return Failure(fmt::format("unknown field `{}`, expected one of {}", key, one_of(kFields)));
        }
    }
    return view;
}

std::expected<presence::Preferences, std::string> decode_preferences(const json& value) {
    static constexpr std::string_view kFields[] = {"enabled", "instanceNames", "projectNames", "downloads",
                                                   "currentPage"};
    if (!value.is_object()) return Failure(invalid_type(value, "struct Preferences", false));
    presence::Preferences prefs;
    for (const auto& [key, member] : value.items()) {
        bool* field = key == "enabled"         ? &prefs.enabled
                      : key == "instanceNames" ? &prefs.instanceNames
                      : key == "projectNames"  ? &prefs.projectNames
                      : key == "downloads"     ? &prefs.downloads
                      : key == "currentPage"   ? &prefs.currentPage
                                               : nullptr;
        if (field == nullptr)
            return Failure(fmt::format("unknown field `{}`, expected one of {}", key, one_of(kFields)));
        if (auto read = assign(decode_boolean(member, false), *field); !read) return Failure(read.error());
    }
    return prefs;
}

// The members of a ContentRequest in their declared order; the array form lists them in this order.
// A member not marked required keeps the default of ReviewedRequest when absent: Modrinth, no
// version, no world, no fingerprint.
struct RequestMember {
    std::string_view key;
    bool required;
    std::expected<void, std::string> (*read)(const json& value, ReviewedRequest& out);
};
constexpr std::array<RequestMember, 7> kRequestMembers{{
    {"provider", false,
     [](const json& value, ReviewedRequest& out) {
         return assign(decode_provider(value, false), out.request.provider);
     }},
    {"project", true,
     [](const json& value, ReviewedRequest& out) {
         return assign(decode_text(value, false), out.request.project);
     }},
    {"version", false,
     [](const json& value, ReviewedRequest& out) {
         return assign(decode_optional_text(value), out.request.version);
     }},
    {"kind", true,
     [](const json& value, ReviewedRequest& out) {
         auto name = decode_text(value, false);
         if (!name) return std::expected<void, std::string>(Failure(std::move(name).error()));
         out.request.kind = core::Named<core::ProjectKind>::from_name(*name);
         return std::expected<void, std::string>();
     }},
    {"world", false,
     [](const json& value, ReviewedRequest& out) {
         return assign(decode_optional_text(value), out.request.world);
     }},
    {"beta", true,
     [](const json& value, ReviewedRequest& out) {
         return assign(decode_boolean(value, false), out.request.beta);
     }},
    {"fingerprint", false,
     [](const json& value, ReviewedRequest& out) {
         return assign(decode_text(value, false), out.fingerprint);
     }},
}};

// One member of a request from its value, or from nothing when it is absent.
std::expected<void, std::string> read_request_member(const RequestMember& member, const json* value,
                                                     ReviewedRequest& out) {
    if (value != nullptr) return member.read(*value, out);
    if (member.required) return Failure(fmt::format("missing field `{}`", member.key));
    return {};
}

// One request, as an object or as an array of the seven values (the fingerprint may be left out).
std::expected<ReviewedRequest, std::string> decode_content_request(const json& value) {
    ReviewedRequest request;
    if (value.is_object()) {
        for (const RequestMember& member : kRequestMembers) {
            const auto found = value.find(member.key);
            auto read = read_request_member(member, found == value.end() ? nullptr : &*found, request);
            if (!read) return Failure(std::move(read).error());
        }
        return request;
    }
    if (!value.is_array()) return Failure(invalid_type(value, "struct ContentRequest", false));
    if (value.size() > kRequestMembers.size())
        return Failure(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    if (value.size() + 1 < kRequestMembers.size())
        return Failure(fmt::format("invalid length {}, expected struct ContentRequest with {} elements",
                                   value.size(), kRequestMembers.size()));
    for (std::size_t i = 0; i < kRequestMembers.size(); ++i) {
        auto read = read_request_member(kRequestMembers[i], i < value.size() ? &value[i] : nullptr, request);
        if (!read) return Failure(std::move(read).error());
    }
    return request;
}

std::expected<std::vector<ReviewedRequest>, std::string> decode_content_requests(const json& value) {
    if (!value.is_array()) return Failure(invalid_type(value, "a sequence", false));
    std::vector<ReviewedRequest> requests;
    requests.reserve(value.size());
    for (const json& item : value) {
        auto request = decode_content_request(item);
        if (!request) return Failure(std::move(request).error());
        requests.push_back(std::move(*request));
    }
    return requests;
}

}  // namespace

std::string_view arg_type_name(ArgType type) {
    switch (type) {
        case ArgType::text:
            return "text";
        case ArgType::provider:
            return "provider";
        case ArgType::boolean:
            return "boolean";
        case ArgType::integer:
            return "integer";
        case ArgType::small_integer:
            return "small_integer";
        case ArgType::text_list:
            return "text_list";
        case ArgType::content_requests:
            return "content_requests";
        case ArgType::settings:
            return "settings";
        case ArgType::instance:
            return "instance";
        case ArgType::window_material:
            return "window_material";
        case ArgType::view:
            return "view";
        case ArgType::preferences:
            return "preferences";
    }
    return "text";
}

std::string decode_failure(std::string_view command, std::string_view key, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

namespace arg_detail {

std::expected<const json*, std::string> find(std::string_view command, const ArgSpec& spec,
                                             const json* payload) {
    const auto fail = [&](std::string_view reason) {
        return Failure(decode_failure(command, spec.key, reason));
    };
    if (payload == nullptr)
        return fail(
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                        command, spec.key));
    const json* value = nullptr;
    if (payload->is_object()) {
        const auto it = payload->find(spec.key);
        if (it != payload->end()) value = &*it;
    }
    if (value == nullptr || (spec.optional && value->is_null())) {
        if (spec.optional) return nullptr;
        return fail(fmt::format("command {} missing required key {}", command, spec.key));
    }
    return value;
}

std::expected<void, std::string> decode(const ArgSpec& spec, const json& value, std::string& out) {
    if (spec.type == ArgType::window_material) return assign(decode_enum(value, kWindowMaterialNames), out);
    return assign(decode_text(value, spec.secret), out);
}

std::expected<void, std::string> decode(const ArgSpec& spec, const json& value, bool& out) {
    return assign(decode_boolean(value, spec.secret), out);
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value, std::uint32_t& out) {
    return assign(decode_unsigned<std::uint32_t>(value, "u32"), out);
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value, std::uint8_t& out) {
    return assign(decode_unsigned<std::uint8_t>(value, "u8"), out);
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value, std::vector<std::string>& out) {
    return assign(decode_text_list(value), out);
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value,
                                        std::vector<ReviewedRequest>& out) {
    return assign(decode_content_requests(value), out);
}

// The record is read with its own reader, whose refusal is the reason.
std::expected<void, std::string> decode(const ArgSpec&, const json& value, core::Settings& out) {
    if (!value.is_object()) return Failure(invalid_type(value, "struct Settings", false));
    auto settings = core::read_settings(core::JsonNode(value));
    if (!settings) return Failure(settings.error().message);
    out = std::move(*settings);
    return {};
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value, core::Instance& out) {
    if (!value.is_object()) return Failure(invalid_type(value, "struct Instance", false));
    auto instance = core::read_instance(core::JsonNode(value));
    if (!instance) return Failure(instance.error().message);
    out = std::move(*instance);
    return {};
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value, presence::View& out) {
    return assign(decode_view(value), out);
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value, presence::Preferences& out) {
    return assign(decode_preferences(value), out);
}

std::expected<void, std::string> decode(const ArgSpec& spec, const json& value,
                                        std::optional<core::Provider>& out) {
    return assign(decode_provider(value, spec.secret), out);
}

}  // namespace arg_detail

}  // namespace pellix::commands
