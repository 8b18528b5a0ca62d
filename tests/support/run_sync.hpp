// Runs a coroutine to completion on a private io_context, for unit tests of
// handlers and layers that need no socket.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <utility>

namespace orvi::test {

template <typename T>
T run_sync(boost::asio::awaitable<T> task) {
    boost::asio::io_context ioc;
    std::optional<T> out;
    std::exception_ptr error;
    boost::asio::co_spawn(ioc, std::move(task), [&](std::exception_ptr e, T value) {
        error = e;
        if (!e) out.emplace(std::move(value));
    });
    ioc.run();
    if (error) std::rethrow_exception(error);
    return std::move(*out);
}

}  // namespace orvi::test
