/*
 * Builds a tree of DVD titles and chapters, either by opening a path through a converter from the
 * shared cache or by loading a stored record, and carries the user's choices back to a DVD source.
 * The root hands each job down to its titles, which pass it on to chapters, audio tracks and
 * subtitles. Reading and loading follow one pattern: add an empty node, then let it fill itself.
 * Selections are indexes with -1 for none, and they are checked against the entry count, so
 * entries must be in place before a selection is made.
 */
#include "engine/dvd_struct.h"

#include <algorithm>
#include <string>

#include "core/disc_kinds.h"
#include "core/exception.h"
#include "core/file_utility.h"
#include "engine/converters_cache.h"
#include "engine/dvd_source_wrappers.h"
#include "text/message_catalogue.h"
#include "win32/drives.h"

namespace {

// A stored count: a negative one is a damaged record.
int ReadDvdCount(CArchive& ar) {
  INT32 count = 0;
  ar >> count;
  // Zero passes, so an empty list simply loads as no entries.
  if (count < 0) AfxThrowArchiveException(CArchiveException::badIndex);
  return count;
}

// A stored selection within 0 .. count - 1, or -1 (none).
INT32 BoundDvdSelection(INT32 index, int count) { return index >= 0 && index < count ? index : -1; }

// Shared by the audio and subtitle getters. The value -1, which means no selection elsewhere, is
// out of range here and throws, so test for a selection before asking for its entry.
template <class T>
SmartPtr<T> DvdEntryAt(const CArray<SmartPtr<T>, const SmartPtr<T>&>& entries, int index) {
  if (index < 0 || index >= entries.GetSize()) AfxThrowInvalidArgException();
  return entries[index];
}

// The root of the drive that holds the path: its mount point, where the system knows one.
CString DvdDriveRoot(const CString& path) {
  char volume[MAX_PATH] = {};
  // For "D:\VIDEO_TS" this gives "D:\", with the trailing backslash that GetDriveTypeA needs. An
  // empty path or a failed call falls through to the file utility.
  if (!path.IsEmpty() && GetVolumePathNameA(path, volume, MAX_PATH)) return CString(volume);
  return GetFileUtility()->GetRoot(path);
}

// The volume label a disc image carries, as a drive reports the label of the disc in it; empty
// when it has none or it cannot be read.
CString DvdImageVolumeName(const CString& path) {
  std::string label;
  // A false return becomes an empty label, which the root's constructor turns into "Untitled".
  if (!win32::ProbeVolumeIdentity(path.GetString(), nullptr, &label, nullptr)) return CString();
  return CString(label.c_str());
}

// Modes for the source wrapper's SetSelected: this one is set before FindSelectedTitle is asked
// for the current title, the other before stored choices are written back.
constexpr int kDvdSourceMainSelected = 2;
constexpr int kDvdSourceUnselected = 0;

}  // namespace

// ---- streams ----

void CQVCONVDVDAudioTrack::ReadFromStream(CQVCONVzrmmDVDAudioStreamWrapper* stream) {
  m_nAudioFormat = stream->GetAudioFormat();
  m_nLanguage = stream->GetLanguage();
  m_nLanguageExtension = stream->GetLanguageExtension();
  m_nChannels = stream->GetChannels();
}

void CQVCONVDVDAudioTrack::Serialize(CArchive& ar) {
  // Both branches must keep the same field order, since the record has no field tags; a swap in
  // one of them would misread existing records.
  if (ar.IsStoring())
    ar << m_nAudioFormat << m_nLanguage << m_nLanguageExtension << m_nChannels;
  else
    ar >> m_nAudioFormat >> m_nLanguage >> m_nLanguageExtension >> m_nChannels;
}

bool CQVCONVDVDAudioTrack::Matches(const CQVCONVDVDAudioTrack& other) const {
  // Two tracks of one title can be equal in all of these fields, so a match does not identify a
  // single track; SelectInEveryTitle takes the first.
  return m_nAudioFormat == other.m_nAudioFormat && m_nLanguage == other.m_nLanguage &&
         m_nLanguageExtension == other.m_nLanguageExtension && m_nChannels == other.m_nChannels;
}

void CQVCONVDVDSubtitles::ReadFromStream(CQVCONVzrmmDVDSubpictureStreamWrapper* stream) {
  m_nLanguage = stream->GetLanguage();
  m_nLanguageExtension = stream->GetLanguageExtension();
}

void CQVCONVDVDSubtitles::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << m_nLanguage << m_nLanguageExtension;
  else
    ar >> m_nLanguage >> m_nLanguageExtension;
}

