/*
 * Turns the tab-separated profile table into a profile database. ParseProfileTable splits the text
 * into lines and fields and collects checked rows and default names; WriteProfilesDatabase passes
 * each row to MakeTableProfile and stores the result under the row's name, then adds the auxiliary
 * entry. Syntax errors come back as false with a text, while values the target format refuses show
 * up only when the profile is made, as a CZRException. In a row, -1, 0 or an empty string means
 * not given, and MakeTableProfile tests for these.
 */
#include "model/profiles/profile_table.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/exception.h"
#include "core/file_utility.h"
#include "engine/target_formats.h"
#include "model/target_meta_options.h"

namespace {

// The meta-option sizes by their WxH text, in the order of their values from 1.
const char* const kMetaSizes[] = {"1280x720", "800x480", "640x480", "640x360", "480x480", "480x360", "480x272",
                                  "480x260",  "400x240", "400x192", "368x208", "352x288", "320x240", "320x180",
                                  "176x220",  "220x130", "176x144", "160x128", "160x120", "160x112", "128x96"};

std::vector<std::string> SplitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline yields no empty part after a final separator, so it is added here: "a\t" gives "a" and
  // "". Without it a row with an empty last field would come up one field short. An empty text
  // gives no parts at all.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

bool ParseInt(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves end at the x and is
  // refused.
  return *end == '\0';
}

bool ParseSize(const std::string& text, INT32& width, INT32& height) {
  int w = 0, h = 0;
  char tail = 0;
  // The %c finds anything left over: "640x480" converts two items, "640x480p" three, and only
  // exactly two is accepted.
  if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0) return false;
  width = w;
  height = h;
  return true;
}

CString Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by n is replaced; any other backslash, including one at the very
    // end, is copied as it stands.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return CString(out.c_str());
}

bool ParseRow(const std::vector<std::string>& f, CQVProfTableRow& row, std::string& why) {
  // The comma operator first stores the reason and then makes false the returned value; the checks
  // below use the same form.
  if (f.size() != 9) return why = "expected 9 fields", false;
  if (f[0].empty()) return why = "empty name", false;
  row.name = f[0].c_str();
  row.category = f[1].c_str();
  row.displayName = f[2].c_str();
  row.description = Unescape(f[3]);
  long value = 0;
  if (!ParseInt(f[4], value)) return why = "bad format id", false;
  row.formatId = value;
  if (f[5] != "-") {
    // A negative level is refused because -1 already means that none was given.
    if (!ParseInt(f[5], value) || value < 0) return why = "bad quality", false;
    row.quality = static_cast<INT32>(value);
  }
  if (f[6] == "auto") {
    row.size = SIZE_AUTO;
  } else if (f[6] != "-") {
    // Values count from 1, so "640x480" at index 2 becomes 3. Without a match the size keeps its
    // initial -1, which the check after the loop reports.
    for (size_t i = 0; i < sizeof kMetaSizes / sizeof *kMetaSizes; ++i)
      if (f[6] == kMetaSizes[i]) row.size = static_cast<INT32>(i + 1);
    if (row.size < 0) return why = "unknown size", false;
  }
  // Kinds add up, so "av,video" sets two flags. An empty field sets none, but a trailing comma
  // leaves an empty kind, which is refused.
  for (const std::string& s : SplitOn(f[7], ',')) {
    if (s == "av") row.audioVideo = true;
    else if (s == "audio") row.audioOnly = true;
    else if (s == "video") row.videoOnly = true;
    else return why = "unknown source kind '" + s + "'", false;
  }
  if (f[8] == "-") return true;
  for (const std::string& o : SplitOn(f[8], ',')) {
    // "resize=640x480" splits into "resize" and "640x480"; an option without "=" gets an empty
    // argument.
    std::string key = o.substr(0, o.find('=')), arg = o.find('=') == std::string::npos ? "" : o.substr(o.find('=') + 1);
    if (key == "sizechoice") {
      row.sizeChoice = true;
    } else if (key == "deinterlace") {
      row.deInterlace = true;
    } else if (key == "resize") {
      if (!ParseSize(arg, row.resizeWidth, row.resizeHeight)) return why = "bad resize", false;
    } else if (key == "rate") {
      char* end = nullptr;
      row.frameRate = std::strtod(arg.c_str(), &end);
      // strtod also accepts "nan", which fails both comparisons, so the negated range test refuses
      // it.
      if (arg.empty() || *end || !(row.frameRate >= 1.0 && row.frameRate <= 100.0)) return why = "bad rate", false;
    } else if (key == "video" || key == "audio") {
      CString moniker;
      if (arg == "h264") moniker = g_strH264EncoderMoniker;
      else if (arg == "mpeg4") moniker = g_strMPEG4EncoderMoniker;
      else if (arg == "mpeg2") moniker = g_strMPEG2EncoderMoniker;
      else if (arg == "mp3") moniker = g_strMP3AudioMoniker;
      else if (arg.rfind("@device:", 0) == 0) moniker = arg.c_str();
      else return why = "unknown codec '" + arg + "'", false;
      (key == "video" ? row.videoCompressor : row.audioCompressor) = moniker;
    } else if (key == "streams") {
      if (!ParseInt(arg, value)) return why = "bad streams", false;
      row.allowedStreams = static_cast<INT32>(value);
    } else {
      return why = "unknown option '" + o + "'", false;
    }
  }
  return true;
}

}  // namespace

