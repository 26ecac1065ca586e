// The check of a DVD-Video folder's navigation files before a navigation library opens them.
#pragma once

#include <win32/types.h>

#include <string>

// The folder that holds VIDEO_TS.IFO for a path to it, to its folder or to the folder above
// (its VIDEO_TS folder), as the navigator takes them; a disc image's path as it is.
std::string DvdControlFolder(LPCWSTR path);

// Reads VIDEO_TS.IFO and the title sets' VTS_NN_0.IFO (from the folder, or from the VIDEO_TS
// folder of a disc image, ".iso") as the navigation library would and checks
// every table it reads: inside its file, its counts within its size, its chains, programs, cells,
// chapters and titles pointing at what the disc has. S_OK, or the failure with what is wrong in
// words in *cause (the file's name first): VFW_E_INVALID_FILE_FORMAT for a damaged table, the
// system's error for a file that cannot be opened or read. A folder whose control files are
// damaged but whose backups (".BUP") are whole and sound passes: it is to be read from its backups.
struct DvdDiscFacts {
  DWORD menuChains = 0;    // the program chains of the menus, the manager's and every title set's
  std::u16string playPath;  // what the navigation library is to open: the path, or a view of the
                            // folder with the backups in the control files' place
  std::u16string note;      // for the log: why the backups are read; empty when they are not
};
HRESULT DvdCheckDisc(LPCWSTR path, std::u16string* cause, DvdDiscFacts* facts = nullptr);