bool CQVCONVDVDSubtitles::Matches(const CQVCONVDVDSubtitles& other) const {
  return m_nLanguage == other.m_nLanguage && m_nLanguageExtension == other.m_nLanguageExtension;
}

// ---- a chapter ----

void CQVCONVDVDStructChapter::ReadFromChapter(CQVCONVIzrmmDVDChapterWrapper* chapter) {
  SetSelected(chapter->IsSelected());
  m_dDuration = chapter->GetDuration();
}

void CQVCONVDVDStructChapter::ApplyToChapter(CQVCONVIzrmmDVDChapterWrapper* chapter) {
  chapter->SetSelected(IsSelected());
}

void CQVCONVDVDStructChapter::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_bSelected << m_dDuration;
  } else {
    // Read into a local and passed through SetSelected, so that a stored 5, for example, becomes 1
    // and the member holds only 0 or 1.
    INT32 selected = 0;
    ar >> selected >> m_dDuration;
    SetSelected(selected);
  }
}

// ---- a title ----

SmartPtr<CQVCONVDVDStructChapter> CQVCONVDVDStructTitle::GetChapter(int index) {
  // The cast is unchecked and relies on AddChapter's rule that a title's children are chapters;
  // adding another node type under a title would break it.
  return static_cast<CQVCONVDVDStructChapter*>(GetChildAt(index));
}

// Returns the new chapter already linked into the tree, selected and with a duration of 0, for the
// caller to fill by ReadFromChapter or Serialize.
SmartPtr<CQVCONVDVDStructChapter> CQVCONVDVDStructTitle::AddChapter() {
  SmartPtr<CQVCONVDVDStructChapter> chapter(new CQVCONVDVDStructChapter);
  chapter->SetParent(this);
  AddChild(chapter.Get());
  return chapter;
}

SmartPtr<CQVCONVDVDAudioTrack> CQVCONVDVDStructTitle::GetAudioTrack(int index) {
  return DvdEntryAt(m_audioTracks, index);
}

SmartPtr<CQVCONVDVDSubtitles> CQVCONVDVDStructTitle::GetSubtitles(int index) { return DvdEntryAt(m_subtitles, index); }

void CQVCONVDVDStructTitle::AddAudioTrack(CQVCONVDVDAudioTrack* track) { m_audioTracks.Add(track); }

void CQVCONVDVDStructTitle::AddSubtitles(CQVCONVDVDSubtitles* subtitles) { m_subtitles.Add(subtitles); }

void CQVCONVDVDStructTitle::SelectAudioTrack(int index) {
  // With two tracks, index 1 is taken and index 2 leaves the earlier choice in place. The count is
  // a signed int, so -1 passes the test even when the title has no tracks.
  if (index != m_nSelectedAudioTrack && index < GetAudioTrackCount()) m_nSelectedAudioTrack = index;
}

void CQVCONVDVDStructTitle::SelectSubtitles(int index) {
  if (index != m_nSelectedSubtitles && index < GetSubtitlesCount()) m_nSelectedSubtitles = index;
}

// Switching on picks entry 0 even if another was chosen before. In a title without subtitles 0 is
// not below the count, so the selection stays as it was.
void CQVCONVDVDStructTitle::EnableSubtitles(bool on) { SelectSubtitles(on ? 0 : -1); }

double CQVCONVDVDStructTitle::GetDuration() {
  double seconds = 0;
  for (int i = 0; i < GetChapterCount(); ++i) seconds += GetChapter(i)->GetDuration();
  return seconds;
}

double CQVCONVDVDStructTitle::GetSelectedDuration() {
  double seconds = 0;
  for (int i = 0; i < GetChapterCount(); ++i) {
    SmartPtr<CQVCONVDVDStructChapter> chapter = GetChapter(i);
    if (chapter->IsSelected()) seconds += chapter->GetDuration();
  }
  return seconds;
}

void CQVCONVDVDStructTitle::SelectAllChapters(bool selected) {
  for (int i = 0; i < GetChapterCount(); ++i) GetChapter(i)->SetSelected(selected);
}

// True for a title without chapters, while HasSelectedChapters is false for the same title; the
// two are not opposites.
bool CQVCONVDVDStructTitle::AreAllChaptersSelected() {
  for (int i = 0; i < GetChapterCount(); ++i)
    if (!GetChapter(i)->IsSelected()) return false;
  return true;
}

bool CQVCONVDVDStructTitle::HasSelectedChapters() {
  for (int i = 0; i < GetChapterCount(); ++i)
    if (GetChapter(i)->IsSelected()) return true;
  return false;
}

