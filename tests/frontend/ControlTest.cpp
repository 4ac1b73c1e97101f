// `nimbrel ctl` against a real `nimbrel run --desktop` under a virtual X server with a window
// manager, its weather from the fixture server on 127.0.0.1: what status tells, pause and
// resume seen in the frame counts, a refresh that reaches the server, a screenshot, a second
// run refused, a stale socket taken over, requests that do not read and a peer of another user
// turned away. And the control folder's checks, in process.
#include "frontend/loop/Control.h"
#include "support/Backends.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "weather/FixtureServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace test = nimbrel::test;
using nlohmann::json;

// What one `nimbrel ctl` left behind: its exit status, or -1 if it did not end by exiting, and its
// two output streams.
struct CtlResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The line a raw client gets for `request`, sent as it is.
std::string rawExchange(const std::string& socketPath, const std::string& request) {
    // Goes round the client's own code, so that requests the client would never form can be sent.
    // Gives an empty string when nothing accepts the connection; parsed as JSON without
    // exceptions, that is not an object, which is what the callers test.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // snprintf cuts a path that is too long for sun_path and still ends it with a zero.
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socketPath.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "";
    }
    // The server may close before it has taken all of a long request. MSG_NOSIGNAL turns that into
    // an error here instead of a SIGPIPE that would end the whole test program. The result is not
    // looked at, as the reply is what counts.
    [[maybe_unused]] const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    // Ten seconds for each recv, so a server that stays silent makes the test fail rather than
    // hang.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Ends at the first line end, at the close of the connection or at the timeout, and returns
    // whatever came by then.
    for (ssize_t n; reply.find('\n') == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return reply;
}