bool ParseProfileTable(const std::string& text, CQVProfTable& table, std::string& error) {
  // Starting from an empty table means that, after a failure, it holds just what stood before the
  // bad line.
  table = CQVProfTable();
  std::vector<std::string> lines = SplitOn(text, '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    // Lines are split at the newline only, so a Windows line end leaves a carriage return that
    // would otherwise stick to the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = SplitOn(line, '\t');
    std::string why;
    // The line is not empty here, so SplitOn returned at least one field.
    if (fields[0] == "@default") {
      if (fields.size() != 3 || fields[2].empty()) {
        why = "a default needs a kind and a name";
      } else if (fields[1] == "audio") {
        table.defaultAudio = fields[2].c_str();
      } else if (fields[1] == "video") {
        table.defaultVideo = fields[2].c_str();
      } else if (fields[1] == "av") {
        table.defaultAudioVideo = fields[2].c_str();
      } else {
        why = "unknown default kind";
      }
    } else {
      CQVProfTableRow row;
      // The index counts blank and comment lines too, so the number matches what a text editor
      // shows.
      row.line = static_cast<int>(i + 1);
      if (ParseRow(fields, row, why)) {
        // Names are compared without regard to case, so "Phone" and "PHONE" clash.
        for (const CQVProfTableRow& other : table.rows)
          if (other.name.CompareNoCase(row.name) == 0) why = "duplicate name";
        if (why.empty()) table.rows.push_back(row);
      }
    }
    if (!why.empty()) {
      error = "line " + std::to_string(i + 1) + ": " + why;
      return false;
    }
  }
  return true;
}

