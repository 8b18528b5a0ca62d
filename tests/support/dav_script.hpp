// Scripted WebDAV exchanges for the integration tests: a fixture whose
// server records locks and stores dead properties (as run.sh starts it),
// and steps sent in order, each with the status it must get. In a step's
// field values {0}, {1}... stand for the tokens of the LOCKs answered so
// far, {etag} for the current ETag of /f and {url} for the server's own
// address.
#pragma once

#include <string>
#include <vector>

#include "support/server_fixture.hpp"

namespace orvi::test {

// A LOCK request's body: a write lock of that scope ("exclusive",
// "shared"), with an owner element when given.
inline std::string lockinfo(std::string_view scope, std::string_view owner = {}) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
           "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:" +
           std::string(scope) + "/></D:lockscope><D:locktype><D:write/></D:locktype>" +
           std::string(owner) + "</D:lockinfo>";
}

struct DavStep {
    const char* method;
    const char* target;
    Headers fields;
    std::string body;
    int status;
};

class DavScriptFixture : public FileApiFixture {
protected:
    void SetUp() override {
        FileApiAccess access;
        access.dav_locks = true;
        access.dav_props = true;
        start(access);
    }

    // Sends the steps in order; the tokens the LOCKs were given.
    std::vector<std::string> run_steps(const std::vector<DavStep>& steps,
                                       const Headers& every = {}) {
        std::vector<std::string> tokens;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const DavStep& s = steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + s.method + " " + s.target);
            Headers fields = every;
            for (const auto& [name, value] : s.fields)
                fields.emplace_back(name, expand(value, tokens));
            RawResponse r = send(s.method, s.target, fields, s.body);
            EXPECT_EQ(r.status, s.status) << r.body;
            if (auto token = r.field("Lock-Token"); token && token->size() > 2)
                tokens.push_back(token->substr(1, token->size() - 2));
        }
        return tokens;
    }

private:
    std::string expand(std::string text, const std::vector<std::string>& tokens) {
        auto replace = [&](const std::string& from, const std::string& to) {
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
                text.replace(at, from.size(), to);
                at += to.size();
            }
        };
        for (std::size_t i = 0; i < tokens.size(); ++i)
            replace("{" + std::to_string(i) + "}", tokens[i]);
        if (text.find("{etag}") != std::string::npos)
            replace("{etag}", send("HEAD", "/dav/f").field("etag").value_or(""));
        replace("{url}", url(""));
        return text;
    }
};

}  // namespace orvi::test