// Each test gets its own folder, X display, weather server and configuration. SetUp prepares these
// but starts no run; a test does that through start() or startDrawing(), then talks to the run
// through ctl() and status() and watches its frame counts through presented() and drawing(). What
// ties these together is the paths under dir: the run and the client must be given the same
// runtime folder to meet at the same socket.
class ControlDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip returns from SetUp at once and the test's body is not run, but TearDown still is,
        // with no runs and a null x.
        if (!test::HAVE_X11) GTEST_SKIP() << "this build has no X11 background (NIMBREL_X11=OFF)";
        for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xprop"})
            if (!std::filesystem::exists(tool))
                GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh installs it)";
        binary = std::getenv("NIMBREL_BINARY");
        ASSERT_TRUE(binary);
        std::filesystem::create_directory(runtime());
        // create_directory leaves the mode to the umask, so the folder is closed to others
        // explicitly.
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
        x = std::make_unique<test::VirtualDisplay>(dir.path(), "640x480x24");
        ASSERT_FALSE(x->display.empty()) << test::readText(dir.file("xvfb.log"));
        // xprop prints an equals sign only once the property exists on the root window. Waiting
        // for it keeps a run from starting before the window manager is up.
        ASSERT_TRUE(test::waitUntil(
            10.0, [&] { return test::shell(x->on("xprop -root _NET_NUMBER_OF_DESKTOPS | grep -q =")); }));
        server.reply("/v1/forecast", {200, test::fixture("open-meteo-stockholm.json")});
        // The cache lies in the test's own folder, so no weather fetched by another test or by the
        // user can stand in for a request to the fixture server.
        test::writeText(dir.file("nimbrel.toml"), "[weather]\nplace = \"59.33,18.07\"\nopen_meteo_url = \"" +
                                                      server.url("/v1/forecast") + "\"\ncache = \"" +
                                                      dir.file("cache") + "\"\n");
    }
    // The runs draw on the display, so they end before it goes. For a run already reaped,
    // terminate is handed the -1 that the test put in its place.
    void TearDown() override {
        for (pid_t p : runs)
            test::terminate(p);
        x.reset();
    }

    std::string runtime() const { return dir.file("runtime"); }
    // Where both `nimbrel run` and `nimbrel ctl` look when XDG_RUNTIME_DIR is runtime().
    std::string socketPath() const { return runtime() + "/nimbrel/control.sock"; }

    // A desktop run at the recording's instant, so that the fixture's weather is fresh.
    pid_t start(const std::string& log = "run.log", const char* where = "--desktop") {
        // Returns as soon as the process is spawned, so callers wait for a sign of life
        // themselves. `where` takes the place of --desktop: passing another option instead, as the
        // window test does with --fps=20, leaves a plain run in a window.
        const pid_t pid = test::spawn({binary, "run", where, "--prefs", dir.file("prefs/prefs.xml"),
                                       "--config", dir.file("nimbrel.toml"), "--stats", dir.file("stats"),
                                       "--at", "2026-12-23T19:45Z", "--timezone", "UTC"},
                                      {"DISPLAY=" + x->display, "HOME=" + dir.path(),
                                       "XDG_CURRENT_DESKTOP=", "XDG_RUNTIME_DIR=" + runtime(),
                                       // The GL driver under Xvfb leaks a few kB at exit in sanitizer builds.
                                       "ASAN_OPTIONS=detect_leaks=0"},
                                      dir.file(log));
        // Recorded for TearDown, in order of starting: front() is a test's first run and back()
        // its latest.
        runs.push_back(pid);
        return pid;
    }
    // A failed ASSERT returns from this helper only, not from the test, which is why callers look
    // at HasFatalFailure() right after it.
    void startDrawing() {
        ASSERT_GT(start(), 0);
        ASSERT_TRUE(test::waitUntil(90.0, [&] { return presented() >= 3; })) << log();
    }

    // Adds up the number after each word "presented" in the stats file, so "presented 5" and
    // "presented 7" give 12, and a file without the word gives 0. If no number follows, the stream
    // fails and the loop ends with the sum so far.
    long presented() const {
        std::istringstream in(test::readText(dir.file("stats")));
        std::string word;
        long total = 0, n = 0;
        while (in >> word)
            if (word == "presented" && in >> n) total += n;
        return total;
    }
    // Compares two readings 1.2 seconds apart, so a drawing run has to bring its stats file up to
    // date within that time to be seen.
    bool drawing() const {
        const long before = presented();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        return presented() > before;
    }
    std::string log(const std::string& name = "run.log") const { return test::readText(dir.file(name)); }

    // Runs the client through the shell. `words` goes in as it is, so callers put quotes round
    // paths. Each call writes over the same two output files; the result holds copies of their
    // text, so an earlier result stays valid after a later call.
    CtlResult ctl(const std::string& words, const std::string& env = "") const {
        const std::string command = env + " XDG_RUNTIME_DIR='" + runtime() + "' " + binary + " ctl " + words +
                                    " >'" + dir.file("ctl.out") + "' 2>'" + dir.file("ctl.err") + "'";
        // system() gives a wait status, not the exit code, so it has to be taken apart.
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::readText(dir.file("ctl.out")),
                test::readText(dir.file("ctl.err"))};
    }
    // A client that fails is recorded as a test failure at once, even inside a waiting loop that
    // would succeed later. Loops that wait for a run to come up therefore use ctl() and look at
    // its status themselves. Output that does not parse gives a discarded value instead of an
    // exception.
    json status() const {
        const CtlResult r = ctl("status --json");
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out, nullptr, false);
    }

    // Declared first and so destroyed last: the other members' files lie in this folder.
    test::TempDir dir;
    test::FixtureServer server;
    std::unique_ptr<test::VirtualDisplay> x;
    const char* binary = nullptr;
    std::vector<pid_t> runs;
};

