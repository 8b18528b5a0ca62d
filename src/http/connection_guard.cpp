#include "http/connection_guard.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <list>

namespace orvi::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using clock_type = std::chrono::steady_clock;

struct ConnectionGuard::State {
    State(tcp::socket& s, std::chrono::milliseconds t, std::chrono::milliseconds w)
        : socket(&s), timer(s.get_executor()), tick(t), write_stall(w) {}

    tcp::socket* socket;  // null once the connection is gone
    asio::steady_timer timer;
    std::chrono::milliseconds tick;  // the shortest limit: the longest the timer sleeps
    std::chrono::milliseconds write_stall;
    clock_type::time_point deadline = clock_type::time_point::max();
    bool waiting = false;  // a timer wait is pending
    bool expired = false;
    bool in_head = false;
    bool writing = false;        // the deadline is a write's
    bool write_stalled = false;  // expired while writing
    int unsent = -1;             // bytes the socket held when last looked at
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

// A deadline runs only while a read or a write waits for the client, so
// cancelling ends that wait; a read that completed meanwhile finds
// `expired` set, a write that did made progress and goes on under a new
// deadline. What the connection still writes (a handler's answer to a
// stopped body) goes out before it closes, as long as the client takes it.
void expire(ConnectionGuard::State& s) {
    s.expired = true;
    s.write_stalled = s.write_stalled || s.writing;
    leave_heads(s);
    if (!s.socket) return;
    boost::system::error_code ec;
    s.socket->cancel(ec);
}

// Bytes written to the socket that the client has not acknowledged yet; -1
// when the kernel does not say.
int unsent_bytes(tcp::socket& socket) {
    int n = 0;
    return ::ioctl(socket.native_handle(), SIOCOUTQ, &n) == 0 ? n : -1;
}

// At a write's deadline: whether to give it another. The kernel wakes a
// waiting write only once much of the socket's buffer is free, so a client
// reading slowly may take bytes for a long time before our write moves:
// fewer bytes waiting in the socket is progress too. A wait that began
// without a look at the socket (the first write of an answer, which most
// often completes at once) gets one more period with a look now.
bool write_moves(ConnectionGuard::State& s) {
    const int before = s.unsent;
    s.unsent = unsent_bytes(*s.socket);
    if (s.unsent < 0) return false;
    return before < 0 || s.unsent < before;
}

void arm(const std::shared_ptr<ConnectionGuard::State>& s) {
    s->waiting = true;
    s->timer.expires_at(std::min(s->deadline, clock_type::now() + s->tick));
    s->timer.async_wait([s](const boost::system::error_code& ec) {
        s->waiting = false;
        if (ec || !s->socket) return;
        if (s->deadline == clock_type::time_point::max()) return;  // busy: re-armed later
        if (clock_type::now() >= s->deadline) {
            if (!s->writing || !write_moves(*s)) {
                expire(*s);
                return;
            }
            s->deadline = clock_type::now() + s->write_stall;
        }
        arm(s);
    });
}

}  // namespace

ConnectionGuard::ConnectionGuard(tcp::socket& socket, const ConnectionLimits& limits)
    : state_(std::make_shared<State>(
          socket,
          std::max(std::chrono::milliseconds(1),
                   std::min({limits.head, limits.body_pause, limits.idle, limits.write_stall})),
          limits.write_stall)),
      limits_(limits) {}

ConnectionGuard::~ConnectionGuard() {
    state_->socket = nullptr;
    leave_heads(*state_);
    state_->timer.cancel();
}

// Every deadline lies at least one tick ahead and a pending wait at most one
// tick, so the wait already pending never sleeps past the new deadline.
void ConnectionGuard::set_deadline(std::chrono::milliseconds from_now) {
    state_->writing = false;
    state_->deadline = clock_type::now() + from_now;
    if (!state_->waiting) arm(state_);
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
    state_->writing = false;
    state_->deadline = clock_type::time_point::max();
}

void ConnectionGuard::body_read() {
    set_deadline(limits_.body_pause);
}

void ConnectionGuard::writing() {
    set_deadline(limits_.write_stall);
    state_->writing = true;
    state_->unsent = -1;
}

void ConnectionGuard::write_blocked() {
    writing();
    state_->unsent = unsent_bytes(*state_->socket);
}

bool ConnectionGuard::expired() const noexcept {
    return state_->expired;
}

bool ConnectionGuard::write_stalled() const noexcept {
    return state_->write_stalled;
}

}  // namespace orvi::http