// Appends to the lists without clearing them, so it expects a title fresh from AddTitle.
void CQVCONVDVDStructTitle::ReadFromTitle(CQVCONVIzrmmDVDTitleWrapper* title) {
  int audio = title->GetAudioStreamCount();
  for (int i = 0; i < audio; ++i) {
    SmartPtr<CQVCONVDVDAudioTrack> track(new CQVCONVDVDAudioTrack);
    track->ReadFromStream(title->GetAudioStream(i));
    AddAudioTrack(track);
  }
  // Must follow the loop: SelectAudioTrack compares with the number of tracks added so far and
  // would ignore index 0 while the list is empty. The subtitles below depend on the same order.
  SelectAudioTrack(title->GetSelectedAudioStream());
  int subpictures = title->GetSubpictureStreamCount();
  for (int i = 0; i < subpictures; ++i) {
    SmartPtr<CQVCONVDVDSubtitles> subtitles(new CQVCONVDVDSubtitles);
    subtitles->ReadFromStream(title->GetSubpictureStream(i));
    AddSubtitles(subtitles);
  }
  SelectSubtitles(title->GetSelectedSubpictureStream());
  int chapters = title->GetChapterCount();
  for (int i = 0; i < chapters; ++i) AddChapter()->ReadFromChapter(title->GetChapter(i));
}

// Matched with the disc by index, as far as both go: a stored structure may be older than the
// disc now in the drive.
void CQVCONVDVDStructTitle::ApplyToTitle(CQVCONVIzrmmDVDTitleWrapper* title) {
  // A stored choice of 3 on a disc with two streams is skipped and the disc's own choice stays. A
  // stored -1 passes the test and is written as no selection.
  if (m_nSelectedAudioTrack < title->GetAudioStreamCount()) title->SetSelectedAudioStream(m_nSelectedAudioTrack);
  if (m_nSelectedSubtitles < title->GetSubpictureStreamCount())
    title->SetSelectedSubpictureStream(m_nSelectedSubtitles);
  int chapters = std::min(GetChapterCount(), title->GetChapterCount());
  for (int i = 0; i < chapters; ++i) GetChapter(i)->ApplyToChapter(title->GetChapter(i));
}

void CQVCONVDVDStructTitle::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // All three counts come before any entry, because loading reads them together and then uses
    // them to drive its loops.
    ar << static_cast<INT32>(GetChapterCount()) << static_cast<INT32>(GetAudioTrackCount())
       << static_cast<INT32>(GetSubtitlesCount());
    for (int i = 0; i < GetChapterCount(); ++i) GetChapter(i)->Serialize(ar);
    for (int i = 0; i < GetAudioTrackCount(); ++i) m_audioTracks[i]->Serialize(ar);
    ar << m_nSelectedAudioTrack;
    for (int i = 0; i < GetSubtitlesCount(); ++i) m_subtitles[i]->Serialize(ar);
    ar << m_nSelectedSubtitles;
    return;
  }
  // Loading replaces the content, so a title that already holds entries does not end up with both
  // sets.
  RemoveAllChildren();
  m_audioTracks.RemoveAll();
  m_subtitles.RemoveAll();
  // Counts are read as far as the record's bytes go: a count beyond them ends in the archive's
  // end-of-file exception, one entry at a time.
  int chapters = ReadDvdCount(ar);
  int audio = ReadDvdCount(ar);
  int subtitles = ReadDvdCount(ar);
  for (int i = 0; i < chapters; ++i) AddChapter()->Serialize(ar);
  for (int i = 0; i < audio; ++i) {
    SmartPtr<CQVCONVDVDAudioTrack> track(new CQVCONVDVDAudioTrack);
    track->Serialize(ar);
    AddAudioTrack(track);
  }
  INT32 selected = -1;
  ar >> selected;
  // Assigned directly rather than through SelectAudioTrack, which would ignore a bad index and
  // keep the old value. A stored 4 with two tracks becomes -1 here.
  m_nSelectedAudioTrack = BoundDvdSelection(selected, audio);
  for (int i = 0; i < subtitles; ++i) {
    SmartPtr<CQVCONVDVDSubtitles> entry(new CQVCONVDVDSubtitles);
    entry->Serialize(ar);
    AddSubtitles(entry);
  }
  ar >> selected;
  m_nSelectedSubtitles = BoundDvdSelection(selected, subtitles);
}

// ---- the root ----

CQVCONVDVDStructRoot::CQVCONVDVDStructRoot() = default;

