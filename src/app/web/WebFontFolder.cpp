// The fonts in the browser: packed with the page into their own folder, no fontconfig.
#include "app/Paths.h"

namespace clutch {

Result<std::filesystem::path> findFontFolder() {
    if (const Status ok = checkFontFolder(CLUTCH_DEFAULT_FONT_DIR); !ok) return Failure{ok.message()};
    return std::filesystem::path(CLUTCH_DEFAULT_FONT_DIR);
}

} // namespace clutch
