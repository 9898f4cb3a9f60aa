// A data folder on a small tmpfs that fills up or turns read-only under the game: the files
// as they were stay whole, the log gets one line, the player is told, and what was played
// meanwhile reaches the files once writing works again. Needs the right to mount (root).
#include "TempDir.h"
#include "platform/DebugLog.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "state/SaveFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/mount.h>

using namespace clutch;
using namespace clutch::keys;

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct SmallFolder {
    TempDir dir{"clutch-tmpfs"};
    bool mounted = false;
    SmallFolder() { mounted = ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=64k") == 0; }
    ~SmallFolder() {
        if (mounted) ::umount(dir.path.c_str());
    }
    // Fills the folder to its last byte.
    void fill() {
        std::ofstream out(dir.path / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
        // what a block could not take, byte by byte
        out.clear();
        while (out.put('x') && out.flush()) {
        }
    }
};

} // namespace

TEST(DiskFull, AFullOrReadOnlyFolderLosesNothingPlayedOnceWritingWorksAgain) {
    const struct {
        const char* what;
        const char* reason;
        std::function<void(SmallFolder&)> spoil, mend;
    } cases[] = {
        {"a full disk", "No space left on device", [](SmallFolder& f) { f.fill(); },
         [](SmallFolder& f) { std::filesystem::remove(f.dir.path / "filler"); }},
        {"a folder made read-only", "Read-only file system",
         [](SmallFolder& f) {
             ASSERT_EQ(::mount(nullptr, f.dir.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
         },
         [](SmallFolder& f) {
             ASSERT_EQ(::mount(nullptr, f.dir.path.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallFolder folder;
        if (!folder.mounted) GTEST_SKIP() << "no right to mount a tmpfs here";
        const auto& dir = folder.dir.path;
        std::ofstream(dir / kPersistent) << "[player]\nusername=\"Rex\"\npid=\"ID_7\"\n";
        std::ofstream(dir / kTemporary) << "[player]\ngold=1\n";
        FolderDisk disk(dir);
        DebugLog log;
        SaveStore store(disk, &log);
        followCommitRecord(store, &log);
        const std::string before = slurp(dir / kTemporary);
        c.spoil(folder);

        constexpr int kSteps = 10 * SaveStore::kRetryFlushes;
        for (int i = 0; i < kSteps; ++i) {
            store.file(kTemporary).setNumber("player", "gold", i);
            store.file(kPersistent).setNumber("player", "gems", i); // both: through the commit record
            store.flush();
        }
        EXPECT_EQ(log.lines().size(), 1u) << log.lines().back();
        EXPECT_NE(log.lines().front().find(c.reason), std::string::npos) << log.lines().front();
        EXPECT_EQ(store.notice(), std::string("Can't save: ") + c.reason);
        EXPECT_EQ(slurp(dir / kTemporary), before); // the file as it was, whole
        EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kTemporary) + ".tmp")));

        c.mend(folder);
        for (int i = 0; i < SaveStore::kRetryFlushes && store.failing(); ++i) store.flush();
        EXPECT_FALSE(store.failing());
        EXPECT_EQ(store.notice(), "Your game is saved again");
        SaveStore again(disk, nullptr);
        EXPECT_EQ(again.file(kTemporary).number("player", "gold", -1), kSteps - 1);
        EXPECT_EQ(again.file(kPersistent).number("player", "gems", -1), kSteps - 1);
        EXPECT_EQ(again.file(kPersistent).text("player", "pid"), "ID_7");
        std::string error;
        const auto record = readCommitRecord(slurp(dir / kCommitRecord), error);
        ASSERT_TRUE(record) << error; // kept, and holding what the files hold
        EXPECT_EQ(record->files, (SaveContents{slurp(dir / kPersistent), slurp(dir / kTemporary)}));
        EXPECT_EQ(log.lines().size(), 2u);
    }
}
