/*
 * Checks the embedded front-end files from the stored bytes up to the HTTP answers built on them.
 * get_embedded is first compared with the files on disk; its bytes then serve as the reference for
 * serve_embedded, serve_asset and run_route, whose bodies are compared with them directly or after
 * gunzip or unbrotli. Tables drive the larger tests, and a trace or the test parameter tells which
 * row failed. What carries over between tests in one process is the single kept copy of each file,
 * which several tests prove by comparing data pointers.
 */
#include "app/assets.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/router.hpp"
#include "support/run_sync.hpp"

namespace orvi::app {
namespace {

using namespace std::string_view_literals;

// The file as the build embedded it: all but the icon are build outputs (the
// pages get their integrity digests filled in, the libraries are copied from
// the pinned packages), the icon comes from static/ beside this test's own
// source tree.
std::optional<std::string> source_file(std::string_view name) {
    const bool generated = name != "favicon.svg";
    // Three parent_path calls climb from tests/unit/assets_test.cpp to tests/unit, then tests,
    // then the root that holds static/. Moving this test to another depth means changing their
    // number.
    const auto path =
        generated ? std::filesystem::path(ORVI_FRONTEND_DIR) / name
                  : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                        "static" / name;
    // Binary mode keeps line endings as they are on platforms that translate them in text mode,
    // since the callers compare byte for byte.
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nullopt and an empty one gives an empty string, so
    // callers can tell the two apart.
    if (!in) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FileCase {
    std::string_view name;
    std::string_view media_type;
};

// Three tests loop over this table, so a new row is at once checked for its bytes, its media type,
// its three plain header fields and both of its compressed forms.
constexpr FileCase kFiles[] = {
    {"bootstrap.bundle.min.js", "text/javascript"},
    {"bootstrap.min.css", "text/css"},
    {"editor-component.bundle.js", "text/javascript"},
    {"editor-component.min.js", "text/javascript"},
    {"favicon.svg", "image/svg+xml"},
    {"index.html", "text/html"},
    {"index2.html", "text/html"},
    {"mermaid.min.js", "text/javascript"},
};

// First in this file so that, as far as test order allows, it meets the entry
// still compressed. No page loads this file, so other tests leave it alone.
TEST(GetEmbedded, ConcurrentFirstUsersShareOneResult) {
    constexpr int kThreads = 8;
    // Each thread counts the latch down and blocks until all eight have done so, which brings the
    // first lookups as close together as the scheduler allows.
    std::latch start(kThreads);
    // Sized before the threads start: each one writes only its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<std::optional<std::string_view>> seen(kThreads);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing i while the threads
        // run; everything else outlives them and is taken by reference.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = get_embedded("editor-component.min.js");
        });
    }
    // Must come before seen is read: destroying a jthread waits for its thread, and that also
    // makes the thread's write visible here.
    threads.clear();  // joins

    const auto expected = source_file("editor-component.min.js");
    ASSERT_TRUE(expected.has_value());
    for (const auto& s : seen) {
        ASSERT_TRUE(s.has_value());
        // Equal contents would not be enough. Two threads that each unpacked a private copy would
        // agree on the bytes but differ in this address.
        EXPECT_EQ(s->data(), seen[0]->data());
        EXPECT_EQ(*s, *expected);
    }
}

TEST(GetEmbedded, ReturnsEachFileByteForByte) {
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f.name);
        const auto bytes = get_embedded(f.name);
        ASSERT_TRUE(bytes.has_value());
        // Only editor-component.bundle.js may lack a file on disk. For any other name the else
        // branch fails the test, so a wrong ORVI_FRONTEND_DIR cannot pass unnoticed.
        if (const auto source = source_file(f.name)) {
            EXPECT_EQ(*bytes, *source);
        } else {
            // The bundle may come from a build output rather than static/.
            EXPECT_EQ(f.name, "editor-component.bundle.js");
            EXPECT_FALSE(bytes->empty());
        }
    }
    // These checks look at the content itself and so do not lean on source_file having found the
    // right icon.
    const auto icon = get_embedded("favicon.svg");
    ASSERT_TRUE(icon.has_value());
    EXPECT_TRUE(icon->starts_with("<svg"));
    EXPECT_NE(icon->find("#0d6efd"), std::string_view::npos);
}

