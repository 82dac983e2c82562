/*
 * Turns the raw bytes of a child's output stream into lines and sends them down a channel. Both
 * public functions hand their stream to one loop, which waits, reads a block and feeds it to a
 * line buffer that outlives the single read, so a line may span many blocks. Each line feed sends
 * the buffered line; the end of the stream, a read error or the stop stream sends what is left. A
 * closed receiver ends the loop without that last send.
 */
#include "core/child_output.h"

#include <array>
#include <chrono>

#include "core/redact.h"
#include "core/utf8.h"
#include "platform/stream.h"

namespace pellix::core {

namespace {

class LinePump {
  public:
    LinePump(ChannelSender<std::string>& lines, const std::vector<std::string>& secrets)
        : lines_(lines), secrets_(secrets) {}

    // Feeds bytes read from the stream. False once the receiver has gone.
    bool feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto newline = bytes.find('\n');
            // Without a newline, npos as the length takes the whole rest, which then waits in
            // line_ for the next read.
            append(bytes.substr(0, newline));
            if (newline == std::string_view::npos) return true;
            if (!deliver(true)) return false;
            bytes.remove_prefix(newline + 1);
        }
        return true;
    }

    // The end of the stream: an unterminated last line is sent with its carriage returns.
    void finish() {
        if (!line_.empty()) deliver(false);
    }

  private:
    void append(std::string_view bytes) {
        // line_ never grows past the limit, so this cannot wrap. With 65530 bytes held and 10
        // arriving, room is 6: six are kept, four dropped and the line is marked.
        const std::size_t room = kChildLineMaxBytes - line_.size();
        if (bytes.size() > room) truncated_ = true;
        line_.append(bytes.substr(0, room));
    }

    bool deliver(bool strip_carriage_returns) {
        std::string_view raw = line_;
        if (strip_carriage_returns)
            while (!raw.empty() && raw.back() == '\r')
                raw.remove_suffix(1);
        // raw views line_, so the text must be built before line_ is cleared.
        std::string text = redact_child_line(utf8_lossy(raw), secrets_);
        if (truncated_) text += kLineTruncatedMarker;
        line_.clear();
        truncated_ = false;
        return lines_.send(std::move(text));
    }

    ChannelSender<std::string>& lines_;
    const std::vector<std::string>& secrets_;
    std::string line_;
    bool truncated_ = false;
};

void run_pump(platform::UniqueFd stream, ChannelSender<std::string>& lines,
              const std::vector<std::string>& secrets, const platform::UniqueFd* stop) {
    LinePump pump(lines, secrets);
    std::array<char, kChildReadSize> buffer;
    const std::array<const platform::UniqueFd*, 2> watched{&stream, stop};
    while (!lines.receiver_closed()) {
        if (stop != nullptr) {
            // The stop stream wakes the wait; the limit only bounds one wait of the loop.
            const auto ready = platform::wait_readable(watched, std::chrono::hours(24));
            // Stop is tested before the stream: when both are ready, bytes not yet read are left
            // behind.
            if (!ready || (*ready)[1]) {
                pump.finish();
                return;
            }
            if (!(*ready)[0]) continue;
        }
        const auto got = platform::read_stream(stream, buffer);
        if (!got || *got == 0) {
            pump.finish();
            return;
        }
        if (!pump.feed(std::string_view(buffer.data(), *got))) return;
    }
}

}  // namespace

void pump_child_output(platform::UniqueFd stream, ChannelSender<std::string> lines,
                       std::vector<std::string> secrets) {
    run_pump(std::move(stream), lines, secrets, nullptr);
}

void pump_child_output_until(const platform::UniqueFd& stop, platform::UniqueFd stream,
                             ChannelSender<std::string> lines, std::vector<std::string> secrets) {
    run_pump(std::move(stream), lines, secrets, &stop);
}

}  // namespace pellix::core
