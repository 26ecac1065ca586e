// Shell items of file-system paths, shared by the item dialog and the folder browser.
#pragma once

#include <string>
#include <vector>

#include "win32/shellitem.h"

namespace zr::ui {

// New items with one reference for the caller.
IShellItem* NewShellItem(const std::string& path);
IShellItemArray* NewShellItemArray(std::vector<std::string> paths);
// The file-system path of any item (empty when it has none).
std::string PathOfItem(IShellItem* item);

}  // namespace zr::ui
