/*
 * Implements the header field list, the splitting of a request target and the small response
 * builders. Field lookups scan in order and compare through iequals, which folds only ASCII
 * letters and so does not depend on the locale. The pointers and views they return, like those
 * from path and query, refer to strings still owned by the Fields or Request object.
 */
#include "http/message.hpp"

#include <algorithm>

namespace orvi::http {

namespace {

constexpr char lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Keeps no state, so empty_body_reader can hand one shared instance to all callers.
class EmptyBodyReader final : public BodyReader {
public:
    asio::awaitable<std::size_t> read_some(std::span<char>, error_code&) override { co_return 0; }
    std::optional<std::uint64_t> content_length() const noexcept override { return std::nullopt; }
    bool done() const noexcept override { return true; }
};

}  // namespace

bool iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool is_token_char(unsigned char c) noexcept {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 maps upper case onto lower case; the neighbours stay outside the range, as
    // '@' becomes '`' and '[' becomes '{'.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

// The pointer leads into the vector, so a later add, set or erase can leave it dangling.
const std::string* Fields::find(std::string_view name) const noexcept {
    for (const auto& f : fields_)
        if (iequals(f.name, name)) return &f.value;
    return nullptr;
}

std::vector<std::string_view> Fields::find_all(std::string_view name) const {
    std::vector<std::string_view> out;
    for (const auto& f : fields_)
        if (iequals(f.name, name)) out.emplace_back(f.value);
    return out;
}

void Fields::add(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value)});
}

void Fields::set(std::string name, std::string value) {
    // The old fields go first, or the new one would be erased as well. name is moved from only
    // after erase has read it.
    erase(name);
    add(std::move(name), std::move(value));
}

void Fields::erase(std::string_view name) noexcept {
    std::erase_if(fields_, [&](const Field& f) { return iequals(f.name, name); });
}

std::shared_ptr<BodyReader> empty_body_reader() {
    static const auto reader = std::make_shared<EmptyBodyReader>();
    return reader;
}

std::string_view Request::path() const noexcept {
    std::string_view t = target;
    return t.substr(0, t.find('?'));
}

std::string_view Request::query() const noexcept {
    std::string_view t = target;
    auto q = t.find('?');
    // Without the test, npos + 1 would wrap to 0 and the whole target would come back as the
    // query.
    return q == std::string_view::npos ? std::string_view{} : t.substr(q + 1);
}

std::optional<std::uint64_t> Response::body_length() const noexcept {
    struct Visitor {
        std::optional<std::uint64_t> operator()(const std::string& s) const { return s.size(); }
        std::optional<std::uint64_t> operator()(const StaticBytes& s) const {
            return s.bytes.size();
        }
        std::optional<std::uint64_t> operator()(const StreamBody& s) const { return s.length; }
        std::optional<std::uint64_t> operator()(const FileBody& f) const { return f.length; }
    };
    // The result is absent only for a StreamBody without a length. A new alternative in Body needs
    // its own overload in Visitor.
    return std::visit(Visitor{}, body);
}

Response plain_text(int status, std::string text) {
    Response res;
    res.status = status;
    res.fields.add("content-type", "text/plain; charset=utf-8");
    res.body = std::move(text);
    return res;
}

Response empty_response(int status) {
    // The default body is the variant's first alternative, an empty string, so body_length gives 0
    // rather than no value.
    Response res;
    res.status = status;
    return res;
}

}  // namespace orvi::http
