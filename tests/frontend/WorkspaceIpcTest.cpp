// Hyprland's workspaces as pages, against a fake Hyprland: a pair of Unix sockets in a
// temporary runtime folder that answers the two queries from a state the test sets and streams
// the event lines the test writes. Server and client take turns on the test's thread, so every
// run sees the same order of things.
#include "frontend/desktop/WorkspaceIpc.h"
#include "frontend/loop/Surface.h"
#include "support/FakeHyprland.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace nimbrel::frontend {

namespace {

namespace fs = std::filesystem;

struct PageEvents final : SurfaceEvents {
    void dragged(float) override {}
    void arrowKey(int) override {}
    void pageChanged(float offset, int pages) override { seen.push_back({offset, pages}); }
    std::vector<std::pair<float, int>> seen;
};

class HyprlandPages : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pages.openHyprland(socketDir, now)); }

    // Server and client in turns until `done` (bounded: a fault fails, it does not hang). Each
    // round moves the client's clock by `step` seconds.
    bool pump(const std::function<bool()>& done, double step = 0.0, int rounds = 200) {
        for (int i = 0; i < rounds; ++i) {
            server.serve();
            pollfd fds[4];
            const int n = pages.pollFds(fds, 4);
            ::poll(fds, static_cast<nfds_t>(n), 2);
            pages.poll(events, now);
            now += step;
            if (done && done()) return true;
        }
        return done ? done() : true;
    }
    // Sends `line`, then runs until the page count of events reaches `count`.
    bool pageAfter(const std::string& line, size_t count) {
        server.send(line);
        return pump([&] { return events.seen.size() >= count; });
    }
    size_t logged(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : log)
            n += l.find(part) != std::string::npos;
        return n;
    }
    std::string allLog() const {
        std::string out;
        for (const std::string& l : log)
            out += l + "\n";
        return out;
    }

    test::TempDir runtime;
    std::string socketDir = runtime.path() + "/hypr/test-signature";
    test::FakeHyprland server{socketDir};
    std::vector<std::string> log;
    WorkspacePages pages{[this](const std::string& line) { log.push_back(line); }};
    PageEvents events;
    double now = 100.0;
};

} // namespace

TEST(HyprlandPage, IsTheActiveWorkspacesPlaceAmongTheWorkspacesById) {
    struct Case {
        const char* what;
        const char* workspaces;
        const char* active;
        int page, pages; // -1: refused
    };
    const Case cases[] = {
        {"ordered by id, not by the list's order",
         R"([{"id":3,"name":"3"},{"id":1,"name":"1"},{"id":2,"name":"2"}])", R"({"id":2,"name":"2"})", 1, 3},
        {"ids with gaps", R"([{"id":1,"name":"1"},{"id":7,"name":"7"},{"id":4,"name":"4"}])",
         R"({"id":7,"name":"7"})", 2, 3},
        {"a special workspace is no page",
         R"([{"id":1,"name":"1"},{"id":-98,"name":"special:term"},{"id":4,"name":"4"}])",
         R"({"id":4,"name":"4"})", 1, 2},
        {"a named workspace's negative id comes first", R"([{"id":1,"name":"1"},{"id":-1337,"name":"web"}])",
         R"({"id":-1337,"name":"web"})", 0, 2},
        {"workspaces without an id follow, by name", R"([{"name":"b"},{"id":5,"name":"5"},{"name":"a"}])",
         R"({"name":"b"})", 2, 3},
        {"the only workspace", R"([{"id":1,"name":"1"}])", R"({"id":1,"name":"1"})", 0, 1},
        {"an answer that is no JSON", "unknown request", R"({"id":1,"name":"1"})", -1, 0},
        {"a list that is no array", R"({"id":1})", R"({"id":1,"name":"1"})", -1, 0},
        {"an active workspace that is no object", R"([{"id":1,"name":"1"}])", "[1]", -1, 0},
        {"an active workspace not in the list", R"([{"id":1,"name":"1"}])", R"({"id":2,"name":"2"})", -1, 0},
        {"a special workspace active", R"([{"id":1,"name":"1"},{"id":-98,"name":"special:term"}])",
         R"({"id":-98,"name":"special:term"})", -1, 0},
        {"no workspaces", "[]", R"({"id":1,"name":"1"})", -1, 0},
    };
    for (const Case& c : cases) {
        int page = 9, pages = 9;
        std::string error;
        const bool ok = hyprlandPage(c.workspaces, c.active, page, pages, error);
        EXPECT_EQ(ok, c.page >= 0) << c.what << ": " << error;
        if (c.page >= 0) {
            EXPECT_EQ(page, c.page) << c.what;
            EXPECT_EQ(pages, c.pages) << c.what;
        } else {
            EXPECT_FALSE(error.empty()) << c.what;
            EXPECT_EQ(page, 9) << c.what << ": a refused answer changes nothing";
        }
    }
}

