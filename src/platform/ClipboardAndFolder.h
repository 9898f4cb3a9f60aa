// The save's copies as the game makes them: the system clipboard (SDL's, or one of the game's
// own for a run without a window) and files in the data folder.
#pragma once

#include "platform/SaveDisk.h"
#include "platform/Services.h"

#include <filesystem>

namespace clutch {

class SystemClipboardAndFolder final : public ClipboardAndFolder {
  public:
    enum class Clipboard { System, Own };
    SystemClipboardAndFolder(std::filesystem::path dir, Clipboard clipboard);

    bool copy(const std::string& text) override;
    std::optional<std::string> paste() override;
    std::string writeFile(const std::string& name, const std::string& text, std::string& why) override;

  private:
    FolderDisk disk_;
    Clipboard clipboard_;
    std::optional<std::string> own_; // the clipboard of a run without a window
};

} // namespace clutch
