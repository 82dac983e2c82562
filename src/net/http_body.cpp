/*
 * Reads HTTP bodies into memory under a size cap and turns them into JSON. The client pushes the
 * final head and then each chunk into a sink, which checks the declared length first and the real
 * size as bytes arrive. Failures travel back through the client's send as errors, so a caller gets
 * a complete body or none.
 */
#include "net/http_body.h"

#include "core/json.h"

namespace pellix::net {

namespace {

core::BackendError limit_error() {
    return core::BackendError(core::codes::kMetadataLimit, kBodyLimitMessage);
}

class LimitedBodySink final : public ResponseSink {
  public:
    // Only a reference to the predicate is kept, so it must outlive the sink.
    LimitedBodySink(std::uint64_t limit, const BodyWanted& wanted) : body_(limit), wanted_(wanted) {}

    core::Result<bool> on_head(const ResponseHead& head) override {
        // Returning false ends the transfer without an error: send still yields the head, and the
        // body stays unset.
        if (wanted_ && !wanted_(head)) return false;
        PELLIX_TRY(body_.expect(head.content_length));
        reading_ = true;
        return true;
    }

    core::Result<void> on_chunk(std::span<const char> chunk) override {
        return body_.append(std::string_view(chunk.data(), chunk.size()));
    }

    // The flag tells a skipped body (nullopt) from one that was read but is empty.
    std::optional<std::string> take() { return reading_ ? std::optional(body_.take()) : std::nullopt; }

  private:
    LimitedBody body_;
    const BodyWanted& wanted_;
    bool reading_ = false;
};

}  // namespace

core::Result<void> LimitedBody::expect(std::optional<std::uint64_t> declared_length) const {
    // An absent length passes, so append must still count the bytes.
    if (declared_length && *declared_length > limit_) return std::unexpected(limit_error());
    return {};
}

core::Result<void> LimitedBody::append(std::string_view chunk) {
    const std::uint64_t held = bytes_.size();
    // The guard keeps the unsigned subtraction from wrapping. With limit 10 and 7 held, room is 3:
    // a chunk of 3 fits, one of 4 is refused whole.
    const std::uint64_t room = held >= limit_ ? 0 : limit_ - held;
    if (chunk.size() > room) return std::unexpected(limit_error());
    bytes_.append(chunk);
    return {};
}

core::Result<Response> read_body_limited(const HttpClient& client, const HttpRequest& request,
                                         std::uint64_t limit, const BodyWanted& wanted) {
    LimitedBodySink sink(limit, wanted);
    auto head = PELLIX_TRY(client.send(request, sink));
    return Response{std::move(head), sink.take()};
}

core::Result<nlohmann::json> parse_json_body(std::string_view bytes) {
    // The value itself is freed without recursion, but copying, printing or walking it recurses once
    // per level: a body of a few megabytes of "[" would overflow the stack there. The parse stops at
    // the first container nested deeper than the strict parser allows.
    struct TooDeep {};
    // Throwing is what ends the parse; returning false would only discard the value and read on.
    const auto limit_depth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        // The outermost container has depth 0, so exactly max_depth nested levels pass.
        if (opens && static_cast<std::size_t>(depth) >= core::JsonParseOptions{}.max_depth) throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::json::parse(bytes, limit_depth);
    } catch (const TooDeep&) {
        return std::unexpected(core::json_error_to_backend("recursion limit exceeded"));
    } catch (const nlohmann::json::parse_error& error) {
        // The byte offset is all nlohmann reports; turn it into a line and column.
        std::size_t line = 1;
        std::size_t column = 1;
        const std::size_t end = std::min<std::size_t>(error.byte == 0 ? 0 : error.byte - 1, bytes.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (bytes[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        // what() carries its own "[json.exception...] parse error at line L, column C: " prefix.
        std::string_view text = error.what();
        if (auto bracket = text.find("] "); bracket != std::string_view::npos)
            text.remove_prefix(bracket + 2);
        if (text.starts_with("parse error at line"))
            if (auto colon = text.find(": "); colon != std::string_view::npos) text.remove_prefix(colon + 2);
        return std::unexpected(core::json_error_to_backend(text, line, column));
    } catch (const nlohmann::json::exception& error) {
        // Reached by errors other than syntax, such as a number too large for a double; these
        // carry no position.
        return std::unexpected(core::json_error_to_backend(error.what()));
    }
}

core::Result<JsonResponse> read_json_response(const HttpClient& client, const HttpRequest& request) {
    auto response = PELLIX_TRY(read_body_limited(client, request, kJsonBodyLimit));
    // An empty body is a parse error, not a null value.
    auto value = PELLIX_TRY(parse_json_body(response.body.value_or(std::string())));
    return JsonResponse{std::move(response.head), std::move(value)};
}

}  // namespace pellix::net