TEST(HyprlandSocketDir, PrefersTheRuntimeFolderAndFallsBackToTheOlderPlace) {
    test::TempDir runtime, legacy;
    EXPECT_EQ(hyprlandSocketDir(runtime.path(), "sig", legacy.path()), "") << "no sockets anywhere";
    {
        test::FakeHyprland old(legacy.path() + "/sig");
        EXPECT_EQ(hyprlandSocketDir(runtime.path(), "sig", legacy.path()), legacy.path() + "/sig");
        EXPECT_EQ(hyprlandSocketDir("", "sig", legacy.path()), legacy.path() + "/sig")
            << "no XDG_RUNTIME_DIR";
        test::FakeHyprland current(runtime.path() + "/hypr/sig");
        EXPECT_EQ(hyprlandSocketDir(runtime.path(), "sig", legacy.path()), runtime.path() + "/hypr/sig");
    }
    fs::create_directories(runtime.path() + "/hypr/plain");
    test::writeText(runtime.path() + "/hypr/plain/.socket2.sock", "");
    EXPECT_EQ(hyprlandSocketDir(runtime.path(), "plain", legacy.path()), "") << "a file is no socket";
    EXPECT_EQ(hyprlandSocketDir(runtime.path(), "../hypr/sig", legacy.path()), "")
        << "a signature is no path";
    EXPECT_EQ(hyprlandSocketDir(runtime.path(), "", legacy.path()), "");
}

TEST_F(HyprlandPages, TheFirstAnswerAndEachWorkspaceEventGiveThePage) {
    ASSERT_TRUE(pump([&] { return !events.seen.empty(); })) << allLog();
    EXPECT_EQ(events.seen.back(), std::make_pair(0.0f, 3));
    EXPECT_EQ(server.requests, (std::vector<std::string>{"j/workspaces", "j/activeworkspace"}));

    // Each event names a change; the answers to the queries it sets off tell the page.
    struct Step {
        const char* line;
        std::vector<int> ids;
        int active;
        float offset;
        int pages;
    };
    const Step steps[] = {
        {"workspace>>2\n", {1, 2, 3}, 2, 0.5f, 3},
        {"workspacev2>>3,3\n", {1, 2, 3}, 3, 1.0f, 3},
        {"focusedmon>>DP-1,1\n", {1, 2, 3}, 1, 0.0f, 3},
        {"focusedmonv2>>HDMI-A-1,3\n", {1, 2, 3}, 3, 1.0f, 3},
        {"createworkspace>>5\n", {1, 2, 3, 5}, 3, 2.0f / 3.0f, 4},
        {"createworkspacev2>>4,4\n", {1, 2, 3, 4, 5}, 3, 0.5f, 5},
        {"destroyworkspace>>2\n", {1, 3, 4, 5}, 3, 1.0f / 3.0f, 4},
        {"destroyworkspacev2>>5,5\n", {1, 3, 4}, 4, 1.0f, 3},
    };
    for (const Step& s : steps) {
        server.workspaces = test::hyprlandWorkspaces(s.ids);
        server.active = test::hyprlandActive(s.active);
        const size_t before = events.seen.size();
        ASSERT_TRUE(pageAfter(s.line, before + 1)) << s.line << allLog();
        EXPECT_FLOAT_EQ(events.seen.back().first, s.offset) << s.line;
        EXPECT_EQ(events.seen.back().second, s.pages) << s.line;
    }

    // Events that leave the page where it is report nothing new; other events ask nothing.
    const size_t seen = events.seen.size(), asked = server.requests.size();
    server.send("workspace>>4\n");
    pump({}, 0.0, 20);
    EXPECT_EQ(events.seen.size(), seen) << "the same page again";
    EXPECT_EQ(server.requests.size(), asked + 2);
    server.send("activewindow>>foot,~/src\nactivelayout>>kbd,English (US)\nopenwindow>>5a1,4,foot,foot\n");
    pump({}, 0.0, 20);
    EXPECT_EQ(server.requests.size(), asked + 2) << "window events do not move the pages";
    EXPECT_TRUE(log.empty()) << allLog();
}

