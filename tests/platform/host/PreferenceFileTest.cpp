#include "platform/host/PreferenceFile.h"
#include "platform/host/PreferenceXml.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace nimbrel;
using nimbrel::test::fileExists;
using nimbrel::test::readText;
using nimbrel::test::TempDir;
using nimbrel::test::writeText;

namespace {
const PreferenceMap OLD{{"weather_condition_visuals_int", PreferenceValue(int32_t{800})}};
const PreferenceMap NEW{{"weather_condition_visuals_int", PreferenceValue(int32_t{48})},
                        {"general_frames_per_second", PreferenceValue(std::string("30"))}};

PreferenceLoad load(const std::string& path, PreferenceMap& m) {
    std::string error;
    return loadPreferenceFile(path, m, error);
}
} // namespace

TEST(PreferenceFile, AMissingFileIsAnEmptyStore) {
    TempDir dir;
    PreferenceMap m = OLD;
    EXPECT_EQ(load(dir.file("p.xml"), m), PreferenceLoad::Missing);
    EXPECT_TRUE(m.empty());
}

TEST(PreferenceFile, TheBackupIsTheValidCopyWhileItExists) {
    // A writer that stopped half-way: the old contents in .bak, a torn new file beside it.
    TempDir dir;
    const std::string path = dir.file("p.xml");
    writeText(backupPathOf(path), writePreferenceXml(OLD));
    writeText(path, writePreferenceXml(NEW).substr(0, 60));
    PreferenceMap m;
    ASSERT_EQ(load(path, m), PreferenceLoad::Loaded);
    EXPECT_EQ(m, OLD);
    // Reading never repairs: both files are as they were.
    EXPECT_TRUE(fileExists(backupPathOf(path)));
    // A writer repairs first, then writes; it leaves no .bak behind.
    std::string error;
    ASSERT_TRUE(restorePreferenceBackup(path, error)) << error;
    EXPECT_FALSE(fileExists(backupPathOf(path)));
    EXPECT_EQ(readText(path), writePreferenceXml(OLD));
    ASSERT_TRUE(savePreferenceFile(path, NEW, error)) << error;
    EXPECT_FALSE(fileExists(backupPathOf(path)));
    ASSERT_EQ(load(path, m), PreferenceLoad::Loaded);
    EXPECT_EQ(m, NEW);
}

TEST(PreferenceFile, ASaveThatFailsPutsTheValidCopyBack) {
    TempDir dir;
    const std::string path = dir.file("p.xml");
    std::string error;
    ASSERT_TRUE(savePreferenceFile(path, OLD, error)) << error;
    // A full disk, as near as a test gets: files may not grow past 16 bytes for a moment.
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 16;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool saved_ok = savePreferenceFile(path, NEW, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved_ok);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // The torn file is gone and the old one is NAME.xml again, for a peer that knows no .bak.
    EXPECT_EQ(readText(path), writePreferenceXml(OLD));
    EXPECT_FALSE(fileExists(backupPathOf(path)));
    PreferenceMap m;
    ASSERT_EQ(load(path, m), PreferenceLoad::Loaded);
    EXPECT_EQ(m, OLD);
}

TEST(PreferenceFile, AStoreThatIsALinkStaysOneAndTheLinkedFileChanges) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("dotfiles").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("shared_prefs").c_str(), 0700), 0);
    const std::string target = dir.file("dotfiles/p.xml");
    writeText(target, writePreferenceXml(OLD));
    // A relative link, and a link to that link.
    const std::string link = dir.file("shared_prefs/p.xml");
    const std::string second = dir.file("p.xml");
    ASSERT_EQ(::symlink("../dotfiles/p.xml", link.c_str()), 0);
    ASSERT_EQ(::symlink(link.c_str(), second.c_str()), 0);
    for (const std::string& path : {link, second}) {
        std::string error;
        {
            // The lock is on the linked file's folder, where the writes happen.
            const PreferenceWriteLock lock(path);
            ASSERT_TRUE(lock.locked()) << lock.error();
            const int folder = ::open(dir.file("dotfiles").c_str(), O_RDONLY | O_DIRECTORY);
            EXPECT_NE(::flock(folder, LOCK_EX | LOCK_NB), 0);
            ::close(folder);
            ASSERT_TRUE(savePreferenceFile(path, NEW, error)) << error;
        }
        struct stat st;
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(readText(target), writePreferenceXml(NEW));
        EXPECT_FALSE(fileExists(backupPathOf(target)));
        EXPECT_FALSE(fileExists(backupPathOf(path)));
        // An interrupted write at the linked file: its .bak is the valid copy, seen through the link.
        ASSERT_EQ(::rename(target.c_str(), backupPathOf(target).c_str()), 0);
        PreferenceMap m;
        ASSERT_EQ(load(path, m), PreferenceLoad::Loaded);
        EXPECT_EQ(m, NEW);
        ASSERT_TRUE(restorePreferenceBackup(path, error)) << error;
        EXPECT_EQ(readText(target), writePreferenceXml(NEW));
        writeText(target, writePreferenceXml(OLD));
    }
}

