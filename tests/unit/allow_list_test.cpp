/*
 * Checks the client address filter: make_allow_set turns a list of addresses into a set,
 * is_allowed tests a peer against the set held in AppState, and access_denied builds the refusal.
 * The table pairs listed addresses with a peer and the expected verdict.
 */
#include <gtest/gtest.h>

#include "app/app_state.hpp"

namespace orvi::app {
namespace {

http::IpAddress ip(const char* text) {
    // text must be a valid address literal: the parse result is dereferenced without a test.
    return *http::parse_ip_literal(text);
}

TEST(AllowList, FamilyIsPartOfTheAddress) {
    struct Case {
        const char* name;
        std::vector<const char*> allowed;
        std::optional<const char*> peer;  // nullopt: no peer address
        bool admitted;
    };
    const std::vector<Case> cases = {
        {"empty_set_admits_anyone", {}, "203.0.113.9", true},
        {"empty_set_admits_no_peer", {}, std::nullopt, true},
        {"member", {"127.0.0.1"}, "127.0.0.1", true},
        {"other_loopback", {"127.0.0.1"}, "127.0.0.2", false},
        {"mapped_form_is_not_v4", {"127.0.0.1"}, "::ffff:127.0.0.1", false},
        {"mapped_form_listed", {"::ffff:127.0.0.1"}, "::ffff:127.0.0.1", true},
        {"v4_is_not_mapped_form", {"::ffff:127.0.0.1"}, "127.0.0.1", false},
        {"v6_loopback_is_not_v4", {"::1"}, "127.0.0.1", false},
        {"duplicates_collapse", {"::1", "::1"}, "::1", true},
        {"no_peer_with_a_set", {"127.0.0.1"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<http::IpAddress> list;
        for (const char* a : c.allowed) list.push_back(ip(a));
        AppState state;
        state.allowed_ips = make_allow_set(list);
        std::optional<http::PeerAddress> peer;
        if (c.peer) peer = http::PeerAddress{ip(*c.peer), 40000};
        EXPECT_EQ(is_allowed(state, peer), c.admitted);
    }
}

TEST(AllowList, RefusalText) {
    http::Response r = access_denied();
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(*r.fields.find("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(std::get<std::string>(r.body), "Access denied");
}

}  // namespace
}  // namespace orvi::app
