#pragma once

// The kinds of content. A ContentKind is what an instance holds in one of its content folders; a
// ProjectKind is what a provider project is, which adds the modpack: a catalogue search may ask for
// modpacks, but no installed item or planned file is ever one.

#include <optional>
#include <string_view>

#include "core/named_enum.h"

namespace pellix::core {

enum class ContentKind { mod, resourcepack, shader, datapack };
enum class ProjectKind { mod, resourcepack, shader, datapack, modpack };

// The kind a name stands for, exact text ("Mod" is none); none for any other text.
constexpr std::optional<ContentKind> parse_content_kind(std::string_view name) {
    if (name == "mod") return ContentKind::mod;
    if (name == "resourcepack") return ContentKind::resourcepack;
    if (name == "shader") return ContentKind::shader;
    if (name == "datapack") return ContentKind::datapack;
    return std::nullopt;
}

// The name parse_content_kind reads back.
constexpr std::string_view content_kind_name(ContentKind kind) {
    switch (kind) {
        case ContentKind::mod:
            return "mod";
        case ContentKind::resourcepack:
            return "resourcepack";
        case ContentKind::shader:
            return "shader";
        case ContentKind::datapack:
            return "datapack";
    }
    return "mod";
}

constexpr ProjectKind project_kind(ContentKind kind) {
    switch (kind) {
        case ContentKind::mod:
            return ProjectKind::mod;
        case ContentKind::resourcepack:
            return ProjectKind::resourcepack;
        case ContentKind::shader:
            return ProjectKind::shader;
        case ContentKind::datapack:
            return ProjectKind::datapack;
    }
    return ProjectKind::mod;
}

// The content kind of a project kind; none for a modpack, which no content folder holds.
constexpr std::optional<ContentKind> content_kind(ProjectKind kind) {
    switch (kind) {
        case ProjectKind::mod:
            return ContentKind::mod;
        case ProjectKind::resourcepack:
            return ContentKind::resourcepack;
        case ProjectKind::shader:
            return ContentKind::shader;
        case ProjectKind::datapack:
            return ContentKind::datapack;
        case ProjectKind::modpack:
            return std::nullopt;
    }
    return std::nullopt;
}

// A content kind's name, or "modpack".
constexpr std::optional<ProjectKind> parse_project_kind(std::string_view name) {
    if (name == "modpack") return ProjectKind::modpack;
    const auto kind = parse_content_kind(name);
    if (!kind) return std::nullopt;
    return project_kind(*kind);
}

constexpr std::string_view project_kind_name(ProjectKind kind) {
    const auto content = content_kind(kind);
    return content ? content_kind_name(*content) : "modpack";
}

template <>
struct EnumNames<ContentKind> {
    static constexpr auto parse = parse_content_kind;
    static constexpr auto name = content_kind_name;
};

template <>
struct EnumNames<ProjectKind> {
    static constexpr auto parse = parse_project_kind;
    static constexpr auto name = project_kind_name;
};

// The content kind of a project kind that may be none (a name that is no kind): none for that and
// for a modpack.
constexpr std::optional<ContentKind> content_kind(std::optional<ProjectKind> kind) {
    return kind ? content_kind(*kind) : std::nullopt;
}

constexpr std::optional<ProjectKind> project_kind(std::optional<ContentKind> kind) {
    return kind ? std::optional(project_kind(*kind)) : std::nullopt;
}

static_assert(parse_content_kind(content_kind_name(ContentKind::datapack)) == ContentKind::datapack);
static_assert(parse_project_kind(project_kind_name(ProjectKind::modpack)) == ProjectKind::modpack);
static_assert(!parse_content_kind("modpack"));

}  // namespace pellix::core
