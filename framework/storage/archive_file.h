// A file written whole through an archive: the record is made in memory, written to a temporary
// file in the same folder, flushed to the disk and renamed over the file, so that a crash, a
// killed process or a full disk leaves either the old file or the new one, never a truncated one.
#pragma once

#include <afx.h>

#include <functional>

// Stores the record that store writes into the file at path. On failure the file is left as it
// was, the temporary file is removed and CZRException tells what failed (an exception of store
// passes on as it is).
void SaveArchiveFile(LPCSTR path, const std::function<void(CArchive&)>& store);

// Runs load over a loading archive of the whole file; CZRException when it cannot be read.
void LoadArchiveFile(LPCSTR path, const std::function<void(CArchive&)>& load);
