/*
 * Parses /proc/net/tcp, the kernel's table of IPv4 TCP sockets, into rows and finds one end of a
 * connection in it by port pair. Each lookup reads the table afresh, so a test can poll by calling
 * again. On loopback both ends have a row, with the ports swapped, so the order of the arguments
 * picks whose queue is reported.
 */
#include "support/tcp_queues.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>

namespace orvi::test {

std::vector<TcpRow> tcp_rows() {
    std::vector<TcpRow> rows;
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // the column titles
    // "address:port" and "tx_queue:rx_queue", in hexadecimal.
    const auto after_colon = [](const std::string& a) {
        // "0100007F:1F90" yields 0x1F90, port 8080; for the queues column the same cut leaves the
        // receive queue.
        return std::stoul(a.substr(a.find(':') + 1), nullptr, 16);
    };
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, queues, skip;
        TcpRow row;
        fields >> slot >> local >> remote >> row.state >> queues;
        for (int i = 0; i < 4; ++i) fields >> skip;  // tr:when .. timeout
        fields >> row.inode;
        row.local_port = static_cast<std::uint16_t>(after_colon(local));
        row.remote_port = static_cast<std::uint16_t>(after_colon(remote));
        row.unread = after_colon(queues);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::size_t> unread_bytes(std::uint16_t server_port, std::uint16_t client_port) {
    for (const TcpRow& row : tcp_rows())
        // A socket the server closed is no longer established.
        if (row.local_port == server_port && row.remote_port == client_port && row.state == "01")
            return row.unread;
    return std::nullopt;
}

std::uint16_t local_port_of(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

}  // namespace orvi::test