// The name "Unknown DVD" survives only when the path is neither an image nor on a CD/DVD drive,
// such as a folder on a hard disk. The name is settled first, then the path length is checked, and
// only then is a converter taken.
CQVCONVDVDStructRoot::CQVCONVDVDStructRoot(const CString& path) : m_strSourcePath(path), m_strDiscName("Unknown DVD") {
  CString root = DvdDriveRoot(path);
  if (IsDvdImageFile(path)) {
    // An image is named as the disc it holds would be in a drive, but it is not in one.
    const CString label = DvdImageVolumeName(path);
    m_strDiscName = label.IsEmpty() ? CString("Untitled") : label;
  } else if (!root.IsEmpty() && GetDriveTypeA(root) == DRIVE_CDROM) {
    SmartPtr<CZRFileUtility::CDriveInfo> info = GetFileUtility()->GetDriveInfo(root);
    m_strDiscName = info.IsNull() || info->m_strVolumeName.IsEmpty() ? CString("Untitled") : info->m_strVolumeName;
    // The stored record does not carry this flag.
    m_bFromDrive = true;
  }
  if (!IsValidPathLength(path)) throw CZRException(GetMessageText(135));
  ReadFromPath();
}

CQVCONVDVDStructRoot::~CQVCONVDVDStructRoot() = default;

// Borrows a cached converter, loads the source into it, copies the structure into the tree and
// resets the converter on success and on failure alike.
void CQVCONVDVDStructRoot::ReadFromPath() {
  SmartPtr<CQVCONVCacheableConverterRef> entry = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = entry->GetConverter();
  converter->Reset(true, false);
  try {
    converter->SetSourceFile(m_strSourcePath);
    // Thrown inside the try block, so the converter is also reset when the file yields no streams.
    if (converter->GetRenderedStreams() == 0) throw CZRException("Invalid source file specified.");
    SmartPtr<CQVCONVIzrmmDVDSourceWrapper> source(new CQVCONVIzrmmDVDSourceWrapper);
    source->SetHost(converter);
    source->Rebind();
    ReadFromSource(source);
    // Comes after ReadFromSource, so the tree keeps the chapter selection the source had on
    // opening; this selection serves only to find the current title.
    source->SetSelected(kDvdSourceMainSelected);
    m_nCurrentTitle = source->FindSelectedTitle();
    // The wrapper is detached and released before the converter is reset, so it is not bound to
    // the converter during the reset.
    source->SetHost(nullptr);
    source.Reset();
    converter->Reset(false, false);
  } catch (...) {
    // A second failure during this reset is swallowed, so that the rethrow below passes on the
    // original exception.
    try {
      converter->Reset(false, false);
    } catch (...) {
    }
    throw;
  }
}

SmartPtr<CQVCONVDVDStructTitle> CQVCONVDVDStructRoot::GetTitle(int index) {
  return static_cast<CQVCONVDVDStructTitle*>(GetChildAt(index));
}

SmartPtr<CQVCONVDVDStructTitle> CQVCONVDVDStructRoot::AddTitle() {
  SmartPtr<CQVCONVDVDStructTitle> title(new CQVCONVDVDStructTitle);
  title->SetParent(this);
  AddChild(title.Get());
  return title;
}

// Replaces the titles but leaves m_nCurrentTitle alone; ReadFromPath sets it afterwards.
void CQVCONVDVDStructRoot::ReadFromSource(CQVCONVIzrmmDVDSourceWrapper* source) {
  RemoveAllChildren();
  int titles = source->GetTitleCount();
  for (int i = 0; i < titles; ++i) AddTitle()->ReadFromTitle(source->GetTitle(i));
}

void CQVCONVDVDStructRoot::ApplyToSource(CQVCONVIzrmmDVDSourceWrapper* source) {
  // Goes first, so that the titles' choices are written on top of it. With three stored titles and
  // five on the disc, the last two get nothing beyond this call.
  source->SetSelected(kDvdSourceUnselected);
  int titles = std::min(GetTitleCount(), source->GetTitleCount());
  for (int i = 0; i < titles; ++i) GetTitle(i)->ApplyToTitle(source->GetTitle(i));
}

double CQVCONVDVDStructRoot::GetDuration() {
  double seconds = 0;
  for (int i = GetTitleCount() - 1; i >= 0; --i) seconds += GetTitle(i)->GetDuration();
  return seconds;
}

double CQVCONVDVDStructRoot::GetSelectedDuration() {
  double seconds = 0;
  for (int i = GetTitleCount() - 1; i >= 0; --i) seconds += GetTitle(i)->GetSelectedDuration();
  return seconds;
}

