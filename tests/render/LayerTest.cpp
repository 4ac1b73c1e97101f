// The renderer stands on the engine layer alone: a file under src/render that includes a
// wallpaper component (or anything else outside render/ and platform/engine/) fails here,
// before the link line in render.cmake would let it through via another library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(RenderLayer, IncludesOnlyTheEngineLayerAndItself) {
    const char* source = std::getenv("NIMBREL_SOURCE_DIR");
    ASSERT_TRUE(source) << "ctest sets NIMBREL_SOURCE_DIR";
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(source) / "src/render")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        ++files;
        std::ifstream in(entry.path());
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (line.rfind("#include \"", 0) != 0) continue;
            const std::string target = line.substr(10, line.find('"', 10) - 10);
            EXPECT_TRUE(target.rfind("render/", 0) == 0 || target.rfind("platform/engine/", 0) == 0)
                << entry.path().filename().string() << ":" << number << " includes " << target;
        }
    }
    EXPECT_GT(files, 10);
}

} // namespace
