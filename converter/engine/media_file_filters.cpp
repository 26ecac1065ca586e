/*
 * Supplies the dialog's filter texts from two constant string tables, one for media types keyed 0
 * to 29 and one holding just the all-files entry. BuildMediaFileFilterList walks the media ids in
 * order and then adds the all-files text, so the id order is the order of the list. The tables are
 * built on first use and shared by later calls.
 */
#include "engine/media_file_filters.h"

#include "text/string_depository.h"

namespace {

const CZRStringDepository& MediaFilters() {
  static const CZRStringDepository table{
      {0, "All Supported Media Files|*.avi;*.qt;*.mov;*.mpg;*.mpeg;*.m1v;*.wav;*.mpa;*.mp2;*.mp3;*.au;*.aif;*.aiff;"
          "*.snd;*.asf;*.wma;*.wmv;*.mid;*.midi;*.rmi;*.ogg;*.dic;video_ts.ifo;*.iso;*.dat;*.vbs;*.cda;*.mp4;*.m4v;*.m4a;"
          "*.avc;*.mp4v;*.m4p;*.3gp;*.3g2;*.m2v;*.divx;*.mp1;*.aac;*.flv;*.mkv;*.webm"},
      {1, "AVI Files (*.avi)|*.avi"},
      {2, "QT Files (*.qt)|*.qt"},
      {3, "MOV Files (*.mov)|*.mov"},
      {4, "MPEG Files (*.mpg;*.mpeg;*.m2v)|*.mpg;*.mpeg;*.m2v"},
      {5, "M1V Files (*.m1v)|*.m1v"},
      {6, "WAV Files (*.wav)|*.wav"},
      {7, "MPA Files (*.mpa)|*.mpa"},
      {8, "MP2 Files (*.mp2)|*.mp2"},
      {9, "MP3 Files (*.mp3)|*.mp3"},
      {10, "AU Files (*.au)|*.au"},
      {11, "AIF Files (*.aif;*.aiff)|*.aif;*.aiff"},
      {12, "SND Files (*.snd)|*.snd"},
      {13, "ASF Files (*.asf)|*.asf"},
      {14, "WMA Files (*.wma)|*.wma"},
      {15, "WMV Files (*.wmv)|*.wmv"},
      {16, "MIDI Files (*.mid;*.midi;*.rmi)|*.mid;*.midi;*.rmi"},
      {17, "OGG Files (*.ogg)|*.ogg"},
      {18, "DIC Files (*.dic)|*.dic"},
      {19, "DVD Video File (*.ifo;*.iso)|video_ts.ifo;*.iso"},
      {20, "VCD File (*.dat)|*.dat"},
      {21, "VBS Files (*.vbs)|*.vbs"},
      {22, "Audio Track (*.cda)|*.cda"},
      {23, "MPEG4 Files (*.mp4;*.m4v;*.m4a;*.mp4v;*.avc)|*.mp4;*.m4v;*.m4a;*.mp4v;*.avc"},
      {24, "DivX Files (*.divx)|*.divx"},
      {25, "AAC Files (*.m4p;*.aac)|*.m4p;*.aac"},
      {26, "MP1 Files (*.mp1)|*.mp1"},
      {27, "3GPP Files (*.3gp)|*.3gp"},
      {28, "3GPP2 Files (*.3g2)|*.3g2"},
      {29, "FLV Files (*.flv)|*.flv"},
  };
  return table;
}

// A table of its own, so its id 0 does not clash with media entry 0. The text ends in two bars,
// the mark that closes an MFC filter string; the media entries have no closing bar, so this one
// belongs last.
const CZRStringDepository& AllFilesFilter() {
  static const CZRStringDepository table{{0, "All Files (*.*)|*.*||"}};
  return table;
}

}  // namespace

CString GetMediaFilterText(int id) { return MediaFilters().GetString(id); }

CString GetAllFilesFilterText() { return AllFilesFilter().GetString(0); }

// Appends without clearing: an empty list ends with 31 entries, and a second call on the same list
// repeats them.
void BuildMediaFileFilterList(CStringList& list) {
  // The count must match the ids in the table, since an id without an entry throws.
  for (int id = 0; id < ZR_MEDIA_FILTER_COUNT; ++id) list.AddTail(GetMediaFilterText(id));
  list.AddTail(GetAllFilesFilterText());
}
