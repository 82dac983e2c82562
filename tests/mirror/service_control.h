#pragma once

// What the loopback services of the browser tests share: the certificate authority written where
// the test can trust it, and the announcement and control lines on standard input and output.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/test_network.h"

namespace pellix::testing {

// Paths whose requests wait until they are released, as the "hold" and "release" lines ask.
class HeldPaths {
  public:
    void hold(const std::string& path) {
        std::lock_guard lock(mutex_);
        held_.insert(path);
    }
    void release(const std::string& path) {
        {
            std::lock_guard lock(mutex_);
            held_.erase(path);
        }
        released_.notify_all();
    }
    // Prints "arrived PATH" for a request (for every one when `announce_every`, otherwise for a held
    // one) and waits while its path is held: until released, or for at most `limit` when given.
    void arrive(const std::string& path, bool announce_every, std::optional<std::chrono::minutes> limit) {
        std::unique_lock lock(mutex_);
        if (!announce_every && !held_.contains(path)) return;
        std::printf("arrived %s\n", path.c_str());
        std::fflush(stdout);
        const auto released = [&] { return !held_.contains(path); };
        if (limit)
            released_.wait_for(lock, *limit, released);
        else
            released_.wait(lock, released);
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> held_;
};

// Writes the certificate authority that signed the services' certificates to `path`; false, said on
// standard error, when the file cannot be written.
inline bool write_authority(const char* program, const std::string& path) {
    std::ofstream ca(path, std::ios::binary);
    ca << TestCertificateAuthority::shared().certificate_pem();
    if (!ca) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
        return false;
    }
    return true;
}

// Prints "PROGRAM listening PORT hosts HOST,HOST,...", then obeys "hold PATH" and "release PATH"
// lines on standard input until it closes.
template <class Holder>
void serve_control_lines(const char* program, unsigned port, const std::vector<std::string>& hosts,
                         Holder& holder) {
    std::string names;
    for (const std::string& host : hosts)
        names += (names.empty() ? "" : ",") + host;
    std::printf("%s listening %u hosts %s\n", program, port, names.c_str());
    std::fflush(stdout);

    for (std::string line; std::getline(std::cin, line);) {
        if (line.starts_with("hold "))
            holder.hold(line.substr(5));
        else if (line.starts_with("release "))
            holder.release(line.substr(8));
        else
            std::fprintf(stderr, "%s: unknown command %s\n", program, line.c_str());
    }
}

}  // namespace pellix::testing
