#include "http/connection_guard.hpp"

#include <algorithm>
#include <list>

namespace orvi::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using clock_type = std::chrono::steady_clock;

struct ConnectionGuard::State {
    State(tcp::socket& s, std::chrono::milliseconds t)
        : socket(&s), timer(s.get_executor()), tick(t) {}

    tcp::socket* socket;  // null once the connection is gone
    asio::steady_timer timer;
    std::chrono::milliseconds tick;  // the shortest limit: the longest the timer sleeps
    clock_type::time_point deadline = clock_type::time_point::max();
    bool waiting = false;  // a timer wait is pending
    bool expired = false;
    bool in_head = false;
    std::list<State*>::iterator head_entry;
};

namespace {

// Connections of this thread in the middle of a head, oldest first. Each
// io_context runs on one thread, so no lock is needed.
thread_local std::list<ConnectionGuard::State*> heads;

void leave_heads(ConnectionGuard::State& s) {
    if (!s.in_head) return;
    heads.erase(s.head_entry);
    s.in_head = false;
}

// A deadline runs only while a read waits for the client, so cancelling
// ends that read; one that completed meanwhile finds `expired` set. What the
// connection still writes (a handler's answer to a stopped body) goes out
// before it closes.
void expire(ConnectionGuard::State& s) {
    s.expired = true;
    leave_heads(s);
    if (!s.socket) return;
    boost::system::error_code ec;
    s.socket->cancel(ec);
}

void arm(const std::shared_ptr<ConnectionGuard::State>& s) {
    s->waiting = true;
    s->timer.expires_at(std::min(s->deadline, clock_type::now() + s->tick));
    s->timer.async_wait([s](const boost::system::error_code& ec) {
        s->waiting = false;
        if (ec || !s->socket || s->expired) return;
        if (s->deadline == clock_type::time_point::max()) return;  // busy: re-armed later
        if (clock_type::now() >= s->deadline) {
            expire(*s);
            return;
        }
        arm(s);
    });
}

}  // namespace

ConnectionGuard::ConnectionGuard(tcp::socket& socket, const ConnectionLimits& limits)
    : state_(std::make_shared<State>(
          socket, std::max(std::chrono::milliseconds(1),
                           std::min({limits.head, limits.body_pause, limits.idle})))),
      limits_(limits) {}

ConnectionGuard::~ConnectionGuard() {
    state_->socket = nullptr;
    leave_heads(*state_);
    state_->timer.cancel();
}

// Every deadline lies at least one tick ahead and a pending wait at most one
// tick, so the wait already pending never sleeps past the new deadline.
void ConnectionGuard::set_deadline(std::chrono::milliseconds from_now) {
    state_->deadline = clock_type::now() + from_now;
    if (!state_->waiting && !state_->expired) arm(state_);
}

void ConnectionGuard::idle() {
    leave_heads(*state_);
    set_deadline(limits_.idle);
}

void ConnectionGuard::head_started() {
    set_deadline(limits_.head);
    if (state_->in_head || state_->expired) return;
    while (!heads.empty() && heads.size() >= std::max<std::size_t>(limits_.heads_in_progress, 1))
        expire(*heads.front());
    state_->head_entry = heads.insert(heads.end(), state_.get());
    state_->in_head = true;
}

void ConnectionGuard::busy() {
    leave_heads(*state_);
    state_->deadline = clock_type::time_point::max();
}

void ConnectionGuard::body_read() {
    set_deadline(limits_.body_pause);
}

bool ConnectionGuard::expired() const noexcept {
    return state_->expired;
}

}  // namespace orvi::http
