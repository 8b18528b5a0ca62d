// What the tests of the file browser's endpoints (info, delete, move, mkdir,
// upload, download, find) share: a server with --file-api on a fresh root,
// requests to one endpoint, and the checks of a plain-text refusal.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/server_fixture.hpp"

namespace orvi::test {

// A name as a query parameter carries it: every byte but the unreserved
// ones percent-encoded ("/" too, which the server takes either way).
inline std::string query_escape(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

inline void expect_reason(const RawResponse& r, int status, std::string_view reason) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, reason);
    EXPECT_EQ(r.field("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.field("cache-control"), "no-store");
}

inline ino_t inode_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_ino;
}

class FileActions : public FileApiFixture {
protected:
    FileActions() : FileApiFixture("orvi-file-actions") {}

    // `endpoint` is the part after "/api/"; `query` starts with "?" or is empty.
    RawResponse get(std::string_view endpoint, std::string_view query) {
        return send("GET", target(endpoint, query));
    }
    RawResponse post(std::string_view endpoint, std::string_view query, std::string_view body = {},
                     Headers fields = {}) {
        return send("POST", target(endpoint, query), std::move(fields), body);
    }
    // A 200 JSON answer that no cache may keep (find, search), parsed; null
    // after a failed check.
    nlohmann::json get_json(std::string_view endpoint, std::string_view query) {
        RawResponse r = get(endpoint, query);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.field("content-type"), "application/json");
        EXPECT_EQ(r.field("cache-control"), "no-store");
        return r.status == 200 ? nlohmann::json::parse(r.body) : nlohmann::json();
    }
    static std::string target(std::string_view endpoint, std::string_view query) {
        return "/api/" + std::string(endpoint) + std::string(query);
    }
};

}  // namespace orvi::test
