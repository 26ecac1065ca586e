// A file written whole through an archive: the record is made in memory, written to a temporary
// file in the same folder, flushed to the disk and renamed over the file, so that a crash, a
// killed process or a full disk leaves either the old file or the new one, never a truncated one.
#pragma once

#include <afx.h>

#include <functional>
#include <string>

// Throws CZRException "<what> "<path>": <the system's text of error (errno)>".
[[noreturn]] void ThrowFileError(const char* what, LPCSTR path, int error);

// The whole file, read in blocks of blockSize bytes; CZRException "Can't read ..." when it cannot
// be read.
std::string ReadWholeFile(LPCSTR path, size_t blockSize = 65536);

// The record that store writes, as the archive writes it (an exception of store passes on).
std::string ArchiveBytes(const std::function<void(CArchive&)>& store);

// Replaces the file at path with bytes, keeping the permissions of the file it replaces. On
// failure the file is left as it was, the temporary file is removed and CZRException tells what
// failed.
void SaveFileBytes(LPCSTR path, const std::string& bytes);

// Stores the record that store writes into the file at path: ArchiveBytes, then SaveFileBytes.
void SaveArchiveFile(LPCSTR path, const std::function<void(CArchive&)>& store);

// Runs load over a loading archive of the whole file; CZRException when it cannot be read.
void LoadArchiveFile(LPCSTR path, const std::function<void(CArchive&)>& load);
