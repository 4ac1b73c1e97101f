#include "app/Commands.h"

#include <fstream>
#include <iterator>

namespace nimbrel::app {

bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return !f.bad();
}

std::vector<CommandSetup> commands() {
#ifdef NIMBREL_HAVE_RENDER
    return {addRun, addRender, addSim, addSky, addPrefs, addWeather};
#else
    return {addSim, addSky, addPrefs, addWeather};
#endif
}

} // namespace nimbrel::app
