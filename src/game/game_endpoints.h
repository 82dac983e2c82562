#pragma once

#include <string>

namespace pellix::game {

// The outside hosts of game preparation and the loader catalog. The defaults are the public
// services; tests keep them and map the host names to loopback servers.
struct GameEndpoints {
    // The publisher's version manifest and version metadata.
    std::string metadata_host = "piston-meta.mojang.com";
    // The publisher's file host (client jars, logging configurations).
    std::string data_host = "piston-data.mojang.com";
    // Older metadata names these hosts; they are rewritten to the two above.
    std::string legacy_metadata_host = "launchermeta.mojang.com";
    std::string legacy_data_host = "launcher.mojang.com";
    // The game's own library repository and its resource (asset object) service.
    std::string library_host = "libraries.minecraft.net";
    std::string resource_host = "resources.download.minecraft.net";
    // Forge's Maven repository, and the old files host whose "/maven/..." paths moved there.
    std::string forge_maven_host = "maven.minecraftforge.net";
    std::string forge_legacy_files_host = "files.minecraftforge.net";
    std::string neoforge_maven_host = "maven.neoforged.net";
    // The Fabric (API v2) and Quilt (API v3) metadata services.
    std::string fabric_meta_host = "meta.fabricmc.net";
    std::string quilt_meta_host = "meta.quiltmc.org";

    std::string manifest_url() const {
        return "https://" + metadata_host + "/mc/game/version_manifest_v2.json";
    }
    // Ends with "/".
    std::string library_base() const { return "https://" + library_host + "/"; }
    // Ends with "/".
    std::string resource_base() const { return "https://" + resource_host + "/"; }
    // The Forge and NeoForge Maven repositories, without a trailing "/".
    std::string forge_maven_base() const { return "https://" + forge_maven_host; }
    std::string neoforge_maven_base() const { return "https://" + neoforge_maven_host; }
    std::string fabric_meta_base() const { return "https://" + fabric_meta_host + "/v2"; }
    std::string quilt_meta_base() const { return "https://" + quilt_meta_host + "/v3"; }
};

}  // namespace pellix::game
