// Enforces ConnectionLimits on one connection: a deadline that moves with
// each phase (idle, head, body read, answer write, busy), checked by one timer that never
// needs cancelling (it wakes at most every shortest limit and re-arms for
// the current deadline), and membership in the per-thread list of
// connections in the middle of a head.
//
// A connection past its deadline, or the oldest one in a head when the list
// is full, has its pending read or write cancelled and is marked expired:
// the connection answers what it must and closes (a cancelled write ends
// the answer there).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>

#include "http/connection_limits.hpp"

namespace orvi::http {

class ConnectionGuard {
public:
    ConnectionGuard(boost::asio::ip::tcp::socket& socket, const ConnectionLimits& limits);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // Between requests: the next may take `idle` to start.
    void idle();
    // A head has begun (or the connection has just opened): it must end
    // within `head`.
    void head_started();
    // The head is complete; nothing is timed until the next call.
    void busy();
    // A body read is about to wait for the client.
    void body_read();
    // A write of the answer is about to start; it may wait for the client
    // to take bytes. Timed even after the connection expired, so the answer
    // it still owes cannot wait for ever either. The limit counts from the
    // last part the client took: a write that moved, or fewer bytes waiting
    // in the socket.
    void writing();
    // The same, when the socket has just said it is full (a short write,
    // EAGAIN): what it holds now is where progress is counted from.
    void write_blocked();

    // Whether this connection was shut down for its limits.
    bool expired() const noexcept;
    // Whether that happened while the client was not taking its answer.
    bool write_stalled() const noexcept;

    struct State;

private:
    void set_deadline(std::chrono::milliseconds from_now);

    std::shared_ptr<State> state_;
    const ConnectionLimits& limits_;
};

}  // namespace orvi::http
