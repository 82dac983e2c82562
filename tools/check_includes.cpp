// Checks what the files under src/ include.
//
//     check_includes <src folder>
//
// Prints "file:line: reason" for every include that breaks a rule of include_rules.h and exits
// with 1 when there is any, 0 when there is none.

#include <cstdio>
#include <filesystem>

#include "include_rules.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_includes <src folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
        std::fprintf(stderr, "check_includes: %s is not a folder\n", argv[1]);
        return 2;
    }
    const auto offences = pellix::tools::check_tree(root);
    for (const auto& offence : offences)
        std::printf("%s\n", pellix::tools::describe(offence).c_str());
    if (offences.empty()) return 0;
    std::printf("%zu include(s) break the layering rules\n", offences.size());
    return 1;
}