TEST(GetEmbedded, KeepsOneCopyPerFile) {
    const auto first = get_embedded("index.html");
    const auto again = get_embedded("index.html");
    // Both results must hold a value before the pointers below are taken, hence ASSERT and not
    // EXPECT.
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->data(), again->data());
}

TEST(GetEmbedded, MatchesWholeCaseSensitiveNamesOnly) {
    // The sv suffix matters for the name ending in \0: it keeps the NUL and makes 11 characters,
    // whereas a plain C string would stop after 10 and name the real file. "a" and "zzz" sort
    // before and after all names in kFiles, and "index.htm" and "editor-component" are mere
    // prefixes of real names.
    for (std::string_view name :
         {""sv, "Index.html"sv, "INDEX.HTML"sv, "index.htm"sv, "index"sv, "index.html/"sv,
          "/index.html"sv, "static/index.html"sv, "index.html\0"sv, "a"sv, "zzz"sv,
          "editor-component"sv, "editor-component.bundle.js.map"sv}) {
        EXPECT_FALSE(get_embedded(name).has_value()) << '"' << name << '"';
    }
}

TEST(ServeEmbedded, AnswersWithTypeCacheLifetimeAndTheKeptBytes) {
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f.name);
        auto res = serve_embedded(f.name);
        ASSERT_TRUE(res.has_value());
        EXPECT_EQ(res->status, 200);
        // Copied into plain pairs so that one comparison covers names, values, order and number of
        // fields. Since no request fields are passed, a content-encoding field here would be a
        // failure.
        std::vector<std::pair<std::string, std::string>> fields;
        for (const auto& field : res->fields) fields.emplace_back(field.name, field.value);
        const std::vector<std::pair<std::string, std::string>> expected{
            {"content-type", std::string(f.media_type)},
            {"cache-control", "public, max-age=3600"},
            {"vary", "accept-encoding"}};
        EXPECT_EQ(fields, expected);
        // The body points at the kept bytes instead of copying them.
        const auto body = std::get<http::StaticBytes>(res->body).bytes;
        // The same address shows that nothing was copied; the same size shows that the view spans
        // the whole file.
        EXPECT_EQ(body.data(), get_embedded(f.name)->data());
        EXPECT_EQ(body.size(), get_embedded(f.name)->size());
    }
    EXPECT_FALSE(serve_embedded("missing.html").has_value());
}

// Unpacks one gzip member into a buffer of the size the caller expects. A failure returns a marker
// text instead of throwing, so the caller's comparison fails with a readable value.
std::string gunzip(std::string_view member, std::size_t size) {
    // The custom deleter frees the decompressor on the early return as well.
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    std::string out(size, '\0');
    std::size_t in_used = 0;
    std::size_t out_used = 0;
    // The _ex call stops at the end of the first member and reports how much input it used, so the
    // in_used test is what rejects trailing bytes or a second member. Passing out_used permits a
    // result shorter than the buffer.
    if (libdeflate_gzip_decompress_ex(d.get(), member.data(), member.size(), out.data(), out.size(),
                                      &in_used, &out_used) != LIBDEFLATE_SUCCESS ||
        in_used != member.size())
        return "<not one whole gzip member>";
    // Cuts off the unused zero bytes: with size 100 and 90 bytes unpacked, the result is 90 long
    // and differs from the expected file.
    out.resize(out_used);
    return out;
}

std::string unbrotli(std::string_view stream, std::size_t size) {
    std::string out(size, '\0');
    // Works both ways: the call reads the buffer's capacity from n and leaves the number of bytes
    // written in it.
    std::size_t n = out.size();
    if (BrotliDecoderDecompress(stream.size(), reinterpret_cast<const std::uint8_t*>(stream.data()),
                                &n, reinterpret_cast<std::uint8_t*>(out.data())) !=
        BROTLI_DECODER_RESULT_SUCCESS)
        return "<not a brotli stream>";
    out.resize(n);
    return out;
}

