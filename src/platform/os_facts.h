#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellix::platform {

// What the game's metadata rules are judged against: the operating system's name as the metadata
// spells it ("windows", "linux", "osx"), the architecture names that count as this machine's, the
// system's version text, and the word that replaces "${arch}" in native classifiers.
struct OsFacts {
    std::string name;
    std::vector<std::string> arch_names;
    std::string version;
    std::string natives_arch;

    bool operator==(const OsFacts&) const = default;
};

// The facts of the running system. The version text is asked of the system on every call.
OsFacts current_os_facts();

// The Linux facts for a `uname` machine and release: "linux", the metadata's names of the machine's
// architecture (x86_64 → "x64", "x86_64", "amd64"; aarch64 → "arm64", "aarch64"; 32-bit x86 →
// "x86"; anything else → the machine name itself), the release text as the version.
OsFacts linux_os_facts(std::string_view machine, std::string_view release);

}  // namespace pellix::platform