TEST_F(HyprlandPages, MalformedAndOversizedLinesAreLoggedAndSkipped) {
    ASSERT_TRUE(pump([&] { return !events.seen.empty(); })) << allLog();
    const size_t asked = server.requests.size();
    server.active = test::hyprlandActive(3);
    server.send("no separator here\n"
                ">>2\n"
                "workspace>>\n"
                "workspacev2>>two,2\n"
                "workspacev2>>2\n"
                "focusedmon>>DP-1\n"
                "focusedmonv2>>DP-1,first\n"
                "createworkspacev2>>,\n");
    pump({}, 0.0, 20);
    EXPECT_EQ(server.requests.size(), asked) << "a malformed line asks nothing";
    EXPECT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(log.size(), 8u) << allLog();
    EXPECT_EQ(logged("no separator here"), 1u) << allLog();
    EXPECT_EQ(logged("\"workspacev2\""), 2u) << allLog();

    // A line past the bound is dropped whole, even in pieces, and the stream goes on after it;
    // a line that arrives in pieces is put together.
    log.clear();
    server.send("workspace>>" + std::string(3000, 'x'));
    pump({}, 0.0, 5);
    server.send(std::string(3000, 'y') + "\nworksp");
    pump({}, 0.0, 5);
    server.send("ace>>3\n");
    ASSERT_TRUE(pump([&] { return events.seen.size() >= 2; })) << allLog();
    EXPECT_FLOAT_EQ(events.seen.back().first, 1.0f);
    EXPECT_EQ(log.size(), 1u) << allLog();
    EXPECT_EQ(logged("4096 bytes"), 1u) << allLog();
    EXPECT_EQ(server.requests.size(), asked + 2) << "only the whole event asked";

    // A stream of rubbish fills the log only so far.
    log.clear();
    for (int i = 0; i < 50; ++i)
        server.send("rubbish " + std::to_string(i) + "\n");
    pump({}, 0.0, 20);
    EXPECT_LE(log.size(), 11u) << allLog();
    EXPECT_EQ(logged("unreported"), 1u) << allLog();

    // Answers that do not parse leave the page in force.
    server.workspaces = "unknown request";
    server.send("workspace>>1\n");
    pump({}, 0.0, 20);
    EXPECT_EQ(events.seen.size(), 2u);
    EXPECT_GE(logged("no JSON array"), 1u) << allLog();
}

