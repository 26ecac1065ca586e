// The readable table the shipped profile database is made from: one line per profile, fields
// separated by tabs:
//   name  category  display name  description  format id  quality  size  sources  options
// quality is a level or "-" (the format keeps its own), size is "auto", "WxH" of the device
// sizes or "-"; sources is a comma list of "av", "audio", "video"; options is "-" or a comma list
// of "sizechoice", "deinterlace", "resize=WxH", "rate=fps", "streams=mask", "video=codec" and
// "audio=codec" (h264, mpeg4, mpeg2, mp3, or a device moniker "@device:..."). Lines
// "@default<TAB>audio|video|av<TAB>name" name the default profiles; "#" starts a comment line.
// A "\n" in a description is a line break.
#pragma once

#include <afx.h>

#include <string>
#include <vector>

#include "model/profiles/profiles_storage.h"

struct CQVProfTableRow {
  int line = 0;
  CString name, category, displayName, description;
  LONG formatId = 0;
  INT32 quality = -1;  // -1: none given
  INT32 size = -1;     // meta-option size; -1: none given
  bool audioVideo = false, audioOnly = false, videoOnly = false;
  bool sizeChoice = false, deInterlace = false;
  INT32 resizeWidth = 0, resizeHeight = 0;  // 0: no resize
  double frameRate = 0.0;                   // 0: no frame-rate option
  INT32 allowedStreams = -1;
  CString videoCompressor, audioCompressor;  // empty: the format's default
};

struct CQVProfTable {
  std::vector<CQVProfTableRow> rows;
  CString defaultAudio, defaultVideo, defaultAudioVideo;
};

// Parses the table; false with a text naming the line on the first bad line.
bool ParseProfileTable(const std::string& text, CQVProfTable& table, std::string& error);
// A profile as the row describes it; CZRException on a value the target format refuses.
SmartPtr<CQVProfProfile> MakeTableProfile(const CQVProfTableRow& row);
// Writes a new database file (an existing one is replaced) with every profile and the
// AUXILIARYINFO entry carrying the defaults and the identity.
void WriteProfilesDatabase(LPCSTR path, const CQVProfTable& table, LPCSTR identity);
