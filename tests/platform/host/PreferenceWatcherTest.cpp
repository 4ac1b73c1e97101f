#include "platform/host/PreferenceWatcher.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace nimbrel;
using nimbrel::test::TempDir;

namespace {

const PreferenceMap FIRST{{"weather_condition_visuals_int", PreferenceValue(int32_t{800})}};
const PreferenceMap SECOND{{"weather_condition_visuals_int", PreferenceValue(int32_t{48})}};

/// What the watcher hands over, kept for the test's thread.
class Heard {
public:
    PreferenceWatcher::Callback callback() {
        return [this](PreferenceLoad load, PreferenceMap&& map, const std::string&) {
            std::lock_guard lock(_mutex);
            _last = load;
            _map = std::move(map);
            ++_count;
        };
    }
    /// Waits (bounded) until the last load is `load` with `map`.
    bool waitFor(PreferenceLoad load, const PreferenceMap& map = {}) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(_mutex);
                if (_count > 0 && _last == load && _map == map) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::mutex _mutex;
    PreferenceLoad _last = PreferenceLoad::Failed;
    PreferenceMap _map;
    int _count = 0;
};

void save(const std::string& path, const PreferenceMap& map) {
    std::string error;
    std::filesystem::create_directories(folderOf(path));
    ASSERT_TRUE(savePreferenceFile(path, map, error)) << error;
}

/// Lets the watcher's thread see a folder change before the next step.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * PreferenceWatcher::SETTLE_MILLISECONDS));
}

/// A watcher of DIR/`relative` in a fresh folder, and what it heard.
struct Watched {
    TempDir dir;
    std::string path;
    Heard heard;
    PreferenceWatcher watcher;
    explicit Watched(const std::string& relative) : path(dir.file(relative)) {}
    ::testing::AssertionResult start() {
        std::string error;
        if (watcher.start(path, heard.callback(), error)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << error;
    }
};

} // namespace

TEST(PreferenceWatcher, FollowsTheFileAgainAfterItsFolderIsRemovedAndMadeAgain) {
    Watched w("shared_prefs/p.xml");
    auto& [dir, path, heard, watcher] = w;
    const std::string folder = folderOf(path);
    save(path, FIRST);
    ASSERT_TRUE(w.start());
    save(path, SECOND);
    ASSERT_TRUE(heard.waitFor(PreferenceLoad::Loaded, SECOND));
    // Twice over: each new folder is watched in its turn.
    for (int round = 0; round < 2; ++round) {
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(heard.waitFor(PreferenceLoad::Missing)) << round;
        settle();
        save(path, FIRST);
        ASSERT_TRUE(heard.waitFor(PreferenceLoad::Loaded, FIRST)) << round;
        save(path, SECOND);
        ASSERT_TRUE(heard.waitFor(PreferenceLoad::Loaded, SECOND)) << round;
    }
}

TEST(PreferenceWatcher, WaitsForFoldersThatDoNotExistYet) {
    // A new user runs the wallpaper before anything made its folder: the watcher waits on the
    // nearest folder that exists and climbs down as the others appear, one by one or at once.
    Watched w("config/nimbrel/shared_prefs/p.xml");
    auto& [dir, path, heard, watcher] = w;
    ASSERT_TRUE(w.start());
    std::filesystem::create_directory(dir.file("config"));
    settle();
    std::filesystem::create_directory(dir.file("config/nimbrel"));
    settle();
    save(path, FIRST); // makes shared_prefs and the file straight after
    ASSERT_TRUE(heard.waitFor(PreferenceLoad::Loaded, FIRST));
    save(path, SECOND);
    ASSERT_TRUE(heard.waitFor(PreferenceLoad::Loaded, SECOND));
    // All at once from the top, after the whole tree went.
    std::filesystem::remove_all(dir.file("config"));
    settle();
    save(path, FIRST);
    ASSERT_TRUE(heard.waitFor(PreferenceLoad::Loaded, FIRST));
}

TEST(PreferenceWatcher, PollsTheFileWhenInotifyCannotStart) {
    for (const int errnum : {ENOSPC, EMFILE}) {
        Watched w("shared_prefs/p.xml");
        auto& [dir, path, heard, watcher] = w;
        PreferenceWatcher::failInotifyForTesting(errnum);
        const ::testing::AssertionResult started = w.start();
        PreferenceWatcher::failInotifyForTesting(0);
        ASSERT_TRUE(started);
        EXPECT_EQ(watcher.mode(), PreferenceWatcher::Mode::Polling);
        EXPECT_NE(watcher.fallbackReason().find(std::strerror(errnum)), std::string::npos)
            << watcher.fallbackReason();
        save(path, FIRST);
        ASSERT_TRUE(heard.waitFor(PreferenceLoad::Loaded, FIRST)) << errnum;
        save(path, SECOND); // same size, same second: the file's identity tells them apart
        ASSERT_TRUE(heard.waitFor(PreferenceLoad::Loaded, SECOND)) << errnum;
        std::filesystem::remove(path);
        ASSERT_TRUE(heard.waitFor(PreferenceLoad::Missing)) << errnum;
    }
}

TEST(PreferenceWatcher, PollsFromThenOnWhenInotifyRefusesAWatchOnTheWay) {
    Watched w("shared_prefs/p.xml");
    auto& [dir, path, heard, watcher] = w;
    save(path, FIRST);
    ASSERT_TRUE(w.start());
    EXPECT_EQ(watcher.mode(), PreferenceWatcher::Mode::Inotify);
    PreferenceWatcher::failInotifyForTesting(ENOSPC);
    std::filesystem::remove_all(folderOf(path)); // the watch must move up, and may not
    ASSERT_TRUE(heard.waitFor(PreferenceLoad::Missing));
    PreferenceWatcher::failInotifyForTesting(0);
    EXPECT_EQ(watcher.mode(), PreferenceWatcher::Mode::Polling);
    save(path, SECOND);
    ASSERT_TRUE(heard.waitFor(PreferenceLoad::Loaded, SECOND));
}

TEST(PreferenceWatcher, HearsWritesThroughALinkInTheLinkedFilesFolder) {
    Watched w("shared_prefs/p.xml");
    auto& [dir, path, heard, watcher] = w;
    const std::string target = dir.file("dotfiles/p.xml");
    save(target, FIRST);
    std::filesystem::create_directories(folderOf(path));
    std::filesystem::create_symlink("../dotfiles/p.xml", path);
    ASSERT_TRUE(w.start());
    save(path, SECOND); // replaces dotfiles/p.xml; the link's own folder sees nothing
    ASSERT_TRUE(heard.waitFor(PreferenceLoad::Loaded, SECOND));
}