TEST_F(HyprlandPages, AHyprlandThatGoesAwayIsGivenUpAndOneThatComesBackFollowed) {
    ASSERT_TRUE(pump([&] { return !events.seen.empty(); })) << allLog();
    server.active = test::hyprlandActive(2);
    ASSERT_TRUE(pageAfter("workspace>>2\n", 2)) << allLog();

    // It restarts within the retries: followed again, with its new state.
    server.stop();
    ASSERT_TRUE(pump([&] { return logged("closed its event socket") > 0; })) << allLog();
    server.start();
    server.workspaces = test::hyprlandWorkspaces({1, 2, 3, 4});
    server.active = test::hyprlandActive(4);
    ASSERT_TRUE(pump([&] { return events.seen.size() >= 3; }, 0.5)) << allLog();
    EXPECT_EQ(events.seen.back(), std::make_pair(1.0f, 4));
    EXPECT_EQ(logged("answers again"), 1u) << allLog();
    EXPECT_EQ(server.clients(), 1u);

    // It stays away: a few more tries, then no socket to wait on and the last page in force.
    server.stop();
    ASSERT_TRUE(pump([&] { return logged("stopped following") > 0; }, 0.5)) << allLog();
    pollfd fds[4];
    EXPECT_EQ(pages.pollFds(fds, 4), 0);
    EXPECT_LE(log.size(), 8u) << allLog();
    const size_t lines = log.size();
    server.start();
    pump({}, 1.0, 50);
    EXPECT_EQ(log.size(), lines) << "given up for good";
    EXPECT_EQ(server.clients(), 0u);
    EXPECT_EQ(events.seen.size(), 3u);
    EXPECT_EQ(events.seen.back(), std::make_pair(1.0f, 4));
}

TEST_F(HyprlandPages, AQueryLeftUnansweredIsDroppedInTime) {
    server.answer = false;
    ASSERT_TRUE(pump([&] { return logged("did not answer") > 0; }, 0.25)) << allLog();
    pollfd fds[4];
    EXPECT_EQ(pages.pollFds(fds, 4), 1) << "only the event stream stays";
    EXPECT_TRUE(events.seen.empty());
    server.answer = true;
    ASSERT_TRUE(pump([&] { return !events.seen.empty(); }, 0.25)) << allLog();
    EXPECT_EQ(events.seen.back(), std::make_pair(0.0f, 3));
}

// Sets environment variables for a scope and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            _saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            value ? setenv(name, value, 1) : unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, old] : _saved)
            old ? setenv(name.c_str(), old->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

// Runs `server` and `pages` in turns until `done`, for a bounded number of rounds.
bool pumpUntil(const std::function<void()>& server, WorkspacePages& pages, SurfaceEvents& events,
               const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        server();
        pollfd fds[4];
        ::poll(fds, static_cast<nfds_t>(pages.pollFds(fds, 4)), 2);
        pages.poll(events, 0.0);
        if (done()) return true;
    }
    return false;
}

TEST(WorkspacePagesOpen, FindsHyprlandFromItsEnvironment) {
    test::TempDir runtime;
    test::FakeHyprland server(runtime.path() + "/hypr/env-signature");
    server.active = test::hyprlandActive(3);
    std::vector<std::string> log;
    WorkspacePages pages([&](const std::string& line) { log.push_back(line); });
    {
        ScopedEnv env{{"SWAYSOCK", nullptr},
                      {"HYPRLAND_INSTANCE_SIGNATURE", "env-signature"},
                      {"XDG_RUNTIME_DIR", runtime.path().c_str()}};
        pages.open(0.0);
    }
    PageEvents events;
    ASSERT_TRUE(pumpUntil([&] { server.serve(); }, pages, events, [&] { return !events.seen.empty(); }))
        << (log.empty() ? "" : log.front());
    EXPECT_EQ(events.seen.back(), std::make_pair(1.0f, 3));
}

