/*
 * Translates the machine name from uname into the metadata's spellings and a classifier word of
 * "64" or "32". When uname fails, both texts are empty, which leaves arch_names empty and
 * natives_arch at "64".
 */
#include "platform/os_facts.h"

#include <sys/utsname.h>

namespace pellix::platform {

OsFacts linux_os_facts(std::string_view machine, std::string_view release) {
    OsFacts facts;
    facts.name = "linux";
    facts.version = std::string(release);
    if (machine == "x86_64" || machine == "amd64") {
        facts.arch_names = {"x64", "x86_64", "amd64"};
        facts.natives_arch = "64";
    } else if (machine == "aarch64" || machine == "arm64") {
        facts.arch_names = {"arm64", "aarch64"};
        facts.natives_arch = "64";
    } else if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") {
        facts.arch_names = {"x86"};
        facts.natives_arch = "32";
    } else if (machine.empty()) {
        facts.natives_arch = "64";
    } else {
        facts.arch_names = {std::string(machine)};
        // An unlisted machine is judged by its name alone: "riscv64" and "ppc64le" give "64",
        // while "armv7l" gives "32".
        facts.natives_arch = machine.find("64") != std::string_view::npos ? "64" : "32";
    }
    return facts;
}

OsFacts current_os_facts() {
    struct utsname names {};
    if (::uname(&names) != 0) return linux_os_facts("", "");
    return linux_os_facts(names.machine, names.release);
}

}  // namespace pellix::platform
