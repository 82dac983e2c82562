/*
 * Finds a local Discord socket, shakes hands on it and then runs one request at a time as framed
 * JSON. The search builds candidate paths from the environment and tries them in turn until one
 * handshake succeeds. Handshake, activity update and keep-alive share one exchange loop, which
 * writes a frame, answers pings and hands other frames to a small judging function that decides
 * whether the answer has come. An absolute deadline and a doorbell pass down to each socket read
 * and write, so one bound covers a whole exchange. Failures return as values, and the caller must
 * then drop the connection.
 */
#include "presence/discord_ipc.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>

#include "core/backend.h"
#include "core/json.h"
#include "core/uuid.h"

namespace pellix::presence {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The order here is the search order within one folder, and each entry adds ten socket names to
// try per folder.
constexpr std::array<std::string_view, 3> kSandboxFolders = {"", "app/com.discordapp.Discord",
                                                             "snap.discord"};

IpcError invalid_data() {
    return {IpcErrorKind::invalid_data, std::string(kInvalidRpcText)};
}

IpcError error_of(IpcErrorKind kind) {
    return {kind, {}};
}

// Rounds up, so 0.2 ms left still gives a wait of 1 ms and 0 means the deadline has been reached.
// A deadline already past is clamped to 0 instead of giving a negative wait.
milliseconds time_left(const IpcBound& bound) {
    return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(bound.deadline - steady_clock::now()));
}

// Maps the end of a socket wait that moved nothing.
IpcError wait_error(platform::SocketWait wait) {
    // Callers come here only after ruling out done, so whatever is not an interruption counts as
    // the time running out.
    return error_of(wait == platform::SocketWait::interrupted ? IpcErrorKind::abandoned
                                                              : IpcErrorKind::timed_out);
}

// A socket may take part of the bytes, so this loops on the rest and works out the time left anew
// on each round. A failure midway can leave a partial frame on the stream.
IpcResult<void> write_all(const platform::LocalSocket& socket, std::string_view bytes,
                          const IpcBound& bound) {
    while (!bytes.empty()) {
        const auto sent = socket.write_some(bytes, time_left(bound), bound.abandon);
        if (!sent) return std::unexpected(IpcError{IpcErrorKind::os, sent.error().text});
        if (sent->wait != platform::SocketWait::done) return std::unexpected(wait_error(sent->wait));
        // Without this check a write that reports done but takes nothing would repeat the loop
        // with the same bytes.
        if (sent->bytes == 0) return std::unexpected(error_of(IpcErrorKind::write_zero));
        bytes.remove_prefix(sent->bytes);
    }
    return {};
}

// Fills the whole buffer or fails; bytes read before a failure are gone from the stream. An empty
// buffer succeeds without touching the socket.
IpcResult<void> read_exactly(const platform::LocalSocket& socket, std::span<char> buffer,
                             const IpcBound& bound) {
    while (!buffer.empty()) {
        const auto got = socket.read_some(buffer, time_left(bound), bound.abandon);
        if (!got) return std::unexpected(IpcError{IpcErrorKind::os, got.error().text});
        if (got->wait != platform::SocketWait::done) return std::unexpected(wait_error(got->wait));
        // The buffer is not empty here, so a finished read of 0 bytes means the other side has
        // closed the stream.
        if (got->bytes == 0) return std::unexpected(IpcError{IpcErrorKind::unexpected_eof, "early eof"});
        buffer = buffer.subspan(got->bytes);
    }
    return {};
}

// Works from the highest byte down: 2C 01 00 00 gives 0, 0, 1, then 1 * 256 + 44 = 300. The cast
// to unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher bits.
std::uint32_t read_le32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Lowest byte first whatever the byte order of the machine: 300 is appended as 2C 01 00 00.
void append_le32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// False for a payload that is no object, a missing key or a value of another type. The type is
// tested before get_ref, which would throw on a mismatch, so a reply of unexpected shape cannot
// raise an exception here.
bool has_string(const nlohmann::json& payload, std::string_view key, std::string_view value) {
    if (!payload.is_object()) return false;
    const auto it = payload.find(key);
    return it != payload.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

IpcResult<void> answer_ping(IpcConnection& connection, const IpcFrame& ping, const IpcBound& bound) {
    // The payload goes back unchanged, under the same bound as the exchange that met the ping.
    return write_frame(connection, IpcOpcode::pong, ping.payload, bound);
}

// What a frame read while waiting for an answer means: none while the answer has not come.
using Judged = std::optional<IpcResult<void>>;

// Sends one frame and reads until its answer: a ping from Discord is answered on the way, and
// `judge` sees every other frame.
template <class Judge>
IpcResult<void> exchange(IpcConnection& connection, IpcOpcode opcode, const nlohmann::json& payload,
                         const IpcBound& bound, Judge judge) {
    // The request goes out before anything is read. The deadline is a fixed point in time, so a
    // run of pings or skipped events cannot prolong the exchange.
    if (auto written = write_frame(connection, opcode, payload, bound); !written)
        return std::unexpected(written.error());
    while (true) {
        auto frame = read_frame(connection, bound);
        if (!frame) return std::unexpected(frame.error());
        if (frame->opcode == static_cast<std::uint32_t>(IpcOpcode::ping)) {
            if (auto answered = answer_ping(connection, *frame, bound); !answered)
                return std::unexpected(answered.error());
            continue;
        }
        // This tests the optional, not the result in it: a failure is an outcome too and ends the
        // loop, while an empty optional reads the next frame.
        if (Judged outcome = judge(*frame)) return *outcome;
    }
}

// Stricter than the later exchanges: apart from pings, the first frame must be the READY event,
// and anything else, a close included, is invalid data.
IpcResult<void> handshake(IpcConnection& connection, std::string_view application_id, const IpcBound& bound) {
    const nlohmann::json hello = {{"client_id", application_id}, {"v", 1}};
    return exchange(connection, IpcOpcode::handshake, hello, bound, [](const IpcFrame& frame) -> Judged {
        if (frame.opcode == static_cast<std::uint32_t>(IpcOpcode::frame) &&
            has_string(frame.payload, "evt", "READY"))
            return IpcResult<void>{};
        return std::unexpected(invalid_data());
    });
}

}  // namespace