// Sway's IPC from outside: "i3-ipc", the payload's length and type, the payload. It answers the
// subscription and the workspace list, and sends workspace events.
class FakeSway {
public:
    explicit FakeSway(const std::string& path) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        _listen = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        EXPECT_EQ(bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(_listen, 4), 0);
    }
    ~FakeSway() {
        quit();
        ::close(_listen);
    }
    void serve() {
        if (int fd = accept4(_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); fd >= 0) _client = fd;
        char buf[4096];
        for (ssize_t n; _client >= 0 && (n = recv(_client, buf, sizeof buf, 0)) > 0;)
            _in.append(buf, static_cast<size_t>(n));
        while (_in.size() >= 14) {
            uint32_t header[2];
            std::memcpy(header, _in.data() + 6, sizeof header);
            if (_in.size() < 14 + header[0]) break;
            _in.erase(0, 14 + header[0]);
            ++asked[header[1]];
            message(header[1], header[1] == 1 ? workspaces : R"({"success":true})");
        }
    }
    void message(uint32_t type, const std::string& payload) {
        raw("i3-ipc", static_cast<uint32_t>(payload.size()), type, payload);
    }
    // A message whose magic word and length are the test's.
    void raw(const std::string& magic, uint32_t length, uint32_t type, const std::string& payload) {
        std::string msg = magic;
        const uint32_t header[2] = {length, type};
        msg.append(reinterpret_cast<const char*>(header), sizeof header);
        msg += payload;
        ::send(_client, msg.data(), msg.size(), MSG_NOSIGNAL);
    }
    void quit() {
        if (_client >= 0) ::close(_client);
        _client = -1;
    }
    bool connected() const { return _client >= 0; }

    std::string workspaces;
    std::map<uint32_t, int> asked;

private:
    int _listen = -1, _client = -1;
    std::string _in;
};

std::string swayWorkspaces(const std::vector<int>& nums, int focused) {
    std::string out = "[";
    for (int n : nums) {
        if (out.size() > 1) out += ',';
        out += "{\"num\":" + std::to_string(n) + ",\"focused\":" + (n == focused ? "true" : "false") + "}";
    }
    out += ']';
    return out;
}

TEST(WorkspacePagesOpen, SwayComesFirstAndEachOfItsEventsAsksForTheListAgain) {
    test::TempDir runtime;
    FakeSway sway(runtime.file("sway-ipc.sock"));
    sway.workspaces = swayWorkspaces({3, 1, 2}, 2);
    test::FakeHyprland hyprland(runtime.path() + "/hypr/both");
    std::vector<std::string> log;
    WorkspacePages pages([&](const std::string& line) { log.push_back(line); });
    {
        ScopedEnv env{{"SWAYSOCK", runtime.file("sway-ipc.sock").c_str()},
                      {"HYPRLAND_INSTANCE_SIGNATURE", "both"},
                      {"XDG_RUNTIME_DIR", runtime.path().c_str()}};
        pages.open(0.0);
    }
    PageEvents events;
    const auto serve = [&] {
        sway.serve();
        hyprland.serve();
    };
    ASSERT_TRUE(pumpUntil(serve, pages, events,
                          [&] { return !events.seen.empty() && events.seen.back().second == 3; }));
    EXPECT_EQ(sway.asked[2], 1) << "subscribed to workspace events";
    EXPECT_EQ(events.seen.back(), std::make_pair(0.5f, 3)) << "ordered by number";
    EXPECT_EQ(hyprland.clients(), 0u) << "sway's IPC answered first";

    sway.workspaces = swayWorkspaces({1, 2, 3, 4}, 4);
    sway.message(0x80000000u, R"({"change":"focus"})");
    ASSERT_TRUE(
        pumpUntil(serve, pages, events, [&] { return events.seen.back() == std::make_pair(1.0f, 4); }));
    EXPECT_EQ(sway.asked[1], 2);

    // Entries of the wrong shape count as workspaces without a number; none ends the run.
    sway.workspaces = R"([{"num":"one","focused":"yes"},7,{"num":2,"focused":true},{"num":null}])";
    sway.message(0x80000000u, R"({"change":"init"})");
    ASSERT_TRUE(
        pumpUntil(serve, pages, events, [&] { return events.seen.back() == std::make_pair(1.0f, 3); }));

    // Sway gone: its socket is no longer waited on, so no wait wakes for nothing.
    sway.quit();
    pumpUntil(serve, pages, events, [] { return false; });
    pollfd fds[4];
    EXPECT_EQ(pages.pollFds(fds, 4), 0);
    EXPECT_EQ(events.seen.back(), std::make_pair(1.0f, 3)) << "the last page stays in force";
    EXPECT_TRUE(log.empty());
}