TEST_F(ControlDesktop, StatusPauseResumeRefreshAndScreenshot) {
    startDrawing();
    if (HasFatalFailure()) return;
    // The first refresh asks at once; its weather reaches the scene through the preference file.
    ASSERT_TRUE(test::waitUntil(30.0,
                                [&] {
                                    // A fetched time alone is not enough, since the weather
                                    // reaches the scene some time after the answer. The loop goes
                                    // on until the scene's own condition has a name and it is not
                                    // "Clear".
                                    const json s = status();
                                    return s.is_object() && !s["refresh"]["fetched"].is_null() &&
                                           !s["weather"]["condition_name"].get<std::string>().empty() &&
                                           s["weather"]["condition_name"] != "Clear";
                                }))
        << status().dump(2) << log();
    const json s = status();
    ASSERT_EQ(s["outputs"].size(), 1u) << s.dump(2);
    const json& output = s["outputs"][0];
    EXPECT_EQ(output["width"], 640);
    EXPECT_EQ(output["height"], 480);
    EXPECT_FALSE(output["name"].get<std::string>().empty());
    EXPECT_GT(output["fps"].get<double>(), 0.0) << "measured while it draws";
    EXPECT_EQ(output["covered"], false);
    EXPECT_EQ(s["paused"], false);
    EXPECT_EQ(s["mode"], "desktop");
    EXPECT_NEAR(s["place"]["latitude"].get<double>(), 59.33, 0.01);
    EXPECT_EQ(s["weather"]["condition_name"],
              nimbrel::frontend::conditionName(s["weather"]["condition"].get<int32_t>()));
    for (const char* key : {"temperature", "clouds", "wind_speed"})
        EXPECT_TRUE(s["weather"][key].is_number()) << key;
    EXPECT_EQ(s["refresh"]["place"], "59.33,18.07");
    EXPECT_TRUE(s["refresh"]["error"].is_null()) << s.dump(2);
    // Both are times written in the same form with the largest unit first, so comparing them as
    // text compares them as times.
    EXPECT_GT(s["refresh"]["next"].get<std::string>(), s["refresh"]["fetched"].get<std::string>());
    // The run starts at 19:45 and its clock goes on, so the last digit of the minute is left out:
    // anything from 19:40 to 19:49 matches, which gives the test almost five minutes to get here.
    EXPECT_EQ(s["sky"]["utc"].get<std::string>().substr(0, 15), "2026-12-23T19:4") << s.dump(2);
    EXPECT_EQ(s["sky"]["zone"], "UTC");
    // The date and time take the first 19 characters, and what follows is the offset from UTC.
    EXPECT_EQ(s["sky"]["local"].get<std::string>().substr(19), "+00:00");

    // Held: the counts stand still, and the status says so; then they go on.
    EXPECT_EQ(ctl("pause").status, 0);
    // Time for the last frames before the pause to reach the stats file; counted after drawing()
    // takes its first reading, they would look like drawing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(drawing()) << "paused";
    EXPECT_EQ(status()["outputs"][0]["paused"], true);
    EXPECT_EQ(ctl("resume").status, 0);
    EXPECT_TRUE(drawing()) << "resumed";

    // A refresh asks the server now, not in a quarter of an hour.
    const size_t asked = server.requests().size();
    EXPECT_EQ(ctl("refresh").status, 0);
    // Counted against the requests made before, because the run's first refresh has already asked
    // once.
    EXPECT_TRUE(test::waitUntil(10.0, [&] { return server.requests().size() > asked; }));

    // The picture is a PNG of the output's size, written by the client where it was asked.
    const CtlResult shot = ctl("screenshot '" + dir.file("shot.png") + "'");
    ASSERT_EQ(shot.status, 0) << shot.err;
    const std::string png = test::readText(dir.file("shot.png"));
    // Fatal, because be32 below reads up to byte 23 without a check.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The bytes are made unsigned first because char may be signed. The width 640 is stored as 0,
    // 0, 2, 128, and a 128 read as -128 would spoil the sum 2 * 256 + 128.
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 640);
    EXPECT_EQ(be32(20), 480);
    // A configuration that no longer reads leaves the one in force; one that reads takes over.
    test::writeText(dir.file("nimbrel.toml"),
                    "[weather]\nplace = \"59.33,18.07\"\nrefresh_minutes = \"soon\"\n");
    const CtlResult broken = ctl("reload");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("nimbrel.toml"), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find("the configuration in force stays"), std::string::npos) << broken.err;
    EXPECT_EQ(status()["refresh"]["live"], true);
    // This file reads well but names no place, so the reload succeeds and live weather stops,
    // unlike the failed reload above, which left it on.
    test::writeText(dir.file("nimbrel.toml"), "[weather]\n");
    EXPECT_EQ(ctl("reload").status, 0);
    EXPECT_EQ(status()["refresh"]["live"], false) << "no place now: no live weather";

    // With two words the first names the output and the second the file. The client must not leave
    // an empty file behind when the output is refused.
    const CtlResult wrong = ctl("screenshot NOSUCH '" + dir.file("no.png") + "'");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("no output \"NOSUCH\""), std::string::npos) << wrong.err;
    EXPECT_FALSE(test::fileExists(dir.file("no.png")));
}

