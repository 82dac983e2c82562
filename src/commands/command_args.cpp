#include "commands/command_args.h"

#include <algorithm>
#include <array>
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

std::expected<json, std::string> decode_text(const json& value, bool secret) {
    if (!value.is_string()) return Failure(invalid_type(value, "a string", secret));
    return value;
}

std::expected<json, std::string> decode_unsigned(const json& value, std::uint64_t max,
                                                 std::string_view expected) {
    // A JSON integer may be held signed or unsigned; only its value counts.
    if (!value.is_number_integer()) return Failure(invalid_type(value, expected, false));
    const bool in_range =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= max
            : value.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max;
    if (!in_range)
        return Failure(fmt::format("invalid value: {}, expected {}", describe(value, false), expected));
    return json(value.is_number_unsigned() ? value.get<std::uint64_t>()
                                           : static_cast<std::uint64_t>(value.get<std::int64_t>()));
}

std::expected<json, std::string> decode_text_list(const json& value) {
    if (!value.is_array()) return Failure(invalid_type(value, "a sequence", false));
    for (const json& item : value)
        if (!item.is_string()) return Failure(invalid_type(item, "a string", false));
    return value;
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
            if (!member.is_string()) return Failure(invalid_type(member, "a string", false));
            std::string& field = key == "projectName" ? view.projectName
                                 : key == "provider"  ? view.provider
                                                      : view.category;
            field = member.get<std::string>();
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
        if (!member.is_boolean()) return Failure(invalid_type(member, "a boolean", false));
        *field = member.get<bool>();
    }
    return prefs;
}

// The members of a ContentRequest in their declared order; the array form lists them in this order.
struct RequestMember {
    std::string_view key;
    enum class Kind { text, optional_text, boolean } kind;
    // The value an absent member takes; a member without one is refused when absent.
    std::optional<std::string_view> absent;
};
constexpr std::array<RequestMember, 7> kRequestMembers{{
    {"provider", RequestMember::Kind::text, "modrinth"},
    {"project", RequestMember::Kind::text, std::nullopt},
    {"version", RequestMember::Kind::optional_text, ""},
    {"kind", RequestMember::Kind::text, std::nullopt},
    {"world", RequestMember::Kind::optional_text, ""},
    {"beta", RequestMember::Kind::boolean, std::nullopt},
    {"fingerprint", RequestMember::Kind::text, ""},
}};

std::expected<json, std::string> decode_request_member(const RequestMember& member, const json& value) {
    switch (member.kind) {
        case RequestMember::Kind::text:
            return decode_text(value, false);
        case RequestMember::Kind::optional_text:
            if (value.is_null()) return value;
            return decode_text(value, false);
        case RequestMember::Kind::boolean:
            if (!value.is_boolean()) return Failure(invalid_type(value, "a boolean", false));
            return value;
    }
    return Failure("unreachable");
}

// The value of an absent member: its default (null for an optional text), or the refusal.
std::expected<json, std::string> absent_request_member(const RequestMember& member) {
    if (!member.absent) return Failure(fmt::format("missing field `{}`", member.key));
    if (member.kind == RequestMember::Kind::optional_text) return json(nullptr);
    return json(std::string(*member.absent));
}

// One request, as an object or as an array of the seven values (the fingerprint may be left out),
// into the object form with every member present.
std::expected<json, std::string> decode_content_request(const json& value) {
    json request = json::object();
    if (value.is_object()) {
        for (const RequestMember& member : kRequestMembers) {
            const auto found = value.find(member.key);
            auto decoded =
                found == value.end() ? absent_request_member(member) : decode_request_member(member, *found);
            if (!decoded) return Failure(decoded.error());
            request[member.key] = std::move(*decoded);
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
        const RequestMember& member = kRequestMembers[i];
        auto decoded =
            i < value.size() ? decode_request_member(member, value[i]) : absent_request_member(member);
        if (!decoded) return Failure(decoded.error());
        request[member.key] = std::move(*decoded);
    }
    return request;
}

std::expected<json, std::string> decode_content_requests(const json& value) {
    if (!value.is_array()) return Failure(invalid_type(value, "a sequence", false));
    json requests = json::array();
    for (const json& item : value) {
        auto request = decode_content_request(item);
        if (!request) return Failure(request.error());
        requests.push_back(std::move(*request));
    }
    return requests;
}

std::optional<std::string> optional_member(const json& request, std::string_view key) {
    const json& value = request.at(key);
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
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
    if (spec.type == ArgType::window_material) {
        auto name = decode_enum(value, kWindowMaterialNames);
        if (!name) return Failure(name.error());
        out = std::move(*name);
        return {};
    }
    if (!value.is_string()) return Failure(invalid_type(value, "a string", spec.secret));
    out = value.get<std::string>();
    return {};
}

std::expected<void, std::string> decode(const ArgSpec& spec, const json& value, bool& out) {
    if (!value.is_boolean()) return Failure(invalid_type(value, "a boolean", spec.secret));
    out = value.get<bool>();
    return {};
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value, std::uint32_t& out) {
    auto decoded = decode_unsigned(value, 0xffffffffull, "u32");
    if (!decoded) return Failure(decoded.error());
    out = static_cast<std::uint32_t>(decoded->get<std::uint64_t>());
    return {};
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value, std::uint8_t& out) {
    auto decoded = decode_unsigned(value, 0xffull, "u8");
    if (!decoded) return Failure(decoded.error());
    out = static_cast<std::uint8_t>(decoded->get<std::uint64_t>());
    return {};
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value, std::vector<std::string>& out) {
    auto decoded = decode_text_list(value);
    if (!decoded) return Failure(decoded.error());
    out = decoded->get<std::vector<std::string>>();
    return {};
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value,
                                        std::vector<ReviewedRequest>& out) {
    auto requests = decode_content_requests(value);
    if (!requests) return Failure(requests.error());
    out.clear();
    out.reserve(requests->size());
    for (const json& request : *requests)
        out.push_back(ReviewedRequest{
            .request =
                providers::ContentRequest{
                    .provider = core::parse_provider(request.at("provider").get_ref<const std::string&>()),
                    .project = request.at("project").get<std::string>(),
                    .version = optional_member(request, "version"),
                    .kind = core::Named<core::ProjectKind>::from_name(
                        request.at("kind").get_ref<const std::string&>()),
                    .world = optional_member(request, "world"),
                    .beta = request.at("beta").get<bool>(),
                },
            .fingerprint = request.at("fingerprint").get<std::string>(),
        });
    return {};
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
    auto view = decode_view(value);
    if (!view) return Failure(view.error());
    out = std::move(*view);
    return {};
}

std::expected<void, std::string> decode(const ArgSpec&, const json& value, presence::Preferences& out) {
    auto prefs = decode_preferences(value);
    if (!prefs) return Failure(prefs.error());
    out = *prefs;
    return {};
}

std::expected<void, std::string> decode(const ArgSpec& spec, const json& value,
                                        std::optional<core::Provider>& out) {
    if (!value.is_string()) return Failure(invalid_type(value, "a string", spec.secret));
    out = core::parse_provider(value.get_ref<const std::string&>());
    return {};
}

}  // namespace arg_detail

}  // namespace pellix::commands
