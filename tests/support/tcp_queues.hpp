// What the kernel holds for loopback TCP connections, seen in
// /proc/net/tcp: how tests learn that a server has read what was sent, or
// still holds a connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvi::test {

// One row of /proc/net/tcp.
struct TcpRow {
    std::uint16_t local_port = 0;
    std::uint16_t remote_port = 0;
    std::string state;       // two hexadecimal digits, "01" for established
    std::size_t unread = 0;  // rx_queue: arrived, not read by the owner yet
    std::string inode;       // "0" once the socket is closed
};
std::vector<TcpRow> tcp_rows();

// Bytes that arrived on the server's end of that connection and that the
// server has not read yet; nullopt once the connection is gone.
std::optional<std::size_t> unread_bytes(std::uint16_t server_port, std::uint16_t client_port);

// The client's own port of a connected socket.
std::uint16_t local_port_of(int fd);

}  // namespace orvi::test
