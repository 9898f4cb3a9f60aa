// The fonts in the browser: packed with the page into their own folder, no fontconfig.
#include "app/Paths.h"

namespace clutch {

bool findFontFolder(std::filesystem::path& dir, std::string& error) {
    if (!checkFontFolder(CLUTCH_DEFAULT_FONT_DIR, error)) return false;
    dir = CLUTCH_DEFAULT_FONT_DIR;
    return true;
}

} // namespace clutch
