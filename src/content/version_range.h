#pragma once

// Version requirements as mod metadata writes them, checked against a concrete version (the
// instance's game version or loader version).

#include <optional>
#include <string_view>

namespace pellix::content {

enum class RangeSyntax {
    // fabric.mod.json and quilt.mod.json: space-separated predicates that must all hold
    // (">=1.20 <1.21", "~1.20.1", "^1.20", "1.20.x", "=1.20.1", "*"), alternatives joined with "||".
    fabric,
    // mods.toml and neoforge.mods.toml: Maven ranges ("[1.20,1.21)", "[47,)", "[1.20.1]", unions
    // such as "[1.18,1.19),[1.20,)"); a bare version is only a recommendation and admits any.
    maven,
};

// Whether `version` meets `requirement`. Empty when either cannot be read (a snapshot name such as
// "24w14a", a predicate this reader does not know): what cannot be read is no finding. An empty
// requirement admits every version.
std::optional<bool> version_satisfies(std::string_view requirement, std::string_view version,
                                      RangeSyntax syntax);

}  // namespace pellix::content