// Gives null when the response has no such field, which the tests use to tell an uncoded answer
// from a coded one.
const std::string* field(const http::Response& res, std::string_view name) {
    return res.fields.find(name);
}

struct CodingCase {
    std::string_view accept_encoding;  // empty: no field
    std::string_view coding;           // Content-Encoding sent, empty: none
};

// Which stored coding goes out for an Accept-Encoding value; every file
// answered in it decodes to the file byte for byte.
TEST(ServeEmbedded, SendsTheStoredCodingTheRequestPrefers) {
    // At equal weight br wins over gzip, as in "gzip, deflate, br"; otherwise the higher weight
    // wins, so gzip at 1 beats br at 0.5. A weight of 0 refuses a coding even beside a wildcard:
    // "*;q=0.1, br;q=0" leaves gzip. If no stored coding is acceptable, the plain bytes go out.
    constexpr CodingCase kCases[] = {
        {"", ""},
        {"gzip", "gzip"},
        {"x-gzip", "gzip"},
        {"GZIP", "gzip"},
        {"br", "br"},
        {"gzip, deflate, br", "br"},
        {"gzip;q=1, br;q=0.5", "gzip"},
        {"br;q=0, gzip", "gzip"},
        {"gzip;q=0", ""},
        {"gzip;q=0, br;q=0", ""},
        {"identity", ""},
        {"deflate", ""},
        {"*", "br"},
        {"*;q=0.1, br;q=0", "gzip"},
        {"gzip;q=0.001", "gzip"},
        // A malformed weight refuses its member only.
        {"gzip;q=2, br;q=x", ""},
        {"br;q=1.5, gzip", "gzip"},
        {" gzip ; q=0.8 ,br ; q=0.9 ", "br"},
    };
    for (const auto& c : kCases) {
        for (const auto& f : kFiles) {
            SCOPED_TRACE(std::string(f.name) + " with Accept-Encoding \"" +
                         std::string(c.accept_encoding) + '"');
            http::Fields request;
            // An empty table value means that the field is absent, not that it is sent with an
            // empty value.
            if (!c.accept_encoding.empty())
                request.add("Accept-Encoding", std::string(c.accept_encoding));
            const auto res = serve_embedded(f.name, request);
            ASSERT_TRUE(res.has_value());
            // Expected for plain answers too, because a cache must know that the choice depended
            // on the request even when no coding was chosen.
            ASSERT_NE(field(*res, "vary"), nullptr);
            EXPECT_EQ(*field(*res, "vary"), "accept-encoding");
            EXPECT_EQ(*field(*res, "content-type"), f.media_type);
            const auto plain = *get_embedded(f.name);
            const auto body = std::get<http::StaticBytes>(res->body).bytes;
            const std::string* coding = field(*res, "content-encoding");
            if (c.coding.empty()) {
                EXPECT_EQ(coding, nullptr);
                EXPECT_EQ(body, plain);
            } else if (c.coding == "gzip") {
                ASSERT_NE(coding, nullptr);
                EXPECT_EQ(*coding, "gzip");
                EXPECT_EQ(gunzip(body, plain.size()), plain);
            } else {
                ASSERT_NE(coding, nullptr);
                EXPECT_EQ(*coding, "br");
                EXPECT_EQ(unbrotli(body, plain.size()), plain);
            }
            // A stored coding must be smaller than the plain file, the small icon included.
            if (coding) {
                EXPECT_LT(body.size(), plain.size());
            }
        }
    }
}

