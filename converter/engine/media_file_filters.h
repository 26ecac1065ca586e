// The filter entries of the "Add File(s)" dialog: all supported media files, one entry per file
// type, and all files. Each entry is a description, a vertical bar and the patterns.
#pragma once

#include <afx.h>
#include <afxcoll.h>

constexpr int ZR_MEDIA_FILTER_COUNT = 30;

// The media filter table's text of an id (0 to 29); another id throws as the depository does.
CString GetMediaFilterText(int id);
// The all-files entry: "All Files (*.*)|*.*||".
CString GetAllFilesFilterText();
// Appends the media entries 0 to 29, then the all-files entry.
void BuildMediaFileFilterList(CStringList& list);
