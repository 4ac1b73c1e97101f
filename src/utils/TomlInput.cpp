#include "utils/TomlInput.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nimbrel {

namespace {

std::string tooLarge(std::string_view source) {
    return std::string(source) + " is larger than " + std::to_string(TOML_FILE_LIMIT) + " bytes";
}

/// Walks the text as toml++ will, far enough to know how deep each key and value lies: table
/// headers set the depth of the lines below them, a dotted key adds a table for each part
/// before its last, an array or inline table one level more. Text the parser refuses may be walked loosely:
/// the parser stops at it before it nests any deeper.
class NestingScan {
public:
    explicit NestingScan(std::string_view text) : _t(text) {}

    /// The line of the first place nested too deep, or 0.
    int run() {
        while (_i < _t.size()) {
            const char c = _t[_i];
            if (c == '\n') {
                ++_line;
                ++_i;
                if (_open.empty()) _expectKey = true;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++_i;
            } else if (c == '#') {
                while (_i < _t.size() && _t[_i] != '\n')
                    ++_i;
            } else if (_expectKey) {
                if (!key()) return _line;
            } else if (!value(c)) {
                return _line;
            }
        }
        return 0;
    }

private:
    struct Open {
        char close;
        int levels; ///< what it added to the depth
    };

    bool key() {
        _expectKey = false;
        if (_open.empty() && _t[_i] == '[') {
            // [table] or [[array.of.tables]]: the lines below sit at the header's depth.
            ++_i;
            if (_i < _t.size() && _t[_i] == '[') ++_i;
            _depth = keyParts();
            return _depth <= TOML_NESTING_LIMIT;
        }
        if (!_open.empty() && _t[_i] == '}') return value('}'); // an empty inline table
        _pendingKey = keyParts() - 1;
        if (_i < _t.size() && _t[_i] == '=') ++_i;
        return _depth + _pendingKey <= TOML_NESTING_LIMIT;
    }

    /// Reads a key (bare and quoted parts, dots between them) up to what follows it.
    int keyParts() {
        int parts = 1;
        while (_i < _t.size()) {
            const char c = _t[_i];
            if (c == '"' || c == '\'') {
                lineString(c);
            } else if (c == '.') {
                ++parts;
                ++_i;
            } else if (c == '=' || c == ']' || c == '}' || c == ',' || c == '#' || c == '\n') {
                break;
            } else {
                ++_i;
            }
        }
        return parts;
    }

    bool value(char c) {
        const int key = _pendingKey;
        _pendingKey = 0;
        switch (c) {
        case '"':
        case '\'':
            if (_t.substr(_i, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''"))
                multiLineString(c);
            else
                lineString(c);
            return true;
        case '[':
        case '{':
            // A value of `a.b = [` sits below each part of its key.
            _open.push_back({c == '[' ? ']' : '}', key + 1});
            _depth += key + 1;
            ++_i;
            _expectKey = c == '{';
            return _depth <= TOML_NESTING_LIMIT;
        case ']':
        case '}':
            if (!_open.empty() && _open.back().close == c) {
                _depth -= _open.back().levels;
                _open.pop_back();
            }
            ++_i;
            return true;
        case ',':
            ++_i;
            _expectKey = !_open.empty() && _open.back().close == '}';
            return true;
        default:
            ++_i;
            return true;
        }
    }

    /// "..." (with escapes) or '...', ending at the line's end at the latest.
    void lineString(char quote) {
        ++_i;
        while (_i < _t.size() && _t[_i] != '\n') {
            const char c = _t[_i++];
            if (c == quote) return;
            if (c == '\\' && quote == '"' && _i < _t.size() && _t[_i] != '\n') ++_i;
        }
    }

    /// """...""" (with escapes) or '''...''', whose closing run may hold two more quotes.
    void multiLineString(char quote) {
        _i += 3;
        while (_i < _t.size()) {
            const char c = _t[_i];
            if (c == quote && _t.substr(_i, 3) == std::string_view(quote == '"' ? "\"\"\"" : "'''")) {
                _i += 3;
                for (int extra = 0; extra < 2 && _i < _t.size() && _t[_i] == quote; ++extra)
                    ++_i;
                return;
            }
            if (c == '\n') ++_line;
            if (c == '\\' && quote == '"' && _i + 1 < _t.size()) {
                if (_t[_i + 1] == '\n') ++_line;
                ++_i;
            }
            ++_i;
        }
    }

    std::string_view _t;
    size_t _i = 0;
    int _line = 1;
    bool _expectKey = true;
    int _depth = 0;      ///< the parts of the table header in force and what the open values add
    int _pendingKey = 0; ///< tables that the dotted key whose value comes next makes
    std::vector<Open> _open;
};

} // namespace

std::string readTomlFile(const std::string& path, std::string& out) {
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return path + ": " + std::strerror(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return path + " is not a regular file (" +
               (S_ISDIR(st.st_mode)    ? "a folder"
                : S_ISFIFO(st.st_mode) ? "a FIFO"
                : S_ISSOCK(st.st_mode) ? "a socket"
                                       : "a device") +
               ")";
    if (static_cast<uint64_t>(st.st_size) > TOML_FILE_LIMIT) return tooLarge(path);
    // A file that grows while it is read is read no further than one byte past the limit.
    out.assign(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (out.size() > TOML_FILE_LIMIT) return tooLarge(path);
            out.resize(std::min(out.size() * 2, TOML_FILE_LIMIT + 1));
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return path + ": " + std::strerror(errno);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return "";
}

std::string tomlInputFault(std::string_view text, std::string_view sourceName) {
    if (text.size() > TOML_FILE_LIMIT) return tooLarge(sourceName);
    if (const int line = NestingScan(text).run())
        return std::string(sourceName) + ":" + std::to_string(line) + ": nested deeper than " +
               std::to_string(TOML_NESTING_LIMIT) +
               " levels (table headers, dotted keys, arrays and inline tables together)";
    return "";
}

} // namespace nimbrel
