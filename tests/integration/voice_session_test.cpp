// Dictation over /ws/voice with the real engine and real recordings: what
// arrives when, the last words after "stop", accuracy, sessions at once,
// hostile input and who may open a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/app_state.hpp"
#include "app/web_origin.hpp"
#include "support/basic_credentials.hpp"
#include "support/http_client.hpp"
#include "support/in_process_server.hpp"
#include "support/voice_client.hpp"
#include "voice/pocketsphinx_engine.hpp"
#include "voice/voice_service.hpp"

namespace orvi::test {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Built on first use and then shared by every test and server here, so the model is loaded once.
// If the model files are not found, the throw fails the calling test with the reason; the static
// stays unset, and the next call tries again.
std::shared_ptr<voice::Engine> engine() {
    static const std::shared_ptr<voice::Engine> shared = [] {
        std::string why;
        auto files = voice::model_files(voice::kDefaultModelDir, why);
        if (!files) throw std::runtime_error(why);
        return voice::make_pocketsphinx_engine(*files);
    }();
    return shared;
}

// What a test may vary about the server; start_server copies it into the app state and the voice
// limits. The defaults admit guests, so a test that names nothing needs no credentials.
struct VoiceAccess {
    bool guest = true;
    std::optional<std::string> password;
    std::vector<std::string> origins;
    // SixSessionsAtOnce relies on this default: with a lower number some of its clients would be
    // told the service is busy.
    std::size_t max_sessions = 6;
    std::chrono::steady_clock::duration max_session = std::chrono::minutes(30);
};

// This and the two helpers below change one aspect and keep the other defaults, so they can stand
// inline in a table of cases.
VoiceAccess at_most(std::size_t sessions) {
    VoiceAccess a;
    a.max_sessions = sessions;
    return a;
}
// Guest access has to go off as well, or requests without credentials would still be let in. The
// matching user name is "admin", set in start_server.
VoiceAccess with_password(std::string password) {
    VoiceAccess a;
    a.guest = false;
    a.password = std::move(password);
    return a;
}
VoiceAccess admitting(std::string origin) {
    VoiceAccess a;
    a.origins.push_back(std::move(origin));
    return a;
}

class VoiceTest : public ::testing::Test {
protected:
    // Builds the service first and then the server that uses it. A test calling this more than
    // once resets server_ in between, as UpgradeRefusals does, so that no running server is left
    // using the workers of a service being replaced.
    void start_server(const VoiceAccess& access = {}) {
        auto state = std::make_shared<app::AppState>();
        state->dav_guest = access.guest;
        state->dav_user = "admin";
        state->dav_pass = access.password;
        for (const std::string& text : access.origins) {
            std::string why;
            state->allowed_origins.push_back(*app::parse_web_origin(text, why));
        }
        voice::VoiceLimits limits;
        limits.max_sessions = access.max_sessions;
        limits.max_session = access.max_session;
        service_ = std::make_shared<voice::VoiceService>(engine(), limits);
        // Done before the server exists, so no client can connect ahead of it.
        service_->prepare();
        state->voice = service_;
        // The server gets a plain pointer to workers that belong to the service, so the service
        // has to outlive the server.
        server_ = std::make_unique<InProcessServer>(std::move(state), &service_->workers());
    }

    // The server goes first because it still points at the service's workers.
    void TearDown() override {
        server_.reset();
        service_.reset();
    }

    // For clients that should get in: the handshake must end in 101. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<VoiceClient> open(const Fields& fields = {}) {
        int status = 0;
        auto client = VoiceClient::connect(server_->port(), fields, status);
        EXPECT_EQ(status, 101);
        return client;
    }

    int refused_status(const Fields& fields) {
        int status = 0;
        auto client = VoiceClient::connect(server_->port(), fields, status);
        EXPECT_EQ(client, nullptr);
        return status;
    }