// The pages' routes send the same coded bytes; HEAD gets the same answer, so
// the connection frames it with the coded length.
TEST(ServeEmbedded, PagesAndHeadAnswersAreCodedToo) {
    for (std::string_view method : {"GET"sv, "HEAD"sv}) {
        for (std::string_view target : {"/"sv, "/edit"sv, "/index.html"sv}) {
            SCOPED_TRACE(std::string(method) + ' ' + std::string(target));
            http::Request req;
            req.method = std::string(method);
            req.target = std::string(target);
            req.fields.add("Accept-Encoding", "gzip");
            // A default state has no allow-list, so the router admits a request without a peer
            // address.
            const AppState state;
            const auto res =
                test::run_sync(run_route(state, std::nullopt, req, match_route(req.path())));
            EXPECT_EQ(res.status, 200);
            ASSERT_NE(field(res, "content-encoding"), nullptr);
            EXPECT_EQ(*field(res, "content-encoding"), "gzip");
            // "/" and "/index.html" share one page and "/edit" has the other. The page is taken
            // uncoded, as it supplies both the buffer size and the expected text.
            const auto page = *get_embedded(target == "/edit" ? "index2.html" : "index.html");
            EXPECT_EQ(gunzip(std::get<http::StaticBytes>(res.body).bytes, page.size()), page);
        }
    }
}

http::Request make_request(std::string method, std::string target) {
    http::Request req;
    req.method = std::move(method);
    req.target = std::move(target);
    return req;
}

// Flattens the two body kinds these tests expect into text. Any other kind yields a marker, which
// then fails the comparison.
std::string body_text(const http::Response& res) {
    if (const auto* s = std::get_if<std::string>(&res.body)) return *s;
    if (const auto* v = std::get_if<http::StaticBytes>(&res.body)) return std::string(v->bytes);
    return "<stream>";
}

struct PathCase {
    std::string_view method;
    std::string_view target;
    int status;
    std::string_view served;  // the embedded name for 200, else the error text
};

class ServeAssetPath : public testing::TestWithParam<PathCase> {};

