// pellix-test-accounts: the identity services of the account tests (the Microsoft identity platform,
// Xbox Live, XSTS, the game services and Ely.by) on loopback HTTPS, for the browser tests of signing
// in from the interface.
//
//     pellix-test-accounts --ca-out FILE [--ely-user LOGIN:PASSWORD[:CODE]]...
//
// It writes the certificate authority that signed its certificate to FILE and, when ready, prints
//     pellix-test-accounts listening PORT hosts HOST,HOST,...
// An Ely.by user with a CODE answers a password alone with the two-factor refusal. Each request that
// reaches a service is printed as "request NAME". It ends when standard input closes.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "accounts/fake_account_services.h"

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
    {
        std::ofstream ca(ca_out, std::ios::binary);
        ca << TestCertificateAuthority::shared().certificate_pem();
        if (!ca) {
            std::fprintf(stderr, "pellix-test-accounts: cannot write %s\n", ca_out.c_str());
            return 1;
        }
    }
    std::string hosts;
    for (const std::string& host : services.server.names())
        hosts += (hosts.empty() ? "" : ",") + host;
    std::printf("pellix-test-accounts listening %u hosts %s\n", static_cast<unsigned>(services.server.port()),
                hosts.c_str());
    std::fflush(stdout);

    // Requests are reported as they arrive, so a test can wait for a step of the sign-in.
    std::size_t reported = 0;
    std::thread reporter([&] {
        for (;;) {
            {
                std::lock_guard lock(services.mutex);
                for (; reported < services.requests.size(); ++reported)
                    std::printf("request %s\n", services.requests[reported].c_str());
            }
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    reporter.detach();
    for (std::string line; std::getline(std::cin, line);) {
    }
    std::fflush(nullptr);
    ::_exit(0);
}