    // Until the server has noticed every session's end.
    void wait_for_no_sessions() {
        while (service_->session_count() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::shared_ptr<voice::VoiceService> service_;
    // Declared after service_, so it is also destroyed first should TearDown not have run.
    std::unique_ptr<InProcessServer> server_;
};

// Gives the position of the first match, or -1 if there is none. The result is signed so that -1
// can be told apart and positions can be compared with size() - 2.
std::ptrdiff_t index_of(const std::vector<VoiceEvent>& events,
                        const std::function<bool(const VoiceEvent&)>& pred) {
    auto it = std::find_if(events.begin(), events.end(), pred);
    return it == events.end() ? -1 : it - events.begin();
}

// The type alone is not enough: a transcription event may also be an interim guess that later ones
// replace.
bool is_final(const VoiceEvent& e) {
    return e.type == "transcription" && e.is_final;
}

// The recording up to the end of its last word, without the pause after it
// that would end the utterance by itself.
std::vector<std::int16_t> without_final_pause(std::vector<std::int16_t> samples) {
    // Walks back over samples quieter than 1000 in either direction; end becomes one past the last
    // loud one.
    std::size_t end = samples.size();
    while (end > 0 && std::abs(samples[end - 1]) < 1000) --end;
    // Keeps 1600 samples after the last loud one, a tenth of a second at 16,000 per second, so the
    // word is not clipped. With the last loud sample at 29,999, end is 30,000 and 31,600 samples
    // stay; a shorter recording is left as it is.
    samples.resize(std::min(samples.size(), end + 1600));
    return samples;
}

// The pause after the speech must end the utterance without any message from the client. The later
// stop then finds nothing left to say.
TEST_F(VoiceTest, SentenceArrivesAsFinalWhileRecording) {
    start_server();
    auto client = open();
    client->start();
    auto events = client->read_until([](const VoiceEvent& e) { return e.type == "status"; });
    ASSERT_EQ(events.back().state, "recording");
    EXPECT_EQ(events.back().message, "Listening");

    client->send_audio(read_speech(kGoForward));
    // The recording's own ending is not relied on; a second and a half of pause follows it.
    client->send_audio(pause_samples(1.5));
    // No stop yet: the pause alone ends the utterance.
    events = client->read_until(is_final);
    EXPECT_EQ(events.back().text, "go forward ten meters");

    client->stop();
    events = client->read_to_close();
    // Guards the size() - 2 below. The last two events are the idle status and the close.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].state, "idle");
    EXPECT_EQ(events.back().close_code, 1000);
    // This list starts after the final already read, so an empty result means the sentence was not
    // sent a second time.
    EXPECT_EQ(finals_of(events), "");
}

// The audio breaks off right after the last word, so no pause ends the utterance and only the stop
// can bring out its text. The order asked for is processing, the final text, idle, close.
TEST_F(VoiceTest, WordsSpokenRightBeforeStopArriveBeforeTheClose) {
    start_server();
    auto client = open();
    client->start();
    client->send_audio(without_final_pause(read_speech(kGoForward)));
    client->stop();
    const auto events = client->read_to_close();
    const auto final_at = index_of(events, is_final);
    const auto processing_at =
        index_of(events, [](const VoiceEvent& e) { return e.state == "processing"; });
    const auto idle_at = index_of(events, [](const VoiceEvent& e) { return e.state == "idle"; });
    // Every raw message, printed when the final is missing, since the other events tell how far
    // the session got.
    std::string seen;
    for (const VoiceEvent& e : events) seen += e.raw + "\n";
    // Has to be an ASSERT: the index is used on the next line, and -1 would read outside the list.
    ASSERT_NE(final_at, -1) << seen;
    EXPECT_EQ(events[final_at].text, "go forward ten meters");
    EXPECT_LT(processing_at, final_at);
    EXPECT_LT(final_at, idle_at);
    // Idle is the last message before the close: with six events it is number 4 and the close
    // number 5, counting from 0.
    EXPECT_EQ(idle_at, static_cast<std::ptrdiff_t>(events.size()) - 2);
    EXPECT_TRUE(events.back().closed);
}

// The sentences with what the reader said, keyed by file name.
std::vector<std::pair<std::string, std::string>> librivox() {
    std::ifstream in(kSpeechData / "librivox" / "transcription");
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string line; std::getline(in, line);) {
        // The name stands in the last pair of brackets and everything before it is the sentence,
        // so the search runs from the end of the line.
        const auto open = line.rfind('(');
        std::string said = line.substr(0, open);
        // The sentence marks are not spoken words and would count as errors. A line without them
        // is kept as it is.
        for (const char* tag : {"<s>", "</s>"})
            if (auto at = said.find(tag); at != said.npos) said.erase(at, std::strlen(tag));
        // In "<s> a b </s> (f1)" the brackets are at 13 and 16, so 16 - 13 - 1 = 2 characters,
        // "f1", are the name.
        out.emplace_back(line.substr(open + 1, line.rfind(')') - open - 1), said);
    }
    return out;
}

// Runs the command-line decoder on the same recording, as the yardstick for the live sessions. Its
// log and error output are dropped so that only the recognised text is read; a command that cannot
// be started gives an empty text.
std::string batch_decoder_text(const std::filesystem::path& wav) {
    const std::string command =
        "pocketsphinx_continuous -infile '" + wav.string() + "' -logfn /dev/null 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    // The decoder may print several lines for one file; joined with spaces they compare as one
    // sentence, like the reference.
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// The yardstick is measured in the same run instead of being a fixed number, so a different model
// moves both sides.
TEST_F(VoiceTest, WordErrorRateNoWorseThanTheBatchDecoder) {
    start_server();
    double ours = 0;
    double batch = 0;
    double words = 0;
    for (const auto& [name, said] : librivox()) {
        SCOPED_TRACE(name);
        const auto wav = kSpeechData / "librivox" / (name + ".wav");
        auto client = open();
        client->start();
        client->send_audio(read_speech(wav));
        client->stop();
        const std::string heard = finals_of(client->read_to_close());
        const double n = static_cast<double>(std::count(said.begin(), said.end(), ' ') - 1);
        // Both rates get the same weight n, which grows with the sentence. For weights 10 and 30
        // with rates 0.2 and 0.1 the total is (2 + 3) / 40 = 0.125, not the plain mean of 0.15.
        ours += word_error_rate(said, heard) * n;
        batch += word_error_rate(said, batch_decoder_text(wav)) * n;
        words += n;
    }
    // Recorded in the test report, so the rates can be read even when the test passes.
    RecordProperty("wer", std::to_string(ours / words));
    RecordProperty("batch_wer", std::to_string(batch / words));
    // The margin is absolute: if the batch decoder gets 0.20, up to 0.25 passes.
    EXPECT_LE(ours / words, batch / words + 0.05);
}

TEST_F(VoiceTest, SixSessionsAtOnce) {
    start_server();
    const auto speech = read_speech(kGoForward);
    // Sized before the threads start, so each one writes its own element and the vector never
    // moves under them.
    std::vector<std::string> heard(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < heard.size(); ++i)
        threads.emplace_back([&, i] {
            int status = 0;
            // A client turned away leaves its element empty, which the comparison after the joins
            // reports as a failure.
            auto client = VoiceClient::connect(server_->port(), {}, status);
            if (!client) return;
            client->start();
            client->send_audio(speech);
            client->stop();
            heard[i] = finals_of(client->read_to_close());
        });
    // Joined before heard is read, so every write is finished and visible.
    for (auto& t : threads) t.join();
    for (const std::string& h : heard) EXPECT_EQ(h, "go forward ten meters");
}

// The first client waits for its status, so its session surely exists before the second one asks.
// The second upgrade still succeeds with 101; the refusal comes as a message on the open socket,
// followed by the close.
TEST_F(VoiceTest, SessionBeyondTheLimitIsToldBusy) {
    start_server(at_most(1));
    auto first = open();
    first->start();
    first->read_until([](const VoiceEvent& e) { return e.type == "status"; });
    auto second = open();
    const auto events = second->read_to_close();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, "error");
    EXPECT_EQ(events[0].message, "Voice service busy");
    EXPECT_FALSE(events[0].recoverable);
    // The standard WebSocket code for "try again later".
    EXPECT_EQ(events[1].close_code, 1013);
}

// Input the session answers with a recoverable error and then goes on.
TEST_F(VoiceTest, BadInputIsAnsweredAndTheSessionGoesOn) {
    struct Case {
        const char* name;
        // Whether the session is started before the input is sent, since some errors exist only
        // before or only after the start.
        bool started;
        std::function<void(VoiceClient&)> send;
        const char* error;  // nullptr: accepted without an error
    };
    // The errors are matched by a part of their text. 64 bytes are 32 whole samples, so that case
    // can only fail for coming too early, while 8191 is odd and splits a sample. The "long
    // context" case sends the start message itself, with 5000 characters of context.
    const Case cases[] = {
        {"not JSON", false, [](VoiceClient& c) { c.send_text("{nope"); }, "JSON"},
        {"no type", false, [](VoiceClient& c) { c.send_text(R"({"mode":"x"})"); }, "JSON"},
        {"JSON array", false, [](VoiceClient& c) { c.send_text("[1,2]"); }, "JSON"},
        {"unknown type", false, [](VoiceClient& c) { c.send_text(R"({"type":"dance"})"); },
         "Unknown message type: dance"},
        {"audio before start", false, [](VoiceClient& c) { c.send_binary(std::string(64, '\0')); },
         "Audio before start"},
        {"odd-length audio", true, [](VoiceClient& c) { c.send_binary(std::string(8191, '\0')); },
         "Audio must be whole 16-bit samples"},
        {"unknown style", true,
         [](VoiceClient& c) { c.send_text(R"({"type":"config","style":"poetry"})"); },
         "Unknown style: poetry"},
        {"second start", true, [](VoiceClient& c) { c.start(); }, "Already recording"},
        {"empty audio", true, [](VoiceClient& c) { c.send_binary(""); }, nullptr},
        {"a ping", true, [](VoiceClient& c) { c.ping(); }, nullptr},
        {"fragmented config", true,
         [](VoiceClient& c) { c.send_fragmented_text(R"({"type":"config","style":"prose"})", 5); },
         nullptr},
        {"long context", false, [](VoiceClient& c) { c.start("enhance", std::string(5000, 'x')); },
         nullptr},
    };
    start_server();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = open();
        if (c.started) {
            client->start();
            // Takes the status off the queue, so that the next event read is the answer to the bad
            // input.
            client->read_until([](const VoiceEvent& e) { return e.type == "status"; });
        }
        c.send(*client);
        if (c.error) {
            const VoiceEvent e = client->next();
            EXPECT_EQ(e.type, "error");
            EXPECT_NE(e.message.find(c.error), std::string::npos) << e.message;
            EXPECT_TRUE(e.recoverable);
        }
        // The session still works: speech after it is heard.
        if (!c.started && std::string_view(c.name) != "long context") client->start();
        // Each session is started by now, once only: "long context" did it in its own step, and a
        // second start would bring the "Already recording" error.
        client->send_audio(read_speech(kGoForward));
        client->stop();
        const auto events = client->read_to_close();
        // Only one word is looked for because the cases leave different styles set, and a style
        // may change capitals, punctuation and numbers.
        EXPECT_NE(finals_of(events).find("forward"), std::string::npos);
        EXPECT_EQ(events.back().close_code, 1000);
    }
}

