#include "presence/discord_ipc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/backend.h"
#include "fake_discord.h"
#include "support/temp_dir.h"

namespace pellix::presence {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::FakeDiscord;

class DiscordIpc : public ::testing::Test {
  protected:
    fs::path runtime() const { return dir / "run"; }
    fs::path socket(int digit) const { return runtime() / ("discord-ipc-" + std::to_string(digit)); }
    IpcEndpoint endpoint() const { return {{runtime()}, platform::current_user_id()}; }

    IpcResult<IpcConnection> connect(std::string_view id = "1234567890",
                                     milliseconds handshake = milliseconds(2000),
                                     std::vector<IpcRefusal>* refusals = nullptr) const {
        return connect_ipc(id, endpoint(), handshake, IpcBound::within(milliseconds(3000), nullptr),
                           refusals);
    }
    static IpcBound soon() { return IpcBound::within(milliseconds(2000), nullptr); }

    testing::TempDir dir;
};

TEST_F(DiscordIpc, HandshakesWithTheIdAsWrittenAndSetsTheActivityOfThisProcess) {
    FakeDiscord discord(socket(0));
    auto connection = connect("+123");
    ASSERT_TRUE(connection.has_value()) << connection.error().text;
    const nlohmann::json activity = {{"details", "In Pellix"}};
    ASSERT_TRUE(send_set_activity(*connection, activity, 4242, soon()).has_value());
    ASSERT_TRUE(send_set_activity(*connection, nullptr, 4242, soon()).has_value());

    const auto frames = discord.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].opcode, 0u);
    EXPECT_EQ(frames[0].payload, nlohmann::json({{"client_id", "+123"}, {"v", 1}}));
    EXPECT_EQ(frames[1].payload["cmd"], "SET_ACTIVITY");
    EXPECT_EQ(frames[1].payload["args"], nlohmann::json({{"activity", activity}, {"pid", 4242}}));
    EXPECT_TRUE(frames[2].payload["args"]["activity"].is_null()) << "null clears the presence";
    const std::string nonce = frames[1].payload["nonce"];
    EXPECT_EQ(nonce.size(), 36u);
    EXPECT_NE(nonce, frames[2].payload["nonce"]) << "every request has its own nonce";
}

TEST_F(DiscordIpc, RefusesApplicationIdsThatAreNoPositiveNumberBeforeTouchingASocket) {
    FakeDiscord discord(socket(0));
    for (const std::string_view id :
         {"", "0", "+0", "-1", "12a", "1 2", "+", "123456789012345678901", "18446744073709551616"}) {
        const auto connection = connect(id);
        ASSERT_FALSE(connection.has_value()) << id;
        EXPECT_EQ(connection.error().kind, IpcErrorKind::invalid_data) << id;
        EXPECT_EQ(connection.error().text, kInvalidRpcText) << id;
    }
    EXPECT_EQ(discord.connections(), 0);
    EXPECT_TRUE(is_valid_application_id("18446744073709551615"));
}

TEST_F(DiscordIpc, SkipsSocketsThatAreMissingOrSilentAndConnectsToTheNextThatAnswers) {
    FakeDiscord silent(socket(0), [](const FakeDiscord::Frame&) { return FakeDiscord::Answer{}; });
    FakeDiscord discord(socket(3));
    std::vector<IpcRefusal> refusals;
    const auto started = std::chrono::steady_clock::now();
    auto connection = connect("1234567890", milliseconds(200), &refusals);
    ASSERT_TRUE(connection.has_value()) << connection.error().text;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(silent.connections(), 1);
    EXPECT_EQ(discord.connections(), 1);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].socket, socket(0));
    EXPECT_EQ(refusals[0].error.kind, IpcErrorKind::timed_out);

    silent.stop();
    discord.stop();
    const auto none = connect();
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, IpcErrorKind::not_connected);
}

TEST_F(DiscordIpc, ReadsRepliesThatArriveOneByteAtATime) {
    FakeDiscord discord(socket(0), [](const FakeDiscord::Frame& frame) {
        FakeDiscord::Answer answer = FakeDiscord::discord(frame);
        answer.dribble = true;
        return answer;
    });
    auto connection = connect();
    ASSERT_TRUE(connection.has_value()) << connection.error().text;
    EXPECT_TRUE(send_set_activity(*connection, {{"details", "Playing"}}, 1, soon()).has_value());
    EXPECT_TRUE(send_ping(*connection, soon()).has_value());
}

