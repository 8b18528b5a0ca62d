// Round trips through http::BlockingPool from coroutines on one io_context
// thread, as the connections make them: what a hop costs in time and in CPU,
// without sockets or a file system. Built and run by run_pool_hops.sh.
//
//   pool_hops HOPS CALLERS WORK_US
//
// First one caller makes HOPS hops one after another (each hop's time alone:
// the latency of a hand-off and back), then CALLERS callers share HOPS hops,
// each job spinning WORK_US microseconds (many hand-offs at once, as under
// load). Prints one line of key=value pairs:
//   serial_p50_us=.. serial_p99_us=.. serial_cpu_us_per_hop=..
//   loaded_seconds=.. loaded_cpu_us_per_hop=..
// (CPU: the whole process, user and system, from getrusage; the loaded
// figure leaves out the WORK_US each job spends by design).
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "http/blocking_pool.hpp"

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

void spin_for(long us) {
    const auto end = Clock::now() + std::chrono::microseconds(us);
    while (Clock::now() < end) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pool_hops HOPS CALLERS WORK_US\n");
        return 2;
    }
    const long hops = std::atol(argv[1]), callers = std::atol(argv[2]),
               work_us = std::atol(argv[3]);
    if (hops <= 0 || callers <= 0 || work_us < 0) return 2;
    orvi::http::BlockingPool pool;

    std::vector<double> serial_us;
    serial_us.reserve(static_cast<std::size_t>(hops));
    double cpu0 = cpu_seconds();
    {
        asio::io_context ioc(1);
        asio::co_spawn(
            ioc,
            [&]() -> asio::awaitable<void> {
                for (long i = 0; i < hops; ++i) {
                    const auto t0 = Clock::now();
                    co_await pool.run([] {});
                    serial_us.push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                }
            },
            asio::detached);
        ioc.run();
    }
    const double serial_cpu = cpu_seconds() - cpu0;
    std::sort(serial_us.begin(), serial_us.end());
    auto at = [&](double q) {
        return serial_us[static_cast<std::size_t>(q * (serial_us.size() - 1))];
    };

    cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    {
        asio::io_context ioc(1);
        for (long c = 0; c < callers; ++c)
            asio::co_spawn(
                ioc,
                [&, c]() -> asio::awaitable<void> {
                    for (long i = c; i < hops; i += callers)
                        co_await pool.run([work_us] { spin_for(work_us); });
                },
                asio::detached);
        ioc.run();
    }
    const double loaded_s = std::chrono::duration<double>(Clock::now() - t0).count();
    const double loaded_cpu = cpu_seconds() - cpu0;
    pool.wait_idle();

    std::printf(
        "serial_p50_us=%.1f serial_p99_us=%.1f serial_cpu_us_per_hop=%.1f loaded_seconds=%.3f "
        "loaded_cpu_us_per_hop=%.1f\n",
        at(0.5), at(0.99), serial_cpu / hops * 1e6, loaded_s,
        loaded_cpu / hops * 1e6 - static_cast<double>(work_us));
    return 0;
}