TEST(PreferenceFile, ALinkToNothingIsReportedAsSuch) {
    TempDir dir;
    const std::string path = dir.file("p.xml");
    ASSERT_EQ(::symlink(dir.file("gone.xml").c_str(), path.c_str()), 0);
    const std::string says =
        path + " is a symbolic link to " + dir.file("gone.xml") + ", which does not exist";
    PreferenceMap m;
    std::string error;
    EXPECT_EQ(loadPreferenceFile(path, m, error), PreferenceLoad::Failed);
    EXPECT_EQ(error, says);
    EXPECT_FALSE(savePreferenceFile(path, NEW, error));
    EXPECT_EQ(error, says);
    EXPECT_FALSE(fileExists(dir.file("gone.xml")));
    // A link that leads back to itself.
    const std::string loop = dir.file("loop.xml");
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_EQ(loadPreferenceFile(loop, m, error), PreferenceLoad::Failed);
    EXPECT_EQ(error, loop + ": too many levels of symbolic links");
}

TEST(PreferenceFile, RefusesOversizedFilesAndNonFiles) {
    TempDir dir;
    const std::string path = dir.file("p.xml");
    std::string big = "<map><string name=\"a\">";
    big += std::string(PREFERENCE_FILE_LIMIT, 'x');
    big += "</string></map>";
    writeText(path, big);
    PreferenceMap m;
    std::string error;
    EXPECT_EQ(loadPreferenceFile(path, m, error), PreferenceLoad::Failed);
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;

    ::mkdir(path.c_str(), 0700); // fails: the name is taken; use a folder of its own
    const std::string folder = dir.file("q.xml");
    ::mkdir(folder.c_str(), 0700);
    EXPECT_EQ(loadPreferenceFile(folder, m, error), PreferenceLoad::Failed);
}

TEST(PreferenceFile, DamagedFilesNameTheFile) {
    TempDir dir;
    const std::string path = dir.file("p.xml");
    writeText(path, "<map><int name=\"a\" value=\"1\" /");
    PreferenceMap m;
    std::string error;
    EXPECT_EQ(loadPreferenceFile(path, m, error), PreferenceLoad::Failed);
    EXPECT_EQ(error.rfind(path + ": line 1:", 0), 0u) << error;
}

TEST(PreferenceFile, AReaderDuringWritesSeesTheOldOrTheNewContentsNeverNone) {
    // Two writers take turns (as `nimbrel prefs` does) while a reader loops: every read must
    // give one of the two maps. A reader that looked for the .bak, then for NAME.xml, found
    // neither when a writer moved NAME.xml aside in between, and could read a NAME.xml still
    // being written.
    TempDir dir;
    const std::string path = dir.file("p.xml");
    std::string error;
    ASSERT_TRUE(savePreferenceFile(path, OLD, error)) << error;
    constexpr int WRITES = 300;
    std::atomic<int> writersLeft{2};
    auto writer = [&](const PreferenceMap& map) {
        std::string e;
        for (int i = 0; i < WRITES; ++i) {
            PreferenceWriteLock lock(path);
            restorePreferenceBackup(path, e);
            savePreferenceFile(path, map, e);
        }
        --writersLeft;
    };
    std::thread a(writer, OLD), b(writer, NEW);
    int reads = 0, missing = 0, failed = 0, other = 0;
    while (writersLeft > 0) {
        PreferenceMap m;
        std::string e;
        switch (loadPreferenceFile(path, m, e)) {
        case PreferenceLoad::Missing:
            ++missing;
            break;
        case PreferenceLoad::Failed:
            ++failed;
            break;
        case PreferenceLoad::Loaded:
            if (m != OLD && m != NEW) ++other;
            break;
        }
        ++reads;
    }
    a.join();
    b.join();
    EXPECT_GT(reads, WRITES);
    EXPECT_EQ(missing, 0) << "of " << reads << " reads";
    EXPECT_EQ(failed, 0) << "of " << reads << " reads";
    EXPECT_EQ(other, 0) << "of " << reads << " reads";
}

TEST(PreferenceFile, ContentsTheReaderWouldRefuseAreNeverWritten) {
    TempDir dir;
    const std::string path = dir.file("p.xml");
    std::string error;
    ASSERT_TRUE(savePreferenceFile(path, OLD, error)) << error;
    const std::string before = readText(path);
    const PreferenceMap refused[] = {
        {{"big", PreferenceValue(std::string(PREFERENCE_FILE_LIMIT, 'x'))}},
        {{"note", PreferenceValue(std::string("caf\xe9"))}},
        {{"caf\xe9", PreferenceValue(true)}},
        {{"set", PreferenceValue(StringSet{"ok", "\xff"})}},
    };
    for (const PreferenceMap& map : refused) {
        EXPECT_FALSE(savePreferenceFile(path, map, error)) << map.begin()->first;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(readText(path), before);
        EXPECT_FALSE(fileExists(backupPathOf(path)));
    }
    // The store on disk is still the one written before.
    PreferenceMap m;
    EXPECT_EQ(load(path, m), PreferenceLoad::Loaded);
    EXPECT_EQ(m, OLD);
}
