// The save commands of the command line: export, import and restore of a backup.
#include "app/Drivers.h"
#include "app/Paths.h"
#include "app/Session.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/FolderLock.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "stats/StatRules.h"

#include <cstdio>
#include <fstream>

namespace clutch {

bool isSaveCommand(const Options& o) {
    return !o.exportSave.empty() || !o.importSave.empty() || o.restoreBackup;
}

int runSaveCommand(const Options& o) {
    const std::filesystem::path dir = o.dataDir.empty() ? defaultDataDir() : std::filesystem::path(o.dataDir);
    // Not while a game plays on the folder: it would write its own run over the result.
    const auto lock = FolderLock::take(dir);
    if (!lock) {
        std::fprintf(stderr, "clutch: %s\n", lock.message().c_str());
        return 1;
    }
    FolderDisk disk(dir);
    DebugLog log(dir / "debug.log");
    SaveStore store(disk, &log);
    const double now = SystemClock().now();
    followCommitRecord(store, &log); // the files as the game last wrote them
    auto fail = [](const std::string& line) {
        std::fprintf(stderr, "clutch: %s\n", line.c_str());
        return 2;
    };
    if (!o.exportSave.empty()) {
        const std::string text = exportSave(store);
        std::ofstream out(o.exportSave, std::ios::binary | std::ios::trunc);
        out << text << '\n';
        out.close();
        if (!out) return fail("cannot write " + o.exportSave);
        return 0;
    }
    if (!o.importSave.empty()) {
        std::ifstream in(o.importSave, std::ios::binary);
        if (!in) return fail("cannot read " + o.importSave);
        // No more than one byte past the longest text: a larger file is refused unread.
        std::string text(kMaxSaveTextBytes + 1, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad()) return fail("cannot read " + o.importSave);
        text.resize(static_cast<std::size_t>(in.gcount()));
        const TransferResult r = importSave(store, text, upgradeLevelBounds(kGameStatRules), now, &log);
        return r ? 0 : fail(r.error);
    }
    const TransferResult r =
        restoreBackup(store, *o.restoreBackup, now, &log, upgradeLevelBounds(kGameStatRules));
    return r ? 0 : fail(r.error);
}

} // namespace clutch
