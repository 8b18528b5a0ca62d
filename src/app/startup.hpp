// From the process's entry to the serving loop.
#pragma once

#include <string>

#include "app/args.hpp"

namespace orvi::app {

inline constexpr const char* kListenAddress = "127.0.0.1";
inline constexpr unsigned short kListenPort = 8080;
inline constexpr const char* kVersion = "0.1.0";

// The 20 banner lines, each ending in a line feed.
std::string banner_text(const Args& args, const std::string& socket_path,
                        const std::string& content_dir);

// Creates the socket path's directory (and its ancestors) and removes a stale
// file-system object at the path; a dangling symbolic link stays. Throws
// boost::system::system_error naming the failed step.
void prepare_socket_directory(const std::string& socket_path);

// "what: message (errno N, NAME)" for a failed system call.
std::string describe_system_error(const std::string& what, int error_number);

// The whole process; returns its exit status.
int run(int argc, char** argv);

}  // namespace orvi::app
