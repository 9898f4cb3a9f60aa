// Fuzz target of the save file reader, the list reader and the save text reader. Whatever the
// bytes, nothing crashes, and what the game keeps of them is a file it can read back clean:
// written out and read again it is the same file, with nothing to mend.
#include "platform/DebugLog.h"
#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "state/SaveText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace clutch;

#include <cstdio>

#define check(ok)                                                                                            \
    do {                                                                                                     \
        if (!(ok)) {                                                                                         \
            std::fprintf(stderr, "failed: %s\n", #ok);                                                       \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);

    // The file reader.
    MemoryDisk disk;
    disk.files["f.ini"] = in;
    DebugLog log;
    SaveStore store(disk, &log);
    IniFile& f = store.file("f.ini");
    const std::string out = f.serialize();
    std::string section;
    for (size_t pos = 0; pos < out.size();) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t eq = line.find('=');
        check(eq != std::string::npos);
        const std::string key = line.substr(0, eq);
        check(f.has(section, key));
        (void)f.text(section, key);
        (void)f.number(section, key, 0);
        (void)f.list(section, key);
        (void)f.table(section, key);
    }
    MemoryDisk again;
    again.files["f.ini"] = out;
    SaveStore reread(again, nullptr);
    const auto found = reread.found("f.ini");
    // Nothing kept writes an empty file, which reads as damage (the game never writes one).
    check(found == SaveStore::Found::Clean || (out.empty() && found == SaveStore::Found::SetAside));
    check(reread.file("f.ini").serialize() == out);

    // The list reader.
    std::size_t bad = 0;
    if (auto list = decodeList(in, &bad)) check(decodeList(encodeList(*list)) == list);
    if (auto table = decodeTable(in, &bad)) check(decodeTable(encodeTable(*table)) == table);
    const std::string mended = mendList(in);
    if (!mended.empty()) check(wellFormedList(mended));

    // The save text reader.
    std::string error;
    if (auto c = readSaveText(in, error)) check(readSaveText(makeSaveText(*c), error) == c);
    return 0;
}
