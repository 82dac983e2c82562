#pragma once

// Small mod jars for tests, built in memory.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "support/zip_writer.h"

namespace pellix::testing {

// A Fabric mod jar declaring `id`, named `name` (the id when empty).
inline std::string fabric_jar(std::string_view id, std::string_view version = "1.0",
                              std::string_view name = {}) {
    return make_zip({{"fabric.mod.json",
                      fmt::format(R"({{"schemaVersion": 1, "id": "{}", "name": "{}", "version": "{}"}})", id,
                                  name.empty() ? id : name, version)}});
}

// A Forge mod jar declaring `mod_id` at `version`.
inline std::string forge_jar(std::string_view mod_id, std::string_view version = "1.0") {
    return make_zip({{"META-INF/mods.toml",
                      fmt::format("modLoader=\"javafml\"\nloaderVersion=\"[47,)\"\nlicense=\"MIT\"\n"
                                  "[[mods]]\nmodId=\"{}\"\nversion=\"{}\"\ndisplayName=\"{}\"\n",
                                  mod_id, version, mod_id)}});
}

}  // namespace pellix::testing
