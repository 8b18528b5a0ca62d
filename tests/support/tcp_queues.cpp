#include "support/tcp_queues.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>
#include <string>

namespace orvi::test {

std::optional<std::size_t> unread_bytes(std::uint16_t server_port, std::uint16_t client_port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // the column titles
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto port_of = [](const std::string& a) {
            return std::stoul(a.substr(a.find(':') + 1), nullptr, 16);
        };
        // 01: established; a socket the server closed is no longer its.
        if (port_of(local) != server_port || port_of(remote) != client_port || state != "01")
            continue;
        // "tx_queue:rx_queue", both in hexadecimal.
        return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return std::nullopt;
}

std::uint16_t local_port_of(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

}  // namespace orvi::test
