// DVD playlists: the text that names a DVD-Video folder and, for each of its titles, the chapters,
// audio stream and subpicture stream to play. Root <ZDVP version="2">: the root line in 8-bit
// characters, the rest in 16-bit ones (settings_serialize.h).
#pragma once

#include <functional>

#include "filters/dvd_structure.h"
#include "media/settings_serialize.h"

// Writes the playlist of `titles`, loaded from `folder` (empty: no folder loaded). Lines are as
// long as their values need. A folder that holds both kinds of quote cannot be written
// (E_INVALIDARG). The first write error is returned.
HRESULT DvdWritePlaylist(CSerialize& s, const std::u16string& folder, const DvdTitleList& titles);

// Reads a playlist into the selection of `titles` (the caller holds the model's lock): the
// selection is cleared first (no chapter, the first audio stream, no subpicture stream); a folder
// the text names is loaded through `setDirectory`, which replaces `titles` (its error is
// returned). Titles and chapters the folder lacks are skipped; a root without a version, or a
// newer one, applies nothing. S_FALSE when the text has no root that can be read (not a
// playlist). Errors of the reader are returned.
HRESULT DvdReadPlaylist(CSerialize& s, DvdTitleList& titles, const std::function<HRESULT(LPCWSTR folder)>& setDirectory);

// The selection of freshly loaded titles: no chapter, the first audio stream, no subpicture.
void DvdClearSelection(const DvdTitleList& titles);
