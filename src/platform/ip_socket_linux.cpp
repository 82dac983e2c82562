/*
 * Converts between address text, the system's socket address structures and IpEndpoint, and
 * creates sockets. Resolver answers and addresses handed over by libcurl take the same path
 * through endpoint_of_socket_address, which drops families other than IPv4 and IPv6. Nothing here
 * keeps state between calls.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/ip_socket.h"

namespace pellix::platform {

namespace {

// freeaddrinfo releases the whole linked list from its head, so no entry may be used once the
// owning pointer is gone.
struct AddrInfoFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

}  // namespace

std::optional<IpEndpoint> parse_ip_text(std::string_view text) {
    if (text.empty() || text.size() > INET6_ADDRSTRLEN) return std::nullopt;
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    IpEndpoint address;
    if (::inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) return address;
    if (::inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
        address.v6 = true;
        return address;
    }
    return std::nullopt;
}

std::string ip_text(const IpEndpoint& address) {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
    return text;
}

std::optional<IpEndpoint> endpoint_of_socket_address(const void* address, std::size_t length) {
    if (address == nullptr || length < sizeof(sa_family_t)) return std::nullopt;
    sa_family_t family = 0;
    // The family is copied out first because it decides which structure the bytes hold. memcpy is
    // used here and below since the pointer may not be aligned for a sockaddr.
    std::memcpy(&family, static_cast<const char*>(address) + offsetof(sockaddr, sa_family), sizeof family);
    IpEndpoint endpoint;
    if (family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        std::memcpy(endpoint.bytes.data(), &in.sin_addr, 4);
        // Ports travel in network order: the bytes 0x01 0xBB become 443.
        endpoint.port = ntohs(in.sin_port);
        return endpoint;
    }
    if (family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        endpoint.v6 = true;
        std::memcpy(endpoint.bytes.data(), &in6.sin6_addr, 16);
        endpoint.port = ntohs(in6.sin6_port);
        return endpoint;
    }
    return std::nullopt;
}

std::expected<std::vector<IpEndpoint>, std::string> resolve_tcp_host(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps the resolver from listing an address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &raw); rc != 0)
        return std::unexpected(std::string(::gai_strerror(rc)));
    const std::unique_ptr<addrinfo, AddrInfoFree> list(raw);

    std::vector<IpEndpoint> answers;
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next)
        if (auto address = endpoint_of_socket_address(entry->ai_addr, entry->ai_addrlen))
            answers.push_back(*address);
    return answers;
}

IoResult<UniqueFd> open_socket(int family, int type, int protocol) {
    // Setting the flag at creation leaves no moment in which another thread's fork and exec could
    // inherit the descriptor.
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    return UniqueFd(fd);
}

}  // namespace pellix::platform
