// What the kernel holds for a loopback TCP connection, seen in
// /proc/net/tcp: how tests learn that a server has read what was sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvi::test {

// Bytes that arrived on the server's end of that connection and that the
// server has not read yet (rx_queue); nullopt once the connection is gone.
std::optional<std::size_t> unread_bytes(std::uint16_t server_port, std::uint16_t client_port);

// The client's own port of a connected socket.
std::uint16_t local_port_of(int fd);

}  // namespace orvi::test
