// How long a client may keep a connection without sending anything or
// without taking any of its answer, and how many connections may sit in
// the middle of a request head. Only idle clients notice: each limit counts
// from the last byte received or taken, never the whole length of a
// transfer, and none applies while a handler or the server's side of a
// response is at work.
#pragma once

#include <chrono>
#include <cstddef>

namespace orvi::http {

struct ConnectionLimits {
    // From a connection's start, or the first byte of a later request, to
    // the end of that request's head.
    std::chrono::milliseconds head{std::chrono::seconds(60)};
    // Between two reads of a request body that wait for the client.
    std::chrono::milliseconds body_pause{std::chrono::seconds(60)};
    // Between the end of an answer and the first byte of the next request.
    std::chrono::milliseconds idle{std::chrono::minutes(5)};
    // Between two parts of an answer the client takes: one that stops
    // reading would otherwise hold the connection and what the answer
    // holds (a file, a walk) for ever.
    std::chrono::milliseconds write_stall{std::chrono::seconds(60)};
    // Connections in the middle of a head at once; the oldest is closed to
    // admit another (clients that send a head a byte at a time cannot lock
    // others out).
    std::size_t heads_in_progress = 512;

    // Every time-out set to `t`: for tests, which must not wait a minute.
    static ConnectionLimits all_time_outs(std::chrono::milliseconds t) {
        ConnectionLimits limits;
        limits.head = limits.body_pause = limits.idle = limits.write_stall = t;
        return limits;
    }
};

}  // namespace orvi::http
