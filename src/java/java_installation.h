#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/record_fields.h"

namespace pellix::java {

// One probed Java runtime. Fields in their written order.
struct JavaInstallation {
    std::string path;  // canonical absolute path of the probed executable
    std::string version;
    std::uint32_t major = 0;
    std::string architecture;  // os.arch, empty when the runtime did not say
    std::string vendor;        // java.vendor, empty when the runtime did not say
    bool managed = false;      // lies in the launcher's own java folder

    bool operator==(const JavaInstallation&) const = default;
};

}  // namespace pellix::java

namespace pellix::core {

template <>
struct RecordFields<java::JavaInstallation> {
    using JavaInstallation = java::JavaInstallation;
    static constexpr std::string_view name = "struct JavaInstallation";
    static constexpr auto fields = std::tuple{
        field("path", &JavaInstallation::path),     field("version", &JavaInstallation::version),
        field("major", &JavaInstallation::major),   field("architecture", &JavaInstallation::architecture),
        field("vendor", &JavaInstallation::vendor), field("managed", &JavaInstallation::managed),
    };
};

}  // namespace pellix::core

namespace pellix::java {

// {"path","version","major","architecture","vendor","managed"} in that order.
nlohmann::ordered_json java_installation_to_json(const JavaInstallation& installation);
// The compact text of java_installation_to_json.
std::string serialize_java_installation(const JavaInstallation& installation);

// The value of the first line of a "-XshowSettings:properties" listing that reads "<key> = <value>"
// once trimmed of white space; a bare "=" without the spaces does not count.
std::optional<std::string> read_java_property(std::string_view listing, std::string_view key);

// "17.0.2" -> 17, "1.8.0_392" -> 8, "21-ea" -> 21; "1" and ".8" give nothing.
std::optional<std::uint32_t> java_major_version(std::string_view version);

// "amd64" or "x86_64", compared exactly.
bool is_x64_architecture(std::string_view architecture);

}  // namespace pellix::java