TEST_F(ControlDesktop, ASecondRunIsRefusedAndAStaleSocketTakenOver) {
    startDrawing();
    if (HasFatalFailure()) return;
    const pid_t second = start("second.log");
    // The second run must end by itself with status 1; waitFor also reaps it.
    EXPECT_EQ(test::waitFor(second, 30.0), 1) << log("second.log");
    runs.back() = -1; // reaped: its pid may be another's by the end
    EXPECT_NE(log("second.log")
                  .find("nimbrel run: already running as the desktop's background (pid " +
                        std::to_string(runs.front()) + "); `nimbrel ctl status` tells what it shows"),
              std::string::npos)
        << log("second.log");
    EXPECT_TRUE(drawing()) << "the first draws on";

    // Killed, the first leaves its socket behind; no one answers there.
    const pid_t first = runs.front();
    ::kill(first, SIGKILL);
    test::waitFor(first, 5.0);
    runs.front() = -1;
    ASSERT_TRUE(std::filesystem::is_socket(socketPath()));
    // A socket file that nobody listens on gets the same message as no socket at all.
    const CtlResult none = ctl("status");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no running wallpaper (nothing answers at " + socketPath() + ")"),
              std::string::npos)
        << none.err;
    const pid_t third = start("third.log");
    ASSERT_TRUE(test::waitUntil(60.0, [&] {
        // The pid is compared so that only an answer from the third run counts. The status is
        // tested first because value() throws on anything but an object, and a failed call may
        // leave nothing to parse.
        const CtlResult r = ctl("status --json");
        return r.status == 0 && json::parse(r.out, nullptr, false).value("pid", 0) == third;
    })) << log("third.log");
}

TEST_F(ControlDesktop, RequestsThatDoNotReadGetAnErrorAndChangeNothing) {
    startDrawing();
    if (HasFatalFailure()) return;
    struct Case {
        const char* what;
        std::string request;
        const char* says;
    };
    // Each request goes wrong at a different step: parsing, finding the command, knowing it,
    // reading its argument. The last has 5000 bytes and no line end, so the server has to answer
    // once its 4096 are passed instead of waiting for the line to finish.
    const Case cases[] = {
        {"not JSON", "status\n", "not a request"},
        {"no cmd", "{\"command\":\"pause\"}\n", "not a request"},
        {"unknown cmd", "{\"cmd\":\"explode\"}\n", "unknown command \"explode\""},
        {"an output that is no name", "{\"cmd\":\"screenshot\",\"output\":3}\n", "\"output\""},
        {"a line without end", std::string(5000, 'x'), "at most 4096 bytes"},
    };
    for (const Case& c : cases) {
        const json reply = json::parse(rawExchange(socketPath(), c.request), nullptr, false);
        ASSERT_TRUE(reply.is_object()) << c.what;
        EXPECT_EQ(reply["ok"], false) << c.what;
        EXPECT_NE(reply.value("error", "").find(c.says), std::string::npos) << c.what << ": " << reply.dump();
    }
    // With no time to wait, -1 means that the run has not ended.
    EXPECT_EQ(test::waitFor(runs.front(), 0.0), -1) << "ended: " << log();
    EXPECT_TRUE(drawing());
    // One of the requests above had "pause" under the wrong key; it must not have been obeyed.
    EXPECT_EQ(status()["paused"], false);
}

// The window of a plain `nimbrel run` is its one output.
TEST_F(ControlDesktop, AWindowRunAnswersToo) {
    if (!test::HAVE_WINDOW) GTEST_SKIP() << "this build has no window (NIMBREL_WINDOW=OFF)";
    ASSERT_GT(start("run.log", "--fps=20"), 0);
    // Until the run listens, the client fails, so this uses ctl() and looks into the JSON only
    // after a status of 0.
    ASSERT_TRUE(test::waitUntil(90.0, [&] {
        const CtlResult r = ctl("status --json");
        const json s = json::parse(r.out, nullptr, false);
        return r.status == 0 && s["outputs"][0]["fps"].get<double>() > 0.0;
    })) << log();
    const json s = status();
    EXPECT_EQ(s["mode"], "window");
    EXPECT_EQ(s["outputs"][0]["name"], "window");
    EXPECT_EQ(ctl("pause").status, 0);
    EXPECT_EQ(status()["outputs"][0]["paused"], true);
    const CtlResult shot = ctl("screenshot window '" + dir.file("window.png") + "'");
    EXPECT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(test::readText(dir.file("window.png")).substr(1, 3), "PNG");
}

