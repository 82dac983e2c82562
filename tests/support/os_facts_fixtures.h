#pragma once

#include "platform/os_facts.h"

namespace pellix::testing {

// The fact sets the game's metadata is judged under in tests.
inline platform::OsFacts windows_facts() {
    return {"windows", {"x64", "x86_64", "amd64"}, "10.0.19045", "64"};
}
inline platform::OsFacts linux_facts() {
    return platform::linux_os_facts("x86_64", "6.1.0-18-amd64");
}
inline platform::OsFacts macos_facts() {
    return {"osx", {"arm64", "aarch64"}, "14.4.1", "64"};
}

}  // namespace pellix::testing
