/*
 * Serves a Unix socket from background threads, so that a test can watch and steer a client from
 * its own. One thread accepts connections and starts another for each, which reads a frame,
 * records it, asks the current script for an answer and writes it, until the peer leaves, a frame
 * is too large or the script closes. Frames and script are shared under one mutex; the counters
 * are atomics. stop() ends the threads before the members they use are destroyed.
 */
#pragma once

// A stand-in for the Discord desktop client: it listens on a Unix socket and speaks the client's
// local IPC framing (little-endian opcode and length, then JSON). By default it answers as Discord
// does: READY after the handshake, a SET_ACTIVITY reply with the request's nonce, a pong for each
// ping. A test can script other answers, down to raw bytes, dribbled one byte at a time.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pellix::testing {

class FakeDiscord {
  public:
    struct Frame {
        std::uint32_t opcode = 0;
        nlohmann::json payload;
        int connection = 0;  // 1 for the first connection accepted, and so on
    };
    // What to send back for one received frame.
    struct Answer {
        std::string bytes;
        bool close = false;    // close the connection after sending
        bool dribble = false;  // one byte per write, a millisecond apart
    };
    using Script = std::function<Answer(const Frame&)>;

    // The length is taken as given, not from the payload, so a test can announce more than it
    // sends. Opcode 1 with length 3 starts with the bytes 01 00 00 00 03 00 00 00.
    static std::string raw_frame(std::uint32_t opcode, std::uint32_t length, std::string_view payload) {
        std::string out;
        for (const std::uint32_t value : {opcode, length})
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        out += payload;
        return out;
    }
    static std::string frame(std::uint32_t opcode, const nlohmann::json& payload) {
        const std::string text = payload.dump();
        return raw_frame(opcode, static_cast<std::uint32_t>(text.size()), text);
    }
    static std::string ready() {
        return frame(1, {{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", {{"v", 1}}}});
    }
    // The request must carry a nonce: operator[] on a const JSON object cannot add a missing key.
    static std::string reply_to(const Frame& request) {
        return frame(1, {{"cmd", "SET_ACTIVITY"}, {"evt", nullptr}, {"nonce", request.payload["nonce"]}});
    }

    // Discord's own answers.
    static Answer discord(const Frame& received) {
        switch (received.opcode) {
            case 0:
                return {ready()};
            case 1:
                return {reply_to(received)};
            case 3:
                return {frame(4, received.payload)};
            case 2:
                return {"", true};
            default:
                return {};
        }
    }

    // Listens before it starts the acceptor, so a client may connect as soon as the constructor
    // returns. The thread starts in the body because it uses members declared after acceptor_. A
    // failed bind or listen is reported as a test failure, not thrown.
    explicit FakeDiscord(std::filesystem::path path, Script script = discord)
        : path_(std::move(path)), script_(std::move(script)) {
        std::filesystem::create_directories(path_.parent_path());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            ADD_FAILURE() << "cannot listen on " << path_ << ": " << std::strerror(errno);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~FakeDiscord() { stop(); }
    FakeDiscord(const FakeDiscord&) = delete;
    FakeDiscord& operator=(const FakeDiscord&) = delete;

    // Discord quits: the listener and every connection close and the socket file goes.
    void stop() {
        // Only the first call does the work, so a test may stop the server by hand and still let
        // the destructor call this.
        if (stopping_.exchange(true)) return;
        // The acceptor must end first, since it appends to connections_; after that the list can
        // be walked without a lock. The listener is closed once nothing polls it.
        acceptor_.join();
        for (std::thread& connection : connections_)
            connection.join();
        ::close(listener_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    // Takes effect with the next frame recorded; an answer already being made keeps the script it
    // copied.
    void set_script(Script script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }

    std::vector<Frame> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    // The SET_ACTIVITY requests received, in order.
    std::vector<Frame> activities() const {
        std::vector<Frame> out;
        for (Frame& frame : frames())
            if (frame.opcode == 1 && frame.payload.value("cmd", "") == "SET_ACTIVITY")
                out.push_back(std::move(frame));
        return out;
    }
    int connections() const { return accepted_.load(); }
    // Frames whose answer has been written in full.
    int answered() const { return answered_.load(); }

    // Waits in real time until `ready` holds for the frames received.
    bool wait_until(const std::function<bool(const std::vector<Frame>&)>& ready,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        // The predicate runs with mutex_ held, so it must judge its argument and not call frames()
        // or activities(), which lock it again. It is tried once before any waiting, possibly on
        // an empty list.
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return ready(frames_); });
    }
    bool wait_for_activities(std::size_t count,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        return wait_until(
            [&](const std::vector<Frame>& frames) {
                std::size_t n = 0;
                for (const Frame& frame : frames)
                    n += frame.opcode == 1 && frame.payload.value("cmd", "") == "SET_ACTIVITY";
                return n >= count;
            },
            limit);
    }
    bool wait_for_connections(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        return wait_count(accepted_, count, limit);
    }
    bool wait_answered(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        return wait_count(answered_, count, limit);
    }

  private:
    // Polls every 2 ms because the counters change without a notification on arrived_.
    static bool wait_count(const std::atomic<int>& counter, int count, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (counter.load() < count) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Returns false only once stop() has begun; the 10 ms timeout bounds how long that goes
    // unnoticed. A hang-up counts as readable too and then shows up in read().
    bool wait_readable(int fd) const {
        while (!stopping_.load()) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 10) > 0) return true;
        }
        return false;
    }

    void accept_loop() {
        while (wait_readable(listener_)) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Numbered from 1 and counted before the peer has sent anything, so connections()
            // includes those that never send a frame.
            const int index = ++accepted_;
            connections_.emplace_back([this, fd, index] { serve(fd, index); });
        }
    }

    // A read may bring only part of what was asked, hence the loop. A size of 0 succeeds at once,
    // as an empty payload needs.
    bool read_exactly(int fd, char* out, std::size_t size) const {
        while (size > 0) {
            if (!wait_readable(fd)) return false;
            const ssize_t got = ::read(fd, out, size);
            if (got <= 0) return false;
            out += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

    static void send_all(int fd, const Answer& answer) {
        const std::string& bytes = answer.bytes;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t chunk = answer.dribble ? 1 : bytes.size() - at;
            // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could
            // end the test process.
            const ssize_t sent = ::send(fd, bytes.data() + at, chunk, MSG_NOSIGNAL);
            if (sent <= 0) return;
            at += static_cast<std::size_t>(sent);
            if (answer.dribble) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void serve(int fd, int index) {
        while (true) {
            char header[8];
            if (!read_exactly(fd, header, sizeof header)) break;
            std::uint32_t values[2] = {0, 0};
            // Builds each number from its highest byte down, so 03 00 00 00 gives 3. The unsigned
            // cast keeps bytes from 0x80 up from being sign-extended over the others.
            for (int v = 0; v < 2; ++v)
                for (int i = 3; i >= 0; --i)
                    values[v] = (values[v] << 8) | static_cast<unsigned char>(header[4 * v + i]);
            // An announced length above 1 MiB (1,048,576 bytes) ends the connection before a
            // buffer is allocated for it.
            if (values[1] > (1u << 20)) break;
            std::string payload(values[1], '\0');
            if (!read_exactly(fd, payload.data(), payload.size())) break;
            // With exceptions off, malformed text becomes a discarded value and the frame is still
            // recorded.
            Frame frame{values[0], nlohmann::json::parse(payload, nullptr, false), index};
            Script script;
            {
                // Recording comes before answering, so wait_until() may return while the reply is
                // still unsent; wait_answered() covers that. The script is copied so that it runs
                // without the mutex and may itself call frames().
                std::lock_guard lock(mutex_);
                frames_.push_back(frame);
                script = script_;
            }
            arrived_.notify_all();
            const Answer answer = script(frame);
            send_all(fd, answer);
            ++answered_;
            if (answer.close) break;
        }
        ::close(fd);
    }

    std::filesystem::path path_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> answered_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor, then by stop() after it ended

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    Script script_;
    std::vector<Frame> frames_;
};

}  // namespace pellix::testing