// A folder opened to others later lets their programs reach the socket: the peer's uid still
// keeps them out, and the log says so once.
TEST_F(ControlDesktop, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to connect as another user";
    startDrawing();
    if (HasFatalFailure()) return;
    // To reach the socket another user needs search permission on every folder above it, which
    // 0711 gives without letting them list the contents, and write permission on the socket itself
    // to connect.
    for (const std::string& p : {dir.path(), runtime(), runtime() + "/nimbrel"})
        ::chmod(p.c_str(), 0711);
    ::chmod(socketPath().c_str(), 0666);
    // Sends a pause as another user and returns the reply. The change of user happens in a forked
    // child because it cannot be undone; the reply comes back through a pipe.
    auto asNobody = [&] {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return std::string();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            // The groups and the gid go first: after setuid the child no longer has the right to
            // change them. It leaves by _exit, so that it does not run the parent's exit handlers.
            // If this fails nothing is written, and the empty reply fails the check for an object
            // below.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            const std::string reply = rawExchange(socketPath(), "{\"cmd\":\"pause\"}\n");
            [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], reply.data(), reply.size());
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string reply;
        char buffer[1024];
        // read returns 0 only when every write end is closed, so the parent has to close its own
        // copy before this loop. Reading comes before waitpid so that the child cannot get stuck
        // on a full pipe.
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            reply.append(buffer, static_cast<size_t>(n));
        ::close(pipeFds[0]);
        ::waitpid(child, nullptr, 0);
        return reply;
    };
    // Twice, so that the log has the occasion to repeat its notice, which is checked at the end.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const json reply = json::parse(asNobody(), nullptr, false);
        ASSERT_TRUE(reply.is_object()) << attempt;
        EXPECT_EQ(reply["ok"], false);
        EXPECT_NE(reply.value("error", "").find("another user"), std::string::npos) << reply.dump();
    }
    EXPECT_TRUE(drawing()) << "not paused by the other user";
    const std::string text = log();
    const std::string notice = "control: refused a connection from uid 65534";
    ASSERT_NE(text.find(notice), std::string::npos) << text;
    // Searches again from one character past the first find; a second notice would turn up here.
    EXPECT_EQ(text.find(notice, text.find(notice) + 1), std::string::npos) << "said once: " << text;
}

// Without a run, and with words it does not know: the client says what it can.
TEST(ControlClient, NothingRunningNoRuntimeFolderAndUnknownCommands) {
    const char* binary = std::getenv("NIMBREL_BINARY");
    ASSERT_TRUE(binary);
    test::TempDir dir;
    struct Case {
        std::string env;
        std::string words;
        int status;
        std::string says;
    };
    // Status 1 means that the command was fine but there was no run to reach, 2 that the command
    // line itself was wrong. `env -u` takes the variable away even if the test program inherited
    // one.
    const Case cases[] = {
        {"XDG_RUNTIME_DIR='" + dir.path() + "'", "status", 1,
         "no running wallpaper (nothing answers at " + dir.path() + "/nimbrel/control.sock)"},
        {"env -u XDG_RUNTIME_DIR", "pause", 1, "XDG_RUNTIME_DIR is not set"},
        {"XDG_RUNTIME_DIR='" + dir.path() + "'", "explode", 2,
         "nimbrel ctl: unknown command \"explode\" (the ctl commands: status, pause, resume, refresh, "
         "reload, "
         "screenshot"},
        {"XDG_RUNTIME_DIR='" + dir.path() + "'", "", 2,
         "nimbrel ctl: which command? (the ctl commands: status, pause"},
    };
    for (const Case& c : cases) {
        const std::string command =
            c.env + " " + binary + " ctl " + c.words + " 2>'" + dir.file("err") + "' >/dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.words;
        EXPECT_NE(test::readText(dir.file("err")).find(c.says), std::string::npos)
            << c.words << ": " << test::readText(dir.file("err"));
    }
}

TEST(ControlFolder, OnlyAFolderOfTheUsersOwnClosedToOthers) {
    test::TempDir dir;
    const std::string folder = dir.file("nimbrel");
    std::string error;
    // Nothing exists at the path yet, so the folder is created by this call, and its mode is
    // checked next.
    EXPECT_TRUE(nimbrel::frontend::prepareControlFolder(folder + "/control.sock", error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask leaves the permission bits and drops those for the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    };
    const Case cases[] = {
        {"open to others",
         [&] {
             // The mode is set in a second step because the umask may take bits away from a new
             // folder. The link in the next case leads to a real folder, so a check that followed
             // links would not see that it is one.
             std::filesystem::create_directory(folder);
             ::chmod(folder.c_str(), 0755);
         },
         "open to other users"},
        {"a link", [&] { std::filesystem::create_directory_symlink(dir.path(), folder); }, "not a folder"},
        {"a file", [&] { test::writeText(folder, ""); }, "not a folder"},
    };
    for (const Case& c : cases) {
        // Clears away what the case before left. For a link this removes the link itself and not
        // the temporary folder it points to.
        std::filesystem::remove_all(folder);
        c.make();
        // Emptied so that a message from the case before cannot satisfy the search below.
        error.clear();
        EXPECT_FALSE(nimbrel::frontend::prepareControlFolder(folder + "/control.sock", error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

} // namespace
