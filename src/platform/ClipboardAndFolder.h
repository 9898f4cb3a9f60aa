// The save's copies as the game makes them: a clipboard and files in the data folder. A run
// without a window keeps a clipboard of its own; the window's is the system clipboard (SDL's).
#pragma once

#include "platform/SaveDisk.h"
#include "platform/Services.h"

#include <filesystem>

namespace clutch {

class OwnClipboardAndFolder : public ClipboardAndFolder {
  public:
    explicit OwnClipboardAndFolder(std::filesystem::path dir);

    bool copy(const std::string& text) override;
    std::optional<std::string> paste() override;
    std::string writeFile(const std::string& name, const std::string& text, std::string& why) override;

  private:
    FolderDisk disk_;
    std::optional<std::string> own_;
};

// The same files, with the system clipboard (in SystemClipboard.cpp: only what links SDL uses it).
class SystemClipboardAndFolder final : public OwnClipboardAndFolder {
  public:
    using OwnClipboardAndFolder::OwnClipboardAndFolder;

    bool copy(const std::string& text) override;
    std::optional<std::string> paste() override;
};

} // namespace clutch