// Unlike the recoverable errors above, a message that is too long ends the session; 1009 is the
// WebSocket code for it.
TEST_F(VoiceTest, MessageOverTheLimitClosesWith1009) {
    start_server();
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        auto client = open();
        client->start();
        // 65,538 bytes, two more than 64 KiB. The number is even, so the binary message is made of
        // whole samples and cannot be turned down for an odd length instead.
        const std::string big(64 * 1024 + 2, binary ? '\0' : ' ');
        binary ? client->send_binary(big) : client->send_text(big);
        const auto events = client->read_to_close();
        EXPECT_EQ(events.back().close_code, 1009);
    }
    // The server has to let go of sessions it closed itself, not only of those the client ended.
    wait_for_no_sessions();
}

// At its time limit a session finishes as after "stop": its last result,
// idle, the close; the client sends no stop.
TEST_F(VoiceTest, SessionEndsAtItsTimeLimit) {
    VoiceAccess access;
    // A limit of zero has run out as soon as the session starts, so the test need not wait. The
    // recording status still comes first.
    access.max_session = std::chrono::seconds(0);
    start_server(access);
    auto client = open();
    client->start();
    client->read_until([](const VoiceEvent& e) { return e.type == "status"; });
    // One message of two seconds: the speech up to the middle of "meters".
    const auto speech = read_speech(kGoForward);
    // 32,000 samples are 64,000 bytes, which just fits under 64 KiB and so can go as a single
    // message.
    client->send_binary(to_bytes({speech.begin(), speech.begin() + 32000}));
    const auto events = client->read_to_close();
    ASSERT_GE(events.size(), 3u);
    // The cut falls inside "meters", so what is heard at the end is uncertain and only the first
    // two words are required.
    EXPECT_TRUE(finals_of(events).starts_with("go forward")) << finals_of(events);
    EXPECT_EQ(events[events.size() - 2].state, "idle");
    EXPECT_EQ(events.back().close_code, 1000);
}

