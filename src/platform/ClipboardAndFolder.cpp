/*
 * Keeps one copied text in memory and writes text files through the folder's disk. Pasting before
 * the first copy gives nothing. Writing returns the path in the form to be shown, or an empty
 * string when the disk's replace fails.
 */
#include "platform/ClipboardAndFolder.h"
#include "platform/Services.h"

#include <cstdlib>

namespace clutch {

OwnClipboardAndFolder::OwnClipboardAndFolder(std::filesystem::path dir) : disk_(std::move(dir)) {}

bool OwnClipboardAndFolder::copy(const std::string& text) {
    own_ = text;
    return true;
}

std::optional<std::string> OwnClipboardAndFolder::paste() {
    return own_;
}

std::string OwnClipboardAndFolder::writeFile(const std::string& name, const std::string& text,
                                             std::string& why) {
    if (!disk_.replace(name, text + "\n", true, why)) return {};
    // Under the home folder it is shown the short way ("~/.local/share/clutch/...").
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(disk_.dir() / name, ec);
    if (ec) full = disk_.dir() / name;
    std::string where = full.lexically_normal().string();
    const char* home = std::getenv("HOME");
    std::string prefix = home && *home ? std::filesystem::path(home).lexically_normal().string() : "";
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (!prefix.empty() && prefix != "/" && where.size() > prefix.size() &&
        where.compare(0, prefix.size(), prefix) == 0 && where[prefix.size()] == '/')
        where = "~" + where.substr(prefix.size());
    return where;
}

} // namespace clutch
