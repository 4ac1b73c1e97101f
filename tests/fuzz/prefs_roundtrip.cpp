// The preference writer and reader through real files, in a folder of their own under the
// temporary directory: a store built from the input is saved (as `nimbrel prefs` saves it,
// under the lock, after finishing an interrupted write) and must read back the same, or be
// refused with the file left as it was. The input also leaves interrupted writes behind
// (a .bak, a torn NAME.xml) for the next save to repair.
#include "platform/host/PreferenceFile.h"
#include "platform/host/PreferenceXml.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace nimbrel;

namespace {

/// A folder made once per process and removed, with what it holds, at its end.
class Folder {
public:
    Folder() : _path((std::filesystem::temp_directory_path() / "nimbrel-fuzz-XXXXXX").string()) {
        if (!::mkdtemp(_path.data())) std::abort();
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

const std::string& folder() {
    static const Folder f;
    return f.path();
}

std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

PreferenceValue valueFrom(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
        return in.ConsumeBool();
    case 1:
        return in.ConsumeIntegral<int32_t>();
    case 2:
        return in.ConsumeIntegral<int64_t>();
    case 3: {
        const uint32_t bits = in.ConsumeIntegral<uint32_t>(); // every float, NaNs included
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    case 4:
        return in.ConsumeRandomLengthString(256);
    default: {
        StringSet set;
        for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
            set.push_back(in.ConsumeRandomLengthString(32));
        // A set, as the reader gives it back: each string once, in order.
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        return set;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string path = folder() + "/p.xml";
    std::filesystem::remove(path);
    std::filesystem::remove(backupPathOf(path));
    std::string error;
    PreferenceMap held; // what the files hold, as far as the reader is concerned
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: { // an interrupted write: the valid copy moved aside, NAME.xml torn
            if (!std::filesystem::exists(path) || std::filesystem::exists(backupPathOf(path))) break;
            std::filesystem::rename(path, backupPathOf(path));
            writeText(path, in.ConsumeRandomLengthString(64));
            break;
        }
        default: { // a save of the store with a few entries changed
            PreferenceWriteLock lock(path);
            if (!lock.locked()) fault("cannot lock", folder());
            if (!restorePreferenceBackup(path, error)) fault("cannot restore", error);
            PreferenceMap map = held;
            for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
                std::string key = in.ConsumeRandomLengthString(24);
                if (in.ConsumeBool())
                    map.erase(key);
                else
                    map.insert_or_assign(std::move(key), valueFrom(in));
            }
            const std::string before = textOf(path);
            if (savePreferenceFile(path, map, error)) {
                held = std::move(map);
            } else if (textOf(path) != before || std::filesystem::exists(backupPathOf(path))) {
                fault("a refused save changed the file", error);
            }
            break;
        }
        }
        PreferenceMap read;
        const PreferenceLoad load = loadPreferenceFile(path, read, error);
        if (load == PreferenceLoad::Failed) fault("the saved store does not read back", error);
        if (writePreferenceXml(read) != writePreferenceXml(held))
            fault("the store read back is not the one saved",
                  writePreferenceXml(read) + "\ninstead of\n" + writePreferenceXml(held));
    }
    return 0;
}