// A message that declares more than any answer sway gives, or one out of step with the
// protocol, ends the connection with a line in the log instead of being waited for.
TEST(WorkspacePagesOpen, SwayMessagesPastTheBoundOrWithoutTheMagicWordDropTheConnection) {
    struct Case {
        const char* what;
        const char* magic;
        uint32_t length;
        const char* logged;
    };
    const Case cases[] = {
        {"a declared length of 64 MiB", "i3-ipc", 64u << 20, "over"},
        {"the largest length there is", "i3-ipc", 0xFFFFFFFFu, "over"},
        {"a stream out of step", "garbag", 2, "magic word"},
    };
    for (const Case& c : cases) {
        test::TempDir runtime;
        FakeSway sway(runtime.file("sway-ipc.sock"));
        sway.workspaces = swayWorkspaces({1, 2, 3}, 2);
        std::vector<std::string> log;
        WorkspacePages pages([&](const std::string& line) { log.push_back(line); });
        {
            ScopedEnv env{{"SWAYSOCK", runtime.file("sway-ipc.sock").c_str()},
                          {"HYPRLAND_INSTANCE_SIGNATURE", nullptr}};
            pages.open(0.0);
        }
        PageEvents events;
        const auto serve = [&] { sway.serve(); };
        ASSERT_TRUE(pumpUntil(serve, pages, events, [&] { return !events.seen.empty(); })) << c.what;
        sway.raw(c.magic, c.length, 1, "[{\"num\":1,");
        pollfd fds[4];
        EXPECT_TRUE(pumpUntil(serve, pages, events, [&] { return pages.pollFds(fds, 4) == 0; }))
            << c.what << ": still following";
        ASSERT_EQ(log.size(), 1u) << c.what;
        EXPECT_NE(log[0].find(c.logged), std::string::npos) << c.what << ": " << log[0];
        EXPECT_EQ(events.seen.back(), std::make_pair(0.5f, 3)) << c.what << ": the last page stays in force";
    }
}

// Another user may make the older place first and serve a Hyprland of their own there.
TEST(HyprlandSocketDir, TheOlderPlaceIsTakenOnlyWhenItIsOursAndClosedToOthers) {
    test::TempDir legacy;
    test::FakeHyprland old(legacy.path() + "/sig");
    const std::string dir = legacy.path() + "/sig";
    struct Case {
        const char* what;
        std::function<bool()> make; // false: cannot be set up here
        bool taken;
    };
    const auto mode = [](const std::string& path, fs::perms p) {
        return [path, p] {
            fs::permissions(path, p);
            return true;
        };
    };
    const auto owner = [](const std::string& path) {
        return [path] { return lchown(path.c_str(), getuid() + 1000, static_cast<gid_t>(-1)) == 0; };
    };
    const fs::perms closed = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    const Case cases[] = {
        {"ours, closed to others", [] { return true; }, true},
        {"the signature's folder writable by all", mode(dir, fs::perms::all), false},
        {"the signature's folder writable by the group", mode(dir, closed | fs::perms::group_write), false},
        {"the older root writable by all", mode(legacy.path(), fs::perms::all), false},
        {"the socket another user's", owner(dir + "/.socket2.sock"), false},
        {"the signature's folder another user's", owner(dir), false},
    };
    std::string notSetUp;
    for (const Case& c : cases) {
        fs::permissions(dir, closed);
        fs::permissions(legacy.path(), fs::perms::owner_all);
        for (const std::string& p : {dir, dir + "/.socket2.sock"})
            ASSERT_EQ(lchown(p.c_str(), getuid(), static_cast<gid_t>(-1)), 0);
        if (!c.make()) {
            notSetUp += std::string(" ") + c.what + ";";
            continue;
        }
        std::string why;
        EXPECT_EQ(hyprlandSocketDir("", "sig", legacy.path(), &why), c.taken ? dir : "") << c.what;
        EXPECT_EQ(why.empty(), c.taken) << c.what << ": " << why;
    }
    if (!notSetUp.empty()) GTEST_SKIP() << "only root can give a file to another user:" << notSetUp;
}

} // namespace nimbrel::frontend
