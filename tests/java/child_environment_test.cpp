#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "java/child_environment.h"

namespace pellix::java {
namespace {

TEST(ChildEnvironment, RemovesInjectionAndCredentialVariables) {
    struct Case {
        std::string_view name;
        std::string_view value;
        bool removed;
    };
    for (const auto& [name, value, removed] : std::array<Case, 24>{{
             {"PATH", "/usr/bin:/bin", false},
             {"JAVA_HOME", "/usr/lib/jvm/java-17", false},
             {"HOME", "/home/someone", false},
             {"JAVA_TOOL_OPTIONS", "-javaagent:x.jar", true},
             {"_JAVA_OPTIONS", "-Xmx1G", true},
             {"JDK_JAVA_OPTIONS", "", true},
             {"CLASSPATH", "/tmp", true},
             {"classpath", "/tmp", true},
             {"SSH_AUTH_SOCK", "/run/user/1000/ssh", true},
             {"AWS_ACCESS_KEY_ID", "AKIA", true},
             {"PELLIX_CURSEFORGE_PROXY_URL", "https://proxy.example", true},
             {"PELLIX_CURSEFORGE_DIRECT_API", "1", true},
             {"PELLIX_CURSEFORGE_API_KEY", "k", true},
             {"GitHub_Token", "x", true},
             {"my_secret_value", "x", true},
             {"DB_PASSWD", "x", true},
             {"SESSION_COOKIE", "x", true},
             {"OPENAI_APIKEY", "x", true},
             {"GOOGLE_APPLICATION_CREDENTIALS", "/key.json", true},
             {"HTTP_AUTHORIZATION", "Basic x", true},
             {"HTTPS_PROXY", "http://user:hunter2@proxy.example:3128", true},
             {"HTTPS_PROXY", "http://proxy.example:3128/a:b@c", false},
             {"ALL_PROXY", "socks5://user@proxy.example", false},
             {"LD_PRELOAD", "/tmp/hook.so", true},
         }})
        EXPECT_EQ(is_scrubbed_variable(name, value), removed) << name << "=" << value;
}

TEST(ChildEnvironment, KeepsEveryOtherEntryInOrderAndItsOriginalName) {
    const std::vector<std::string> environment = {"PATH=/usr/bin",        "Api_Key=1",
                                                  "LANG=C.UTF-8",         "NOVALUE",
                                                  "XDG_SESSION_TYPE=x11", "Proxy=https://u:p@h"};
    EXPECT_EQ(scrub_child_environment(environment),
              (std::vector<std::string>{"PATH=/usr/bin", "LANG=C.UTF-8", "NOVALUE", "XDG_SESSION_TYPE=x11"}));
}

}  // namespace
}  // namespace pellix::java
