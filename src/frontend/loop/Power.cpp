/*
 * Sorts supplies by their type file: an online Mains or USB entry settles the answer at once,
 * while a discharging battery is only remembered until the walk ends.
 */
#include "frontend/loop/Power.h"

#include <filesystem>
#include <fstream>

namespace nimbrel::frontend {

namespace {
std::string firstLine(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}
} // namespace

bool onBattery(const std::string& supplyFolder) {
    std::error_code ec;
    bool discharging = false;
    // A folder that cannot be opened sets ec and yields no entries, so the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(supplyFolder, ec)) {
        const std::string type = firstLine(entry.path() / "type");
        if (type == "Mains" || type == "USB") {
            if (firstLine(entry.path() / "online") == "1") return false;
        } else if (type == "Battery") {
            if (firstLine(entry.path() / "status") == "Discharging") discharging = true;
        }
    }
    return discharging;
}

} // namespace nimbrel::frontend
