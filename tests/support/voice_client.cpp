/*
 * Wraps Boost.Beast's WebSocket stream in blocking calls and adds helpers that prepare 16-bit
 * audio and score the replies. Samples from a recording or from noise go out through send_audio as
 * binary messages; next turns each reply into a VoiceEvent, and finals_of joins the final texts
 * for word_error_rate. No thread runs the io_context, so incoming pings are answered only while
 * next is reading.
 */
#include "support/voice_client.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>

namespace orvi::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

std::vector<std::int16_t> read_speech(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && bytes.empty()) throw std::runtime_error("cannot read " + file.string());
    std::size_t start = 0;
    if (bytes.starts_with("RIFF")) {
        // Chunks after the 12-byte header: id, 32-bit little-endian size, data.
        std::size_t pos = 12;
        while (pos + 8 <= bytes.size()) {
            std::uint32_t size = 0;
            std::memcpy(&size, bytes.data() + pos + 4, 4);
            if (bytes.compare(pos, 4, "data") == 0) {
                start = pos + 8;
                // The declared size may exceed what the file holds, so the cut never goes past the
                // real end; chunks after the data are dropped.
                bytes.resize(std::min<std::size_t>(bytes.size(), start + size));
                break;
            }
            // RIFF pads odd chunks to an even length: a size of 5 moves on by 8 + 5 + 1 = 14
            // bytes.
            pos += 8 + size + (size & 1);
        }
    }
    std::vector<std::int16_t> samples((bytes.size() - start) / 2);
    std::memcpy(samples.data(), bytes.data() + start, samples.size() * 2);
    return samples;
}

std::vector<std::int16_t> pause_samples(double seconds) {
    // The fixed seed gives the same noise on each run; 0.5 seconds makes 8000 samples.
    std::mt19937 random(26);
    std::uniform_int_distribution<int> noise(-3, 3);
    std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * 16000));
    for (auto& s : out) s = static_cast<std::int16_t>(noise(random));
    return out;
}

std::string to_bytes(const std::vector<std::int16_t>& samples) {
    std::string out(samples.size() * 2, '\0');
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

struct VoiceClient::Impl {
    asio::io_context ioc;
    websocket::stream<tcp::socket> ws{ioc};
};

std::unique_ptr<VoiceClient> VoiceClient::connect(
    std::uint16_t port, const std::vector<std::pair<std::string, std::string>>& fields,
    int& status) {
    auto impl = std::make_unique<Impl>();
    impl->ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // The decorator holds `fields` by reference, which is enough because the handshake below runs
    // before this function returns.
    impl->ws.set_option(websocket::stream_base::decorator([&fields](websocket::request_type& r) {
        for (const auto& [name, value] : fields) r.set(name, value);
    }));
    websocket::response_type res;
    beast::error_code ec;
    impl->ws.handshake(res, "127.0.0.1:" + std::to_string(port), "/ws/voice", ec);
    // Read before the error check, since a refused upgrade sets both `ec` and the response. A
    // failed TCP connect throws earlier and leaves `status` untouched.
    status = static_cast<int>(res.result_int());
    if (ec) return nullptr;
    // Zero lifts Beast's default limit on the size of an incoming message.
    impl->ws.read_message_max(0);
    return std::unique_ptr<VoiceClient>(new VoiceClient(std::move(impl)));
}

VoiceClient::VoiceClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
VoiceClient::~VoiceClient() = default;

void VoiceClient::send_text(const std::string& text) {
    impl_->ws.text(true);
    impl_->ws.write(asio::buffer(text));
}

void VoiceClient::send_binary(const std::string& bytes) {
    impl_->ws.binary(true);
    impl_->ws.write(asio::buffer(bytes));
}

void VoiceClient::start(const std::string& mode, const std::string& context) {
    send_text(nlohmann::json{{"type", "start"}, {"context", context}, {"mode", mode}}.dump());
}

void VoiceClient::stop() {
    send_text(R"({"type":"stop"})");
}

// 5000 samples are 10000 bytes: one message of 8192 and one of 1808. `block` must not be zero, or
// the loop never advances.
void VoiceClient::send_audio(const std::vector<std::int16_t>& samples, std::size_t block) {
    const std::string bytes = to_bytes(samples);
    for (std::size_t i = 0; i < bytes.size(); i += block)
        send_binary(bytes.substr(i, std::min(block, bytes.size() - i)));
}

void VoiceClient::ping() {
    impl_->ws.ping({});
}

void VoiceClient::send_fragmented_text(const std::string& text, std::size_t fragment) {
    impl_->ws.text(true);
    for (std::size_t i = 0; i < text.size(); i += fragment) {
        const std::size_t n = std::min(fragment, text.size() - i);
        // The first argument marks the last frame: 10 bytes with `fragment` 4 go out as 4, 4 and a
        // final 2. Empty text sends no frame.
        impl_->ws.write_some(i + n == text.size(), asio::buffer(text.data() + i, n));
    }
}

VoiceEvent VoiceClient::next() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    impl_->ws.read(buffer, ec);
    VoiceEvent e;
    if (ec) {
        e.closed = true;
        // Stays 0 when the connection broke without a close frame.
        e.close_code = impl_->ws.reason().code;
        return e;
    }
    e.raw = beast::buffers_to_string(buffer.data());
    // Parsing without exceptions yields a discarded value on bad JSON, so such a message comes
    // back with only `raw` filled.
    const auto msg = nlohmann::json::parse(e.raw, nullptr, false);
    if (!msg.is_object()) return e;
    e.type = msg.value("type", "");
    e.state = msg.value("state", "");
    e.message = msg.value("message", "");
    e.text = msg.value("text", "");
    e.is_final = msg.value("is_final", false);
    e.recoverable = msg.value("recoverable", false);
    return e;
}

void VoiceClient::vanish() {
    beast::error_code ec;
    impl_->ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    impl_->ws.next_layer().close(ec);
}

std::string finals_of(const std::vector<VoiceEvent>& events) {
    std::string out;
    for (const VoiceEvent& e : events) {
        if (e.type != "transcription" || !e.is_final) continue;
        if (!out.empty()) out += ' ';
        out += e.text;
    }
    return out;
}

// "go forward ten meters" heard as "go for ten meters" is one substitution in four words, 0.25.
// Extra words can push the rate above 1.
double word_error_rate(const std::string& said, const std::string& heard) {
    auto words = [](const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> out;
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    };
    const auto ref = words(said);
    const auto hyp = words(heard);
    // Levenshtein distance over words: substitutions, insertions, deletions.
    std::vector<std::size_t> row(hyp.size() + 1);
    for (std::size_t j = 0; j <= hyp.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= ref.size(); ++i) {
        // One row serves the whole table, so the value up and to the left is saved here before it
        // is overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= hyp.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min(
                {row[j] + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return ref.empty() ? 0.0 : static_cast<double>(row[hyp.size()]) / ref.size();
}

}  // namespace orvi::test
