#include "support/RunBinary.h"

#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nimbrel::test {

namespace {

std::string binary() {
    const char* b = std::getenv("NIMBREL_BINARY");
    return b ? b : "nimbrel";
}

int statusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

} // namespace

BinaryRun runBinary(const std::string& args, const std::string& dir, const std::string& env) {
    const std::string errFile = dir + "/.stderr";
    const std::string cmd =
        "cd '" + dir + "' && " + env + " '" + binary() + "' " + args + " </dev/null 2>'" + errFile + "'";
    BinaryRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    r.status = statusOf(pclose(p));
    r.err = readText(errFile);
    std::remove(errFile.c_str());
    return r;
}

BinaryRun runBinaryOnTerminal(const std::string& args, const std::string& dir) {
    BinaryRun r;
    int master = -1;
    const std::string cmd = "cd '" + dir + "' && exec '" + binary() + "' " + args;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return r;
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0) // EIO once the child has gone
        r.out.append(buf, static_cast<size_t>(n));
    ::close(master);
    int raw = 0;
    waitpid(pid, &raw, 0);
    r.status = statusOf(raw);
    return r;
}

bool haveProgram(const std::string& name) {
    return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

} // namespace nimbrel::test
