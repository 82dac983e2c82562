#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellix::java {

// True for a variable no Java child may see: Java option injection (JAVA_TOOL_OPTIONS,
// _JAVA_OPTIONS, JDK_JAVA_OPTIONS, CLASSPATH), the dynamic loader's preload and audit hooks
// (LD_PRELOAD, LD_AUDIT), the SSH agent socket, an AWS key id, the CurseForge proxy settings, any
// name that holds a credential word (TOKEN, SECRET, PASSWORD, PASSWD, COOKIE, API_KEY, APIKEY,
// CREDENTIAL, AUTHORIZATION; any letter case), and any value that is a URL carrying a password.
bool is_scrubbed_variable(std::string_view name, std::string_view value);

// The entries ("NAME=value") of `environment` that a Java child may inherit, in their order.
std::vector<std::string> scrub_child_environment(std::span<const std::string> environment);

// The launcher's own environment, scrubbed: the environment of every Java child (probe, installer,
// game). The launcher's environment itself is not changed.
std::vector<std::string> java_child_environment();

// True when `value` is an absolute URL (scheme "://" authority) whose user information holds a
// password ("user:password@host").
bool is_url_with_password(std::string_view value);

}  // namespace pellix::java
