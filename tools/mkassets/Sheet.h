// The contact sheet: every strip laid out on a neutral background with its name and frame
// numbers, so the whole set of pictures can be looked over at once.
#pragma once

#include "Image.h"

#include <filesystem>
#include <string>
#include <vector>

namespace mkassets {

struct SheetEntry {
    std::string name;
    std::vector<Image> frames; // at the sheet's scale already
};

// Resizes by averaging the covered source pixels (shrinking) or bilinearly (growing).
Image resized(const Image& src, int w, int h);

// Lays the entries out in rows no wider than maxWidth; labels need the font, and are left out
// when it cannot be opened.
Image contactSheet(const std::vector<SheetEntry>& entries, int maxWidth, const std::filesystem::path& font);

} // namespace mkassets
