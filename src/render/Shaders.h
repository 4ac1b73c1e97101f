// GLSL programs from the shader files built into the binary (assets/shaders/). A file may
// pull in another with `#include "name"` (once per program). A program that does not compile
// or link is reported with the driver's log through the renderer's report function, and the
// pass that wanted it draws with the plain program instead. Used by the renderer's passes,
// on the thread whose context is current.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace nimbrel::render {

/// Where shader sources come from: the built-in files, unless a lookup replaces one.
using ShaderSource = std::function<bool(std::string_view name, std::string& text)>;

/// The GLSL dialects a program can be built for: desktop OpenGL 3.3 core, and OpenGL ES 3.0
/// as a browser's WebGL 2 takes it.
enum class ShaderTarget { Desktop, Browser };

/// The lines that open every shader of a target: the version, and for ES the default
/// precisions it requires.
std::string_view shaderPrelude(ShaderTarget target);

/// Sizes and indices that the C++ side and the shaders share, as "#define NAME value" lines
/// made from the C++ constants, so that the shaders never repeat them.
const std::string& sharedDefines();

/// The built-in shader file of that name; false when there is none.
bool builtinShader(std::string_view name, std::string& text);

/// A linked program with its uniform locations looked up by name once.
class Program {
public:
    Program() = default;
    ~Program();
    Program(Program&& o) noexcept;
    Program& operator=(Program&& o) noexcept;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// Builds from a vertex and a fragment file for `target`: its prelude, the shared defines
    /// and `defines` (lines such as "#define X") ahead of both; on failure `log` holds the reason.
    bool build(const ShaderSource& source, std::string_view vertex, std::string_view fragment,
               std::string& log, std::string_view defines = {}, ShaderTarget target = ShaderTarget::Desktop);
    unsigned id() const { return _id; }
    bool valid() const { return _id != 0; }
    /// The location of a uniform (-1 when the program has none of that name). `name` must be
    /// a string literal: locations are cached by its address.
    int uniform(const char* name);
    void use() const;

private:
    static constexpr int CACHE = 48;
    unsigned _id = 0;
    const char* _names[CACHE] = {};
    int _locations[CACHE] = {};
    int _cached = 0;
};

} // namespace nimbrel::render
