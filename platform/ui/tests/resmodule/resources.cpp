// A module with resources of its own, loaded by the dialog tests: its tables are found through
// its handle, not the program's.
#include <windows.h>

namespace {

const unsigned char kData[] = {9, 8, 7};
const win32::ResourceItem kItems[] = {{RT_RCDATA, MAKEINTRESOURCEA(7), kData, sizeof kData}};
const win32::StringItem kStrings[] = {{1, "from the module"}, {18, "second block"}};
ZR_DECLARE_RESOURCES(kItems, kStrings);

}  // namespace
