// pellix-test-accounts: the identity services of the account tests (the Microsoft identity platform,
// Xbox Live, XSTS, the game services and Ely.by) on loopback HTTPS, for the browser tests of signing
// in from the interface.
//
//     pellix-test-accounts --ca-out FILE [--ely-user LOGIN:PASSWORD[:CODE]]...
//
// It writes the certificate authority that signed its certificate to FILE and, when ready, prints
//     pellix-test-accounts listening PORT hosts HOST,HOST,...
// An Ely.by user with a CODE answers a password alone with the two-factor refusal. Then it reads
// commands from standard input, one per line:
//     hold PATH     requests for PATH wait (printing "arrived PATH" as each arrives) ...
//     release PATH  ... until they are released
// and ends when standard input closes.

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "accounts/fake_account_services.h"
#include "service_control.h"

namespace {

using namespace pellix::testing;

int usage() {
    std::fprintf(stderr, "usage: pellix-test-accounts --ca-out FILE [--ely-user LOGIN:PASSWORD[:CODE]]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string ca_out;
    FakeAccountServices services;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--ca-out") {
            ca_out = value;
        } else if (flag == "--ely-user") {
            const auto first = value.find(':');
            if (first == std::string::npos || first == 0) return usage();
            const auto second = value.find(':', first + 1);
            FakeElybyUser user;
            user.password =
                value.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
            if (second != std::string::npos) user.otp = value.substr(second + 1);
            user.name = value.substr(0, first);
            user.profile_id = "4d4c4b4a49484746454443424140abcd";
            std::lock_guard lock(services.mutex);
            services.ely_users[value.substr(0, first)] = user;
        } else {
            return usage();
        }
    }
    if (ca_out.empty() || argc % 2 == 0) return usage();
    // Every request is announced as it arrives.
    HeldPaths held;
    services.server.server().set_pre_routing_handler(
        [&held](const httplib::Request& req, httplib::Response&) {
            held.arrive(req.path, true, std::nullopt);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    if (!write_authority("pellix-test-accounts", ca_out)) return 1;
    serve_control_lines("pellix-test-accounts", static_cast<unsigned>(services.server.port()),
                        services.server.names(), held);
    // Held requests may still wait on the server's threads.
    std::fflush(nullptr);
    ::_exit(0);
}