// With a single slot, the second client can only be served if the first one's session was really
// released, although it sent neither a stop nor a close.
TEST_F(VoiceTest, ClientVanishingMidUtteranceFreesItsSession) {
    start_server(at_most(1));
    const auto speech = read_speech(kGoForward);
    {
        auto client = open();
        client->start();
        // The session holds its slot from here on.
        client->read_until([](const VoiceEvent& e) { return e.type == "status"; });
        client->send_audio({speech.begin(), speech.begin() + speech.size() / 2});
        client->vanish();
    }
    // Without this wait the new client could arrive while the old session is still counted and be
    // told the service is busy.
    wait_for_no_sessions();
    auto client = open();
    client->start();
    client->send_audio(speech);
    client->stop();
    const auto events = client->read_to_close();
    std::string seen;
    for (const VoiceEvent& e : events) seen += e.raw + "\n";
    // The whole sentence and nothing more: the half utterance of the vanished client must not show
    // up in the next session.
    EXPECT_EQ(finals_of(events), "go forward ten meters") << seen;
}

// "enhance" adds the capital letter and the full stop, "technical" writes the number as digits and
// leaves both out. The style is changed in mid-session, without a new start.
TEST_F(VoiceTest, StylesShapeTheFinalText) {
    start_server();
    auto client = open();
    client->start("enhance");
    client->send_audio(read_speech(kGoForward));
    client->send_audio(pause_samples(1.5));
    // The first final is read before the style changes, so the new style cannot reach the first
    // sentence.
    EXPECT_EQ(client->read_until(is_final).back().text, "Go forward ten meters.");
    client->send_text(R"({"type":"config","style":"technical"})");
    client->send_audio(read_speech(kGoForward));
    client->stop();
    EXPECT_EQ(finals_of(client->read_to_close()), "go forward 10 meters");
}

