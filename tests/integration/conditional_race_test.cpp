// Clients racing for one name, through WebDAV and the editor's endpoints at
// once: a create-only write (If-None-Match "*", an upload without replace)
// succeeds for one client of each round and no other, and a write on the
// tag every client read succeeds for one, the others answered 412. Half
// the bodies are large enough to stream, so their conditions are judged
// long before their commits.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

constexpr int kRounds = 150;
constexpr int kClients = 8;
constexpr std::size_t kStreamedBody = 200 * 1024;

struct Attempt {
    std::string method;
    std::string target;
    Headers fields;
    int success;  // the status of a write that took the name
    int refusal;  // the status of one that lost
};

class ConditionalRace : public FileApiFixture {
protected:
    ConditionalRace() : FileApiFixture("orvi-race", 16) {}

    // Runs one attempt per client at once; each client's body names it.
    // Expects exactly one success, every other attempt refused, and the
    // file holding the winner's body.
    void race(const std::string& file, const std::vector<Attempt>& attempts) {
        std::vector<std::string> bodies;
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            std::string body = "client " + std::to_string(i) + "\n";
            if (i % 2) body.resize(kStreamedBody, 'x');
            bodies.push_back(std::move(body));
        }
        std::vector<int> statuses(attempts.size());
        std::latch go(std::ptrdiff_t(attempts.size()));
        std::vector<std::thread> clients;
        for (std::size_t i = 0; i < attempts.size(); ++i)
            clients.emplace_back([&, i] {
                go.arrive_and_wait();
                const Attempt& a = attempts[i];
                statuses[i] = send(a.method, a.target, a.fields, bodies[i]).status;
            });
        for (std::thread& t : clients) t.join();

        int winners = 0;
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            const Attempt& a = attempts[i];
            SCOPED_TRACE(a.method + " " + a.target + " of client " + std::to_string(i));
            if (statuses[i] == a.success) {
                ++winners;
                EXPECT_EQ(read_file(root() / file), bodies[i]);
            } else {
                EXPECT_EQ(statuses[i], a.refusal);
            }
        }
        EXPECT_EQ(winners, 1);
    }
};

TEST_F(ConditionalRace, OneCreateWinsEachRound) {
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "new-" + std::to_string(round) + ".md";
        const Headers create_only = {{"If-None-Match", "*"}};
        std::vector<Attempt> attempts;
        for (int i = 0; i < kClients; ++i) {
            switch (i % 3) {
                case 0:
                    attempts.push_back({"PUT", "/dav/" + name, create_only, 201, 412});
                    break;
                case 1:
                    attempts.push_back({"POST", "/api/file?path=" + name, create_only, 201, 412});
                    break;
                default:
                    attempts.push_back({"POST", "/api/upload?path=" + name, {}, 201, 409});
            }
        }
        race(name, attempts);
    }
}

TEST_F(ConditionalRace, OneWriteOnTheTagReadWinsEachRound) {
    write_file(root() / "doc.md", "the first text");
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const RawResponse read = send("GET", "/api/file?path=doc.md");
        ASSERT_EQ(read.status, 200);
        const Headers on_tag = {{"If-Match", *read.field("etag")}};
        std::vector<Attempt> attempts;
        for (int i = 0; i < kClients; ++i) {
            if (i % 2)
                attempts.push_back({"PUT", "/dav/doc.md", on_tag, 204, 412});
            else
                attempts.push_back({"POST", "/api/file?path=doc.md", on_tag, 200, 412});
        }
        race("doc.md", attempts);
    }
}

}  // namespace
}  // namespace orvi::test