// The first mention of a folder fixes its place in the search. With XDG_RUNTIME_DIR=/run/user/1000
// and TMPDIR=/tmp the result is /run/user/1000, /tmp, and the final /tmp is dropped as a repeat.
std::vector<fs::path> discord_socket_folders(const platform::EnvironmentReader& env) {
    std::vector<fs::path> folders;
    const auto add = [&folders](const fs::path& folder) {
        if (folder.empty() || !folder.is_absolute()) return;
        // Normalised before comparing, so that /tmp/../tmp and /tmp count as one folder.
        const fs::path normal = folder.lexically_normal();
        if (std::ranges::find(folders, normal) == folders.end()) folders.push_back(normal);
    };
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"})
        if (const auto value = env(name)) add(*value);
    add("/tmp");
    return folders;
}

IpcEndpoint default_ipc_endpoint(const core::Backend& backend) {
    IpcEndpoint endpoint;
    endpoint.folders = discord_socket_folders(
        [&backend](std::string_view name) { return backend.environment_variable(name); });
    endpoint.owner_uid = platform::current_user_id();
    return endpoint;
}

// Folders vary slowest and digits fastest, giving 30 paths per folder. For /tmp the first is
// /tmp/discord-ipc-0 and the 21st /tmp/snap.discord/discord-ipc-0.
std::vector<fs::path> discord_socket_candidates(const std::vector<fs::path>& folders) {
    std::vector<fs::path> out;
    for (const fs::path& folder : folders)
        for (const std::string_view sandbox : kSandboxFolders)
            for (char digit = '0'; digit <= '9'; ++digit)
                out.push_back((sandbox.empty() ? folder : folder / sandbox) /
                              (std::string("discord-ipc-") + digit));
    return out;
}

bool is_valid_application_id(std::string_view id) {
    // from_chars takes no plus sign, so one is removed first; a second one then fails the digit
    // test.
    if (id.starts_with('+')) id.remove_prefix(1);
    if (id.empty() || !std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; })) return false;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    // "+42" passes; "000" fails as zero, and 18446744073709551616 fails because from_chars reports
    // a value out of range.
    return ec == std::errc() && end == id.data() + id.size() && value != 0;
}

IpcResult<IpcConnection> connect_ipc(std::string_view application_id, const IpcEndpoint& endpoint,
                                     milliseconds handshake_limit, const IpcBound& bound,
                                     std::vector<IpcRefusal>* refusals) {
    if (!is_valid_application_id(application_id)) return std::unexpected(invalid_data());
    for (const fs::path& candidate : discord_socket_candidates(endpoint.folders)) {
        const milliseconds left = time_left(bound);
        // Checked before each candidate, so a search that has used up its time ends as timed out
        // instead of going on through the remaining paths.
        if (left.count() == 0) return std::unexpected(error_of(IpcErrorKind::timed_out));
        // With 500 ms left of the search and a handshake limit of 2000 ms, this candidate gets 500
        // ms.
        const milliseconds limit = std::min(left, handshake_limit);
        auto socket = platform::LocalSocket::connect_owned(candidate, endpoint.owner_uid, limit);
        if (!socket) {
            // Most names simply do not exist; only a socket that is there and was refused is news.
            const auto kind = socket.error().kind;
            // A refused connect usually means a socket file left behind with no listener, so it is
            // passed over as quietly as a missing one.
            if (refusals != nullptr && kind != platform::IoKind::not_found &&
                socket.error().os_error != ECONNREFUSED)
                refusals->push_back({candidate, {IpcErrorKind::os, socket.error().text}});
            continue;
        }
        IpcConnection connection(std::move(*socket));
        // The limit starts afresh once connected, so connecting and shaking hands may each take
        // that long, but the deadline of the whole search still caps the handshake.
        const IpcBound attempt{std::min(bound.deadline, steady_clock::now() + limit), bound.abandon};
        auto ready = handshake(connection, application_id, attempt);
        if (ready) return connection;
        // The doorbell ends the whole search. Any other handshake failure, a timeout included, is
        // noted and the next path is tried.
        if (ready.error().kind == IpcErrorKind::abandoned) return std::unexpected(ready.error());
        if (refusals != nullptr) refusals->push_back({candidate, ready.error()});
    }
    return std::unexpected(error_of(IpcErrorKind::not_connected));
}