// Who may open a session: the file endpoints' rules.
TEST_F(VoiceTest, UpgradeRefusals) {
    struct Case {
        const char* name;
        VoiceAccess access;
        Fields fields;
        int status;
    };
    const std::string auth = basic_credentials("admin", "secret");
    const Case cases[] = {
        {"foreign origin", {}, {{"Origin", "http://evil.example"}}, 403},
        {"null origin", {}, {{"Origin", "null"}}, 403},
        {"rebound host", {}, {{"Host", "evil.example:8080"}}, 403},
        {"cross-site fetch", {}, {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"admitted origin",
         admitting("http://shell.example"),
         {{"Origin", "http://shell.example"}},
         101},
        {"no credentials", with_password("secret"), {}, 401},
        {"wrong credentials",
         with_password("secret"),
         {{"Authorization", basic_credentials("admin", "nope")}},
         401},
        {"credentials", with_password("secret"), {{"Authorization", auth}}, 101},
        {"guest", {}, {}, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs its own server because the access rules are fixed when it is built.
        start_server(c.access);
        int status = 0;
        auto client = VoiceClient::connect(server_->port(), c.fields, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(client != nullptr, c.status == 101);
        // The order matters: the client goes first so that its session ends, the wait sees it
        // gone, and the server is destroyed before the next case replaces the service.
        client.reset();
        wait_for_no_sessions();
        server_.reset();
    }
}

// With the voice service on, the path exists but wants an upgrade, so a plain GET gets 426 rather
// than the 404 of a server without voice.
TEST_F(VoiceTest, PlainGetIsNoUpgrade) {
    start_server();
    const RawResponse res = fetch_local(server_->port(), "GET", "/ws/voice");
    EXPECT_EQ(res.status, 426);
}

// Uses no fixture, since VoiceTest would set up a voice service. Here state->voice stays unset,
// and the engine is not needed.
TEST(VoiceOff, NoUpgradeWithoutTheFlag) {
    auto state = std::make_shared<app::AppState>();
    // Guests are let in, so the 404 cannot come from missing credentials.
    state->dav_guest = true;
    InProcessServer server(state);
    int status = 0;
    EXPECT_EQ(VoiceClient::connect(server.port(), {}, status), nullptr);
    EXPECT_EQ(status, 404);
}

}  // namespace
}  // namespace orvi::test
