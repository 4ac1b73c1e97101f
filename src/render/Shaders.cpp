/*
 * Turns named shader files into linked GL programs. Program::build makes one text per stage: the
 * target's version header, the shared constants, the caller's defines, then the file with its
 * includes expanded. Both texts are compiled and linked, and a failure at any step ends the build
 * with a message in log. A built program then looks up uniform locations through a small cache
 * that lasts until the next successful build. Building, using and destroying a program need a
 * current GL context.
 */
#include "render/Shaders.h"

#include "platform/engine/FrameInputs.h"
#include "render/Atmosphere.h"
#include "render/Gl.h"
#include "render/Terrain.h"
#include "render/WeatherPasses.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace nimbrel::render {

extern const std::pair<std::string_view, const std::string_view*> SHADER_FILES[];
extern const int SHADER_FILE_COUNT;

// A linear search by exact name; text is replaced on a match and left as it was otherwise.
bool builtinShader(std::string_view name, std::string& text) {
    for (int i = 0; i < SHADER_FILE_COUNT; ++i)
        if (SHADER_FILES[i].first == name) {
            text.assign(*SHADER_FILES[i].second);
            return true;
        }
    return false;
}

namespace {

struct Prelude {
    ShaderTarget target;
    std::string_view text;
};
// GLSL wants #version ahead of everything but comments and white space, so these texts must open
// the source. The ES fragment language has no default float precision, hence the precision lines.
constexpr Prelude PRELUDES[] = {
    {ShaderTarget::Desktop, "#version 330 core\n"},
    {ShaderTarget::Browser,
     "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"},
};

void addDefine(std::string& out, std::string_view name, int value) {
    out += "#define ";
    out += name;
    out += ' ';
    out += std::to_string(value);
    out += '\n';
}

} // namespace

std::string_view shaderPrelude(ShaderTarget target) {
    for (const Prelude& p : PRELUDES)
        if (p.target == target) return p.text;
    return PRELUDES[0].text;
}

const std::string& sharedDefines() {
    // Made on the first call and kept, so every stage of every program sees the same constants as
    // the C++ code.
    static const std::string text = [] {
        std::string out;
        addDefine(out, "MAX_LIGHTS", FrameInputs::MAX_LIGHTS);
        addDefine(out, "MAX_BOLTS", WeatherInputs::MAX_BOLTS);
        addDefine(out, "TRANSMITTANCE_WIDTH", Atmosphere::TABLE_SIZES[0][0]);
        addDefine(out, "TRANSMITTANCE_HEIGHT", Atmosphere::TABLE_SIZES[0][1]);
        addDefine(out, "MULTI_SCATTERING_WIDTH", Atmosphere::TABLE_SIZES[1][0]);
        addDefine(out, "MULTI_SCATTERING_HEIGHT", Atmosphere::TABLE_SIZES[1][1]);
        addDefine(out, "PARTICLE_LOOKS", PARTICLE_LOOKS);
        addDefine(out, "CURVE_ENTRIES", CONTRAST_CURVE_ENTRIES);
        addDefine(out, "HORIZON_LOWEST", HORIZON_LOWEST);
        addDefine(out, "HORIZON_RANGE", HORIZON_RANGE);
        for (const ParticleLookRow& row : PARTICLE_LOOK_ROWS)
            addDefine(out, "LOOK_" + std::string(row.define), static_cast<int>(row.look));
        return out;
    }();
    return text;
}

namespace {

// Expands `#include "file"` lines; each file enters a program once.
bool expand(const ShaderSource& source, std::string_view name, std::vector<std::string>& seen,
            std::string& out, std::string& log) {
    // The name is noted before its text is read, so files that include each other end here instead
    // of recursing forever.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) return true;
    seen.emplace_back(name);
    std::string text;
    if (!source(name, text)) {
        log = "no shader file \"" + std::string(name) + "\"";
        return false;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        // Only a directive at the very start of a line counts. The prefix is 10 characters long,
        // so in #include "a.glsl" the name starts at 10, the closing quote is at 16 and substr(10,
        // 6) gives a.glsl. Anything after that quote is dropped.
        if (line.rfind("#include \"", 0) == 0) {
            const size_t close = line.find('"', 10);
            if (close == std::string_view::npos) {
                log = std::string(name) + ": unterminated #include";
                return false;
            }
            if (!expand(source, line.substr(10, close - 10), seen, out, log)) return false;
        } else {
            out.append(line);
            out += '\n';
        }
        pos = end + 1;
    }
    return true;
}

unsigned compile(GLenum stage, const std::string& text, std::string_view name, std::string& log) {
    GLuint s = glCreateShader(stage);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    GLint length = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
    std::string info(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(s, length, nullptr, info.data());
    // GL's length counts the closing null, which is trimmed here with trailing newlines and
    // spaces. If nothing else is left, npos + 1 wraps to 0 and the text becomes empty.
    info.resize(info.find_last_not_of(std::string_view("\0\n ", 3)) + 1);
    log = "shader " + std::string(name) + " did not compile:\n" + info;
    glDeleteShader(s);
    return 0;
}

} // namespace

Program::~Program() {
    if (_id) glDeleteProgram(_id);
}
Program::Program(Program&& o) noexcept {
    *this = std::move(o);
}
Program& Program::operator=(Program&& o) noexcept {
    if (this == &o) return *this;
    if (_id) glDeleteProgram(_id);
    // Taking the id leaves the source with 0, so its destructor deletes nothing.
    _id = std::exchange(o._id, 0u);
    _cached = std::exchange(o._cached, 0);
    std::copy(o._names, o._names + CACHE, _names);
    std::copy(o._locations, o._locations + CACHE, _locations);
    return *this;
}

// The current program is replaced only after the new one has linked, so a failed build leaves it
// usable.
bool Program::build(const ShaderSource& source, std::string_view vertex, std::string_view fragment,
                    std::string& log, std::string_view defines, ShaderTarget target) {
    std::string texts[2];
    const std::string_view names[2] = {vertex, fragment};
    for (int i = 0; i < 2; ++i) {
        // A fresh list for each stage: a file included by both shaders must appear in both texts.
        std::vector<std::string> seen;
        texts[i] = shaderPrelude(target);
        texts[i] += sharedDefines();
        texts[i].append(defines);
        if (!expand(source, names[i], seen, texts[i], log)) return false;
    }
    const unsigned vs = compile(GL_VERTEX_SHADER, texts[0], vertex, log);
    if (!vs) return false;
    const unsigned fs = compile(GL_FRAGMENT_SHADER, texts[1], fragment, log);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here; GL frees them once the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &length);
        std::string info(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(p, length, nullptr, info.data());
        log = "program " + std::string(vertex) + " + " + std::string(fragment) + " did not link:\n" + info;
        glDeleteProgram(p);
        return false;
    }
    if (_id) glDeleteProgram(_id);
    _id = p;
    // Locations belong to one linked program, so the old ones must be forgotten.
    _cached = 0;
    return true;
}

// A missing uniform's -1 is cached too, and glUniform calls ignore that location. Once the cache
// is full, further names are asked of GL on every call.
int Program::uniform(const char* name) {
    for (int i = 0; i < _cached; ++i)
        if (_names[i] == name) return _locations[i];
    const int loc = _id ? glGetUniformLocation(_id, name) : -1;
    if (_cached < CACHE) {
        _names[_cached] = name;
        _locations[_cached] = loc;
        ++_cached;
    }
    return loc;
}

void Program::use() const {
    glUseProgram(_id);
}

} // namespace nimbrel::render