SmartPtr<CQVProfProfile> MakeTableProfile(const CQVProfTableRow& row) {
  SmartPtr<CQVProfProfile> profile(new CQVProfProfile);
  SmartPtr<CQVProfProfileInfo> info = profile->GetProfileInfo();
  info->SetName(row.name);
  info->SetDisplayName(row.displayName);
  info->SetCategory(row.category);
  info->SetDescription(row.description);
  // Video comes before audio here, the reverse of their order in the row; swapped arguments would
  // still compile.
  info->SetCapabilities(row.audioVideo, row.videoOnly, row.audioOnly);
  info->SetAllowSizeChoice(row.sizeChoice);
  info->SetAllowedStreams(row.allowedStreams);
  SmartPtr<CQVCONVTargetFormat> format = profile->GetTargetFormat();
  format->SetFormatId(row.formatId);
  // Without a named codec, the format's own default (none is installed where the table is made).
  SmartPtr<CZRConverterTargetFormats> formats(new CZRConverterTargetFormats);
  SmartPtr<CZRTargetFormat> entry;
  // The lookup fills entry, so it has to come first; entry is used below only when defaults is
  // true.
  const bool defaults = formats->LookupTable(row.formatId, entry) && entry->HasFlag0x40Or0x80();
  CString video = row.videoCompressor, audio = row.audioCompressor;
  if (video.IsEmpty() && defaults) video = entry->GetDefaultVideoCompressor();
  if (audio.IsEmpty() && defaults) audio = entry->GetDefaultAudioCompressor();
  if (!video.IsEmpty()) format->SetVideoCompressor(video);
  if (!audio.IsEmpty()) format->SetAudioCompressor(audio);
  // The codecs are set before this point; the error text for a refused quality names the video
  // compressor then in force.
  if (row.quality >= 0 || row.size >= 0) {
    SmartPtr<CQVCONVTargetFormatMetaOptions> meta = format->GetMetaOptions();
    if (row.quality >= 0) {
      if (!meta->IsQualityAllowed(row.quality)) {
        CString text;
        text.Format("quality %d not offered by the format with the video compressor \"%s\"", row.quality,
                    format->GetVideoCompressor().GetString());
        throw CZRException(text);
      }
      meta->SetQuality(row.quality);
    }
    if (row.size >= 0) {
      if (!meta->IsSizeAllowed(row.size)) throw CZRException("size not offered by the format");
      meta->SetSize(row.size);
    }
  }
  // An audio-only profile leaves the three video options as the profile created them.
  if (info->GetAudioVideo() || info->GetVideoOnly()) {
    profile->GetDeInterlaceInfo()->SetEnabled(row.deInterlace);
    // ParseSize accepts only positive sides and sets both together, so testing the width is
    // enough.
    if (row.resizeWidth > 0) {
      SmartPtr<CQVProfOptionsResizeInfo> resize = profile->GetResizeInfo();
      resize->SetEnabled(1);
      resize->SetCustomWidth(row.resizeWidth);
      resize->SetCustomHeight(row.resizeHeight);
    }
    SmartPtr<CQVProfOptionsFrameRateInfo> rate = profile->GetFrameRateInfo();
    // A stored 0.0 would read back as 1.0: every profile stores a valid custom rate.
    rate->SetCustomRate(row.frameRate > 0 ? row.frameRate : 25.0);
    if (row.frameRate > 0) {
      rate->SetEnabled(1);
      rate->SetMode(1);
    }
  }
  return profile;
}

void WriteProfilesDatabase(LPCSTR path, const CQVProfTable& table, LPCSTR identity) {
  if (FileExists(path)) std::remove(path);
  SmartPtr<CZRFilesStorage> files(new CZRFilesStorage);
  files->Open(path);
  for (const CQVProfTableRow& row : table.rows) {
    CQVProfProfilePersistence writer;
    // The writer lives on the stack; this extra reference keeps a balanced AddRef and Release
    // elsewhere from bringing the count to zero and deleting it. The auxiliary info below is
    // treated alike.
    writer.AddRef();
    writer.SetProfile(MakeTableProfile(row));
    files->WriteFile(writer, row.name);
  }
  CQVProfProfilesAuxiliaryInfo aux;
  aux.AddRef();
  aux.DefaultAudioProfile = table.defaultAudio;
  aux.DefaultVideoProfile = table.defaultVideo;
  aux.DefaultAudioVideoProfile = table.defaultAudioVideo;
  aux.ApplicationIdentity = identity;
  // The defaults go in as one entry of their own, beside the profiles, under a fixed name.
  files->WriteFile(aux, kAuxiliaryInfoFileName);
  files->Close();
}