void CQVCONVDVDStructRoot::FindLastSelectedChapter(int& title, int& chapter) {
  // Set before the search, so both results are -1 when no chapter is selected.
  title = chapter = -1;
  for (int t = GetTitleCount() - 1; t >= 0; --t) {
    SmartPtr<CQVCONVDVDStructTitle> node = GetTitle(t);
    if (!node->HasSelectedChapters()) continue;
    for (int c = node->GetChapterCount() - 1; c >= 0; --c) {
      if (node->GetChapter(c)->IsSelected()) {
        // Converts to 1-based numbers: title index 2 with chapter index 4 is reported as 3 and 5.
        title = t + 1;
        chapter = c + 1;
        return;
      }
    }
  }
}

void CQVCONVDVDStructRoot::SelectAllChapters(bool selected) {
  for (int i = 0; i < GetTitleCount(); ++i) GetTitle(i)->SelectAllChapters(selected);
}

// True for a root without titles, and titles without chapters do not make it false.
bool CQVCONVDVDStructRoot::AreAllChaptersSelected() {
  for (int i = 0; i < GetTitleCount(); ++i)
    if (!GetTitle(i)->AreAllChaptersSelected()) return false;
  return true;
}

bool CQVCONVDVDStructRoot::HasSelectedChapters() {
  for (int i = 0; i < GetTitleCount(); ++i)
    if (GetTitle(i)->HasSelectedChapters()) return true;
  return false;
}

void CQVCONVDVDStructRoot::SelectAudioTrack(int index) {
  SelectInEveryTitle(index, &CQVCONVDVDStructTitle::SelectAudioTrack, &CQVCONVDVDStructTitle::GetAudioTrack,
                     &CQVCONVDVDStructTitle::GetAudioTrackCount);
}

void CQVCONVDVDStructRoot::SelectSubtitles(int index) {
  SelectInEveryTitle(index, &CQVCONVDVDStructTitle::SelectSubtitles, &CQVCONVDVDStructTitle::GetSubtitles,
                     &CQVCONVDVDStructTitle::GetSubtitlesCount);
}

// The entry at the index in the current title, then in every other title, from the last, the
// first entry that matches it (a title without one keeps its choice).
template <class Entry>
void CQVCONVDVDStructRoot::SelectInEveryTitle(int index, void (CQVCONVDVDStructTitle::*select)(int),
                                              SmartPtr<Entry> (CQVCONVDVDStructTitle::*entryAt)(int),
                                              int (CQVCONVDVDStructTitle::*count)() const) {
  if (!HasCurrentTitle()) return;
  SmartPtr<CQVCONVDVDStructTitle> current = GetTitle(m_nCurrentTitle);
  (current->*select)(index);
  SmartPtr<Entry> chosen = (current->*entryAt)(index);
  for (int t = GetTitleCount() - 1; t >= 0; --t) {
    // The current title already has the exact index asked for. Searching it as well could move the
    // choice to an earlier equal entry, for example from 2 to 0.
    if (t == m_nCurrentTitle) continue;
    SmartPtr<CQVCONVDVDStructTitle> other = GetTitle(t);
    for (int i = 0; i < (other->*count)(); ++i) {
      // Positions differ between titles: entry 2 of the current title may match entry 0 of this
      // one, so the title is given its own index.
      if (((other->*entryAt)(i))->Matches(*chosen)) {
        (other->*select)(i);
        break;
      }
    }
  }
}

// Works by position, not by language: each title that has subtitles gets its entry 0, so the
// languages may differ between titles.
void CQVCONVDVDStructRoot::EnableSubtitles(bool on) {
  if (!HasCurrentTitle()) return;
  GetTitle(m_nCurrentTitle)->EnableSubtitles(on);
  for (int t = GetTitleCount() - 1; t >= 0; --t)
    if (t != m_nCurrentTitle) GetTitle(t)->EnableSubtitles(on);
}

void CQVCONVDVDStructRoot::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<INT32>(GetTitleCount()) << m_nCurrentTitle << m_strSourcePath << m_strDiscName;
    for (int i = 0; i < GetTitleCount(); ++i) GetTitle(i)->Serialize(ar);
    return;
  }
  RemoveAllChildren();
  int titles = ReadDvdCount(ar);
  INT32 current = -1;
  ar >> current >> m_strSourcePath >> m_strDiscName;
  for (int i = 0; i < titles; ++i) AddTitle()->Serialize(ar);
  // Bounded by the number of titles loaded: a stored 7 with three titles becomes -1, and the track
  // and subtitle selections on the root then do nothing.
  m_nCurrentTitle = BoundDvdSelection(current, titles);
}
