#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/local_socket.h"

// The client side of the Discord desktop client's local IPC protocol over its Unix sockets
// "discord-ipc-0" to "discord-ipc-9". Every message is one frame: opcode and payload length as
// little-endian 32-bit numbers, then the payload, compact JSON of at most 64 KiB. Nothing here
// retries, waits between attempts or writes log lines; the presence worker does.
namespace pellix::core {
class Backend;
}

namespace pellix::presence {

enum class IpcOpcode : std::uint32_t { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

inline constexpr std::size_t kMaxIpcPayload = 65'536;

enum class IpcErrorKind {
    invalid_data,        // "Invalid Discord RPC response"
    unexpected_eof,      // "early eof"
    write_zero,          // a write took no byte
    connection_aborted,  // Discord closed the conversation during SET_ACTIVITY
    timed_out,
    not_connected,  // no socket could be opened and handshaken
    abandoned,      // the doorbell rang
    os,             // the system's error, its text kept
};

struct IpcError {
    IpcErrorKind kind = IpcErrorKind::invalid_data;
    std::string text;
};

template <class T>
using IpcResult = std::expected<T, IpcError>;

inline constexpr std::string_view kInvalidRpcText = "Invalid Discord RPC response";

// Where Discord's sockets are looked for and whose they must be.
struct IpcEndpoint {
    // Searched in order, each for its sandbox sub-folders and the ten socket names.
    std::vector<std::filesystem::path> folders;
    // A socket file owned by anyone else, or answered by a process of anyone else, is refused.
    std::uint32_t owner_uid = 0;
};

// The folders from the environment: $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP (each when set to an
// absolute path), then /tmp; repeats left out. `env` answers one variable.
std::vector<std::filesystem::path> discord_socket_folders(const platform::EnvironmentReader& env);
// The folders of the backend's environment, and this process's user.
IpcEndpoint default_ipc_endpoint(const core::Backend& backend);

// The socket paths tried for the folders, in order: in each folder itself, then in
// "app/com.discordapp.Discord" and "snap.discord" below it, the names "discord-ipc-0" to "-9".
std::vector<std::filesystem::path> discord_socket_candidates(
    const std::vector<std::filesystem::path>& folders);

// How long one exchange may take in real time, and the doorbell that abandons it (may be null).
struct IpcBound {
    std::chrono::steady_clock::time_point deadline;
    const platform::Doorbell* abandon = nullptr;

    static IpcBound within(std::chrono::milliseconds limit, const platform::Doorbell* abandon) {
        return {std::chrono::steady_clock::now() + limit, abandon};
    }
};

// One handshaken connection. A connection on which an exchange failed, timed out or was abandoned
// stands at an unknown place in the stream: drop it.
class IpcConnection {
  public:
    explicit IpcConnection(platform::LocalSocket socket) : socket_(std::move(socket)) {}
    const platform::LocalSocket& socket() const { return socket_; }

  private:
    platform::LocalSocket socket_;
};

struct IpcFrame {
    std::uint32_t opcode = 0;
    nlohmann::json payload;
};

// A socket that could not be used, for the caller's log.
struct IpcRefusal {
    std::filesystem::path socket;
    IpcError error;
};

// An unsigned 64-bit decimal number (one optional "+", then digits only) other than 0.
bool is_valid_application_id(std::string_view id);

// Opens the first socket that answers the handshake {"client_id": id, "v": 1} with READY, each
// handshake bounded by `handshake_limit` and the whole search by `bound`. An invalid id fails with
// invalid data before any socket is touched; when no socket serves, not connected. Sockets that
// existed but were refused (another user's, or a handshake that failed) go to `refusals`.
IpcResult<IpcConnection> connect_ipc(std::string_view application_id, const IpcEndpoint& endpoint,
                                     std::chrono::milliseconds handshake_limit, const IpcBound& bound,
                                     std::vector<IpcRefusal>* refusals = nullptr);

// Writes one frame of compact JSON; a payload over 64 KiB fails with invalid data, unsent.
IpcResult<void> write_frame(IpcConnection& connection, IpcOpcode opcode, const nlohmann::json& payload,
                            const IpcBound& bound);
// Reads one frame, whatever its opcode. A length over 64 KiB fails before any payload byte is read;
// a payload that is no JSON (an empty one included) fails with invalid data.
IpcResult<IpcFrame> read_frame(IpcConnection& connection, const IpcBound& bound);

// SET_ACTIVITY with `activity` (null clears the presence) for process `pid`, waiting for the reply
// with its nonce: events and other replies are skipped, pings answered.
IpcResult<void> send_set_activity(IpcConnection& connection, const nlohmann::json& activity,
                                  std::uint32_t pid, const IpcBound& bound);
// One keep-alive ping, waiting for the pong with its nonce.
IpcResult<void> send_ping(IpcConnection& connection, const IpcBound& bound);

}  // namespace pellix::presence