TEST_P(ServeAssetPath, FollowsThePathRules) {
    const auto& c = GetParam();
    const AppState open_state;
    // Called directly, without the router or run_sync, so the rows below test the path rules
    // alone, even for targets such as /api/files.
    const auto res = serve_asset(open_state, std::nullopt,
                                 make_request(std::string(c.method), std::string(c.target)));
    EXPECT_EQ(res.status, c.status);
    if (c.status == 200) {
        EXPECT_EQ(body_text(res), *get_embedded(c.served));
        EXPECT_TRUE(res.fields.contains("cache-control"));
    } else {
        EXPECT_EQ(body_text(res), c.served);
        ASSERT_NE(res.fields.find("content-type"), nullptr);
        EXPECT_EQ(*res.fields.find("content-type"), "text/plain; charset=utf-8");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Served, ServeAssetPath,
    testing::Values(
        PathCase{"GET", "/", 200, "index.html"}, PathCase{"GET", "//", 200, "index.html"},
        PathCase{"GET", "///", 200, "index.html"}, PathCase{"GET", "/?x=1", 200, "index.html"},
        PathCase{"GET", "/index.html", 200, "index.html"},
        PathCase{"GET", "//index2.html", 200, "index2.html"},
        PathCase{"GET", "/favicon.svg", 200, "favicon.svg"},
        PathCase{"GET", "/editor-component.min.js", 200, "editor-component.min.js"},
        PathCase{"GET", "/editor-component.bundle.js?v=2", 200, "editor-component.bundle.js"},
        // The query is not part of the path, so its ".." is harmless.
        PathCase{"GET", "/index.html?next=../x", 200, "index.html"},
        // Every method is answered alike.
        PathCase{"POST", "/favicon.svg", 200, "favicon.svg"},
        PathCase{"PUT", "/favicon.svg", 200, "favicon.svg"},
        PathCase{"DELETE", "/index.html", 200, "index.html"},
        PathCase{"PROPFIND", "/", 200, "index.html"}));

// Percent escapes are not decoded: "/%2e%2e/index.html" contains no literal "..", so it gets past
// the 400 rule and is then simply an unknown name. A trailing slash or a static/ prefix also makes
// a different name.
INSTANTIATE_TEST_SUITE_P(NotFound, ServeAssetPath,
                         testing::Values(PathCase{"GET", "/Index.html", 404, "Not found"},
                                         PathCase{"GET", "/index%2Ehtml", 404, "Not found"},
                                         PathCase{"GET", "/%2e%2e/index.html", 404, "Not found"},
                                         PathCase{"GET", "/favicon.svg/", 404, "Not found"},
                                         PathCase{"GET", "/static/favicon.svg", 404, "Not found"},
                                         PathCase{"GET", "/api/files", 404, "Not found"},
                                         PathCase{"GET", "/api/file?path=a.md", 404, "Not found"},
                                         PathCase{"GET", "/ws/voice", 404, "Not found"},
                                         PathCase{"POST", "/missing.js", 404, "Not found"}));

// Two dots in a row anywhere in the path are refused, not just a ".." segment, and nothing is
// normalised first. "/x..y.js" names no file yet gives 400 and not 404, so this check precedes the
// lookup.
INSTANTIATE_TEST_SUITE_P(Invalid, ServeAssetPath,
                         testing::Values(PathCase{"GET", "/a/../index.html", 400, "Invalid path"},
                                         PathCase{"GET", "/..", 400, "Invalid path"},
                                         PathCase{"GET", "//..", 400, "Invalid path"},
                                         PathCase{"GET", "/...", 400, "Invalid path"},
                                         PathCase{"GET", "/x..y.js", 400, "Invalid path"},
                                         PathCase{"GET", "/index.html..", 400, "Invalid path"},
                                         PathCase{"POST", "/../favicon.svg", 400, "Invalid path"}));

// Honoured, these fields could turn the answer into a 304 or a 206 with four bytes. The full 200
// is expected instead, and without validators a client has nothing to revalidate with.
TEST(ServeAsset, IgnoresConditionalAndRangeHeaders) {
    auto req = make_request("GET", "/favicon.svg");
    req.fields.add("If-None-Match", "*");
    req.fields.add("If-Modified-Since", "Sun, 06 Nov 2094 08:49:37 GMT");
    req.fields.add("Range", "bytes=0-3");
    const auto res = serve_asset(AppState{}, std::nullopt, req);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(body_text(res), *get_embedded("favicon.svg"));
    EXPECT_FALSE(res.fields.contains("etag"));
    EXPECT_FALSE(res.fields.contains("last-modified"));
}

class ServeAssetAllowList : public testing::Test {
protected:
    ServeAssetAllowList() {
        state.allowed_ips = make_allow_set({http::IpAddress::v4({127, 0, 0, 1})});
    }

    // The fallback row as the router runs it, allow-list first.
    http::Response serve(const std::optional<http::PeerAddress>& peer, std::string target) {
        // Goes through match_route and run_route because a direct serve_asset call would not show
        // the order of the list and the path rules.
        http::Request req = make_request("GET", std::move(target));
        return test::run_sync(run_route(state, peer, req, match_route(req.path())));
    }

    AppState state;
    // Both peers use the same port, so only the address can decide between them.
    http::PeerAddress member{http::IpAddress::v4({127, 0, 0, 1}), 40000};
    http::PeerAddress foreign{http::IpAddress::v4({10, 0, 0, 1}), 40000};
};

TEST_F(ServeAssetAllowList, RefusesBeforeLookingAtThePath) {
    // One target would be served, one is invalid and one is unknown. All three give the same 403,
    // so a refused peer cannot learn which files exist.
    for (std::string_view target : {"/index.html"sv, "/.."sv, "/missing"sv}) {
        const auto res = serve(foreign, std::string(target));
        EXPECT_EQ(res.status, 403) << target;
        EXPECT_EQ(body_text(res), "Access denied") << target;
    }
    // With a list set, an unknown peer address is refused; the tests with a default state are
    // served without one.
    EXPECT_EQ(serve(std::nullopt, "/").status, 403);
}

TEST_F(ServeAssetAllowList, ServesMembers) {
    EXPECT_EQ(serve(member, "/").status, 200);
    // Getting 400 here, where the foreign peer gets 403, shows that an admitted request goes on to
    // the path rules.
    EXPECT_EQ(serve(member, "/..").status, 400);
}

}  // namespace
}  // namespace orvi::app