TEST_F(DiscordIpc, SkipsEventsAndAnswersPingsWhileWaitingForTheReply) {
    const nlohmann::json ping = {{"nonce", "discord's"}, {"n", 7}};
    FakeDiscord discord(socket(0), [&](const FakeDiscord::Frame& frame) {
        if (frame.opcode != 1) return FakeDiscord::discord(frame);
        // An event without nonce, a reply to something else, a ping, then the reply.
        return FakeDiscord::Answer{FakeDiscord::frame(1, {{"evt", "ACTIVITY_JOIN"}}) +
                                   FakeDiscord::frame(1, {{"cmd", "SUBSCRIBE"}, {"nonce", "other"}}) +
                                   FakeDiscord::frame(3, ping) + FakeDiscord::reply_to(frame)};
    });
    auto connection = connect();
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE(send_set_activity(*connection, {{"details", "x"}}, 1, soon()).has_value());
    ASSERT_TRUE(discord.wait_until([](const auto& frames) { return frames.size() >= 3; }));
    const auto pong = discord.frames()[2];
    EXPECT_EQ(pong.opcode, 4u);
    EXPECT_EQ(pong.payload, ping) << "the pong carries the ping's payload";
}

// Each case answers the SET_ACTIVITY request with these bytes.
TEST_F(DiscordIpc, RefusesMalformedOversizedAndCutShortReplies) {
    struct Case {
        const char* name;
        std::function<std::string(const FakeDiscord::Frame&)> reply;
        bool close_after;
        IpcErrorKind kind;
    };
    const auto with_nonce = [](const FakeDiscord::Frame& request, nlohmann::json reply) {
        reply["nonce"] = request.payload["nonce"];
        return FakeDiscord::frame(1, reply);
    };
    const std::array<Case, 9> cases{{
        {"length over 64 KiB", [](const auto&) { return FakeDiscord::raw_frame(1, 65'537, ""); }, false,
         IpcErrorKind::invalid_data},
        {"huge length", [](const auto&) { return FakeDiscord::raw_frame(1, 0xFFFFFFFF, "{}"); }, false,
         IpcErrorKind::invalid_data},
        {"empty payload", [](const auto&) { return FakeDiscord::raw_frame(1, 0, ""); }, false,
         IpcErrorKind::invalid_data},
        {"no JSON", [](const auto&) { return FakeDiscord::raw_frame(1, 5, "{nope"); }, false,
         IpcErrorKind::invalid_data},
        {"deeply nested",
         [](const auto&) { return FakeDiscord::raw_frame(1, 60'000, std::string(60'000, '[')); }, false,
         IpcErrorKind::invalid_data},
        {"three header bytes", [](const auto&) { return std::string("\x01\x00\x00", 3); }, true,
         IpcErrorKind::unexpected_eof},
        {"half a payload", [](const auto&) { return FakeDiscord::raw_frame(1, 40, "{\"evt\":"); }, true,
         IpcErrorKind::unexpected_eof},
        {"error reply",
         [&](const auto& r) {
             return with_nonce(r, {{"cmd", "SET_ACTIVITY"}, {"evt", "ERROR"}});
         },
         false, IpcErrorKind::invalid_data},
        {"close frame",
         [](const auto&) {
             return FakeDiscord::frame(2, {{"code", 4000}});
         },
         false, IpcErrorKind::connection_aborted},
    }};
    for (const Case& test : cases) {
        FakeDiscord discord(socket(0), [&](const FakeDiscord::Frame& frame) {
            if (frame.opcode != 1) return FakeDiscord::discord(frame);
            return FakeDiscord::Answer{test.reply(frame), test.close_after};
        });
        auto connection = connect();
        ASSERT_TRUE(connection.has_value()) << test.name;
        const auto sent = send_set_activity(*connection, {{"details", "x"}}, 1, soon());
        ASSERT_FALSE(sent.has_value()) << test.name;
        EXPECT_EQ(sent.error().kind, test.kind) << test.name;
        if (test.kind == IpcErrorKind::invalid_data) {
            EXPECT_EQ(sent.error().text, kInvalidRpcText) << test.name;
        }
        if (test.kind == IpcErrorKind::unexpected_eof) {
            EXPECT_EQ(sent.error().text, "early eof") << test.name;
        }
    }
}

TEST_F(DiscordIpc, AKeepAliveNeedsThePongWithItsNonce) {
    struct Case {
        const char* name;
        std::function<std::string(const FakeDiscord::Frame&)> reply;
        bool ok;
    };
    const std::array<Case, 4> cases{{
        {"pong after an event",
         [](const auto& ping) {
             return FakeDiscord::frame(1, {{"evt", "X"}}) + FakeDiscord::frame(4, ping.payload);
         },
         true},
        {"pong with another nonce",
         [](const auto&) {
             return FakeDiscord::frame(4, {{"nonce", "other"}});
         },
         false},
        {"close frame",
         [](const auto&) {
             return FakeDiscord::frame(2, {{"code", 1000}});
         },
         false},
        {"opcode 5", [](const auto& ping) { return FakeDiscord::frame(5, ping.payload); }, false},
    }};
    for (const Case& test : cases) {
        FakeDiscord discord(socket(0), [&](const FakeDiscord::Frame& frame) {
            if (frame.opcode != 3) return FakeDiscord::discord(frame);
            return FakeDiscord::Answer{test.reply(frame)};
        });
        auto connection = connect();
        ASSERT_TRUE(connection.has_value()) << test.name;
        const auto pinged = send_ping(*connection, soon());
        EXPECT_EQ(pinged.has_value(), test.ok) << test.name;
        if (!test.ok) {
            EXPECT_EQ(pinged.error().kind, IpcErrorKind::invalid_data) << test.name;
        }
    }
}

TEST_F(DiscordIpc, SendsPayloadsUpTo64KiBAndNothingOfALargerOne) {
    FakeDiscord discord(socket(0));
    auto connection = connect();
    ASSERT_TRUE(connection.has_value());
    // A JSON string of n characters is n + 2 bytes.
    ASSERT_TRUE(write_frame(*connection, IpcOpcode::ping, std::string(kMaxIpcPayload - 2, 'a'), soon()));
    ASSERT_TRUE(discord.wait_until([](const auto& frames) { return frames.size() == 2; }));
    const auto over = write_frame(*connection, IpcOpcode::ping, std::string(kMaxIpcPayload - 1, 'a'), soon());
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, IpcErrorKind::invalid_data);
    // Nothing of it went out: the next frame is read whole, right after the first.
    ASSERT_TRUE(write_frame(*connection, IpcOpcode::ping, {{"nonce", "after"}}, soon()));
    ASSERT_TRUE(discord.wait_until([](const auto& frames) { return frames.size() == 3; }));
    EXPECT_EQ(discord.frames()[2].payload["nonce"], "after");
}