IpcResult<void> write_frame(IpcConnection& connection, IpcOpcode opcode, const nlohmann::json& payload,
                            const IpcBound& bound) {
    std::string text;
    try {
        // dump throws on text that is not valid UTF-8; the exception becomes an error value like
        // the other failures here.
        text = payload.dump();
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(invalid_data());
    }
    // Checked before a byte is sent, so the connection stays in step after this failure; it also
    // guarantees that the length fits the 32-bit header field.
    if (text.size() > kMaxIpcPayload) return std::unexpected(invalid_data());
    // Header and payload are joined into one buffer, eight bytes plus the text, and written by a
    // single write_all.
    std::string frame;
    frame.reserve(8 + text.size());
    append_le32(frame, static_cast<std::uint32_t>(opcode));
    append_le32(frame, static_cast<std::uint32_t>(text.size()));
    frame += text;
    return write_all(connection.socket(), frame, bound);
}

IpcResult<IpcFrame> read_frame(IpcConnection& connection, const IpcBound& bound) {
    std::array<char, 8> header{};
    if (auto read = read_exactly(connection.socket(), header, bound); !read)
        return std::unexpected(read.error());
    const std::uint32_t opcode = read_le32(header.data());
    const std::uint32_t length = read_le32(header.data() + 4);
    // The length comes from the other side, so it is checked before it sizes the buffer; exactly
    // 65536 is still accepted.
    if (length > kMaxIpcPayload) return std::unexpected(invalid_data());
    std::string payload(length, '\0');
    if (auto read = read_exactly(connection.socket(), payload, bound); !read)
        return std::unexpected(read.error());
    core::JsonParseOptions options;
    options.record_positions = false;
    auto parsed = core::parse_json_strict(payload, options);
    if (!parsed) return std::unexpected(invalid_data());
    // The opcode stays a raw number, so an unknown one reaches the caller, whose judging decides
    // what it means.
    return IpcFrame{opcode, std::move(*parsed).take_value()};
}

IpcResult<void> send_set_activity(IpcConnection& connection, const nlohmann::json& activity,
                                  std::uint32_t pid, const IpcBound& bound) {
    // A fresh nonce for each request is what ties a reply to it, so a late reply to an earlier
    // request is not mistaken for this one.
    const std::string nonce = core::new_uuid_v4();
    const nlohmann::json request = {
        {"args", {{"activity", activity}, {"pid", pid}}},
        {"cmd", "SET_ACTIVITY"},
        {"nonce", nonce},
    };
    return exchange(connection, IpcOpcode::frame, request, bound, [&](const IpcFrame& frame) -> Judged {
        // The enum has a fixed 32-bit underlying type, so any received number can be cast; values
        // without a case go to default.
        switch (static_cast<IpcOpcode>(frame.opcode)) {
            case IpcOpcode::frame:
                if (!has_string(frame.payload, "nonce", nonce))
                    return std::nullopt;  // an event or another reply
                // Tested before the command, because an error reply that also names SET_ACTIVITY
                // would otherwise count as success.
                if (has_string(frame.payload, "evt", "ERROR")) return std::unexpected(invalid_data());
                if (has_string(frame.payload, "cmd", "SET_ACTIVITY")) return IpcResult<void>{};
                return std::unexpected(invalid_data());
            case IpcOpcode::close:
                return std::unexpected(error_of(IpcErrorKind::connection_aborted));
            default:
                return std::unexpected(invalid_data());
        }
    });
}

// Unlike the activity update, this skips frames without looking at their payload and takes only a
// pong as the answer. A pong with another nonce, or a close, fails the ping as invalid data.
IpcResult<void> send_ping(IpcConnection& connection, const IpcBound& bound) {
    const std::string nonce = core::new_uuid_v4();
    return exchange(connection, IpcOpcode::ping, {{"nonce", nonce}}, bound,
                    [&](const IpcFrame& frame) -> Judged {
                        switch (static_cast<IpcOpcode>(frame.opcode)) {
                            case IpcOpcode::frame:
                                return std::nullopt;
                            case IpcOpcode::pong:
                                if (has_string(frame.payload, "nonce", nonce)) return IpcResult<void>{};
                                return std::unexpected(invalid_data());
                            default:
                                return std::unexpected(invalid_data());
                        }
                    });
}

}  // namespace pellix::presence