TEST_F(DiscordIpc, RefusesLinksAndSocketsOfAnotherUser) {
    FakeDiscord discord(dir / "elsewhere" / "discord-ipc-0");
    fs::create_directories(runtime());
    fs::create_symlink(dir / "elsewhere" / "discord-ipc-0", socket(0));
    std::vector<IpcRefusal> refusals;
    EXPECT_FALSE(connect("1234567890", milliseconds(2000), &refusals).has_value())
        << "a link is never followed";
    EXPECT_EQ(discord.connections(), 0);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].error.text, platform::kUnsafePathText);

    if (::geteuid() != 0) GTEST_SKIP() << "giving a socket to another user needs root";
    FakeDiscord theirs(socket(1));
    ASSERT_EQ(::chown(socket(1).c_str(), 65534, 65534), 0);
    refusals.clear();
    EXPECT_FALSE(connect("1234567890", milliseconds(2000), &refusals).has_value());
    EXPECT_EQ(theirs.connections(), 0) << "refused by the file's owner before connecting";
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[1].error.text, "Socket belongs to another user");

    // A file that claims to be the expected user's, answered by a process of another user.
    IpcEndpoint expecting_nobody{{runtime()}, 65534};
    const auto peer = connect_ipc("1234567890", expecting_nobody, milliseconds(2000),
                                  IpcBound::within(milliseconds(3000), nullptr), &refusals);
    EXPECT_FALSE(peer.has_value());
    EXPECT_EQ(refusals.back().error.text, "Socket peer runs as another user");
    ASSERT_TRUE(theirs.wait_for_connections(1));
    EXPECT_TRUE(theirs.frames().empty()) << "nothing is sent to a peer of another user";
}

TEST_F(DiscordIpc, LooksInTheRuntimeFolderThenTheTemporaryFoldersAndTheirSandboxes) {
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", "/run/user/1000/"},
                                                    {"TMPDIR", "relative"},
                                                    {"TMP", "/var/tmp"},
                                                    {"TEMP", "/tmp"}};
    // The variables come from the backend's environment, not from the process's.
    core::BackendOptions options;
    options.data_dir = dir / "data";
    options.environment = [&](std::string_view name) -> std::optional<std::string> {
        const auto it = env.find(std::string(name));
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    const auto backend = core::Backend::create(std::move(options));
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    const IpcEndpoint endpoint = default_ipc_endpoint(**backend);
    EXPECT_EQ(endpoint.folders, (std::vector<fs::path>{"/run/user/1000/", "/var/tmp", "/tmp"}));
    EXPECT_EQ(endpoint.owner_uid, platform::current_user_id());
    const auto candidates = discord_socket_candidates({"/run/user/1000"});
    ASSERT_EQ(candidates.size(), 30u);
    EXPECT_EQ(candidates[0], "/run/user/1000/discord-ipc-0");
    EXPECT_EQ(candidates[9], "/run/user/1000/discord-ipc-9");
    EXPECT_EQ(candidates[10], "/run/user/1000/app/com.discordapp.Discord/discord-ipc-0");
    EXPECT_EQ(candidates[29], "/run/user/1000/snap.discord/discord-ipc-9");
}

}  // namespace
}  // namespace pellix::presence
