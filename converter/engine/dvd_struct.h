// The converter's model of a DVD source: a tree whose root's children are the titles and whose
// titles' children are the chapters (duration and a selection each); every title also keeps its
// audio tracks and subtitle streams with the chosen one. Read once from the library's DVD
// source, edited by the DVD views, written back before a DVD conversion, and stored in the
// tasks file.
//
// Stored record (little-endian; texts are archive strings):
//   root:  int32 title count, int32 current title, text source path, text disc name, titles
//   title: int32 chapter count, int32 audio track count, int32 subtitles count,
//          chapters (int32 selected, float64 seconds), audio tracks (4 x int32: format,
//          language, language extension, channels), int32 selected audio track,
//          subtitles (2 x int32: language, language extension), int32 selected subtitles
#pragma once

#include <afx.h>

#include "core/refcount.h"
#include "core/serializable.h"
#include "core/subject.h"
#include "core/tree_node.h"

class CQVCONVIzrmmDVDSourceWrapper;
class CQVCONVIzrmmDVDTitleWrapper;
class CQVCONVIzrmmDVDChapterWrapper;
class CQVCONVzrmmDVDAudioStreamWrapper;
class CQVCONVzrmmDVDSubpictureStreamWrapper;
class CQVCONVDVDStructTitle;
class CQVCONVDVDStructChapter;

class CQVCONVDVDAudioTrack : public CRefCountImpl<IRefCount> {
 public:
  CQVCONVDVDAudioTrack() = default;
  // Audio format, language, language extension, channels, in this order.
  void ReadFromStream(CQVCONVzrmmDVDAudioStreamWrapper* stream);
  virtual void Serialize(CArchive& ar);
  // All four fields equal.
  bool Matches(const CQVCONVDVDAudioTrack& other) const;

  INT32 m_nAudioFormat = -1;
  INT32 m_nLanguage = -1;
  INT32 m_nLanguageExtension = -1;
  INT32 m_nChannels = -1;
};

class CQVCONVDVDSubtitles : public CRefCountImpl<IRefCount> {
 public:
  CQVCONVDVDSubtitles() = default;
  void ReadFromStream(CQVCONVzrmmDVDSubpictureStreamWrapper* stream);
  virtual void Serialize(CArchive& ar);
  // Language and language extension equal.
  bool Matches(const CQVCONVDVDSubtitles& other) const;

  INT32 m_nLanguage = -1;
  INT32 m_nLanguageExtension = -1;
};

class CQVCONVDVDStructChapter : public CRefCountImpl2<CZRTreeNode, CZRSubjectObserver> {
 public:
  CQVCONVDVDStructChapter() = default;

  bool IsSelected() const { return m_bSelected != 0; }
  void SetSelected(int selected) { m_bSelected = selected ? 1 : 0; }
  double GetDuration() const { return m_dDuration; }
  void SetDuration(double seconds) { m_dDuration = seconds; }
  void ReadFromChapter(CQVCONVIzrmmDVDChapterWrapper* chapter);
  void ApplyToChapter(CQVCONVIzrmmDVDChapterWrapper* chapter);
  virtual void Serialize(CArchive& ar);

 protected:
  INT32 m_bSelected = 1;
  double m_dDuration = 0;
};

class CQVCONVDVDStructTitle : public CRefCountImpl2<CZRTreeNode, CZRSubjectObserver> {
 public:
  CQVCONVDVDStructTitle() = default;

  int GetChapterCount() { return GetChildCount(); }
  // CInvalidArgException for a bad index.
  SmartPtr<CQVCONVDVDStructChapter> GetChapter(int index);
  SmartPtr<CQVCONVDVDStructChapter> AddChapter();

  int GetAudioTrackCount() const { return static_cast<int>(m_audioTracks.GetSize()); }
  int GetSubtitlesCount() const { return static_cast<int>(m_subtitles.GetSize()); }
  // CInvalidArgException for a bad index.
  SmartPtr<CQVCONVDVDAudioTrack> GetAudioTrack(int index);
  SmartPtr<CQVCONVDVDSubtitles> GetSubtitles(int index);
  void AddAudioTrack(CQVCONVDVDAudioTrack* track);
  void AddSubtitles(CQVCONVDVDSubtitles* subtitles);

  int GetSelectedAudioTrack() const { return m_nSelectedAudioTrack; }
  int GetSelectedSubtitles() const { return m_nSelectedSubtitles; }
  // Stored when it differs and is below the count; -1 turns subtitles off.
  void SelectAudioTrack(int index);
  void SelectSubtitles(int index);
  // The first subtitles when on, none when off.
  void EnableSubtitles(bool on);
  bool HasSubtitlesSelected() const { return m_nSelectedSubtitles != -1; }

  double GetDuration();
  double GetSelectedDuration();
  void SelectAllChapters(bool selected);
  bool AreAllChaptersSelected();
  bool HasSelectedChapters();

  void ReadFromTitle(CQVCONVIzrmmDVDTitleWrapper* title);
  void ApplyToTitle(CQVCONVIzrmmDVDTitleWrapper* title);
  virtual void Serialize(CArchive& ar);

 protected:
  CArray<SmartPtr<CQVCONVDVDAudioTrack>, const SmartPtr<CQVCONVDVDAudioTrack>&> m_audioTracks;
  CArray<SmartPtr<CQVCONVDVDSubtitles>, const SmartPtr<CQVCONVDVDSubtitles>&> m_subtitles;
  INT32 m_nSelectedAudioTrack = -1;
  INT32 m_nSelectedSubtitles = -1;
};

class CQVCONVDVDStructRoot : public CRefCountImpl2<CZRTreeNode, CZRSubjectObserver>, public IZRSerializable {
 public:
  // Empty: no titles, no current title, empty texts.
  CQVCONVDVDStructRoot();
  // Reads the DVD at the path (a drive root or a folder holding "VIDEO_TS.IFO") through a
  // converter of the converters cache; failures pass out and no root is built.
  explicit CQVCONVDVDStructRoot(const CString& path);
  ~CQVCONVDVDStructRoot() override;

  CString GetSourcePath() const { return m_strSourcePath; }
  CString GetDiscName() const { return m_strDiscName; }
  bool IsFromDrive() const { return m_bFromDrive; }
  int GetCurrentTitle() const { return m_nCurrentTitle; }
  bool HasCurrentTitle() const { return m_nCurrentTitle != -1; }

  int GetTitleCount() { return GetChildCount(); }
  // CInvalidArgException for a bad index.
  SmartPtr<CQVCONVDVDStructTitle> GetTitle(int index);
  SmartPtr<CQVCONVDVDStructTitle> AddTitle();

  void ReadFromSource(CQVCONVIzrmmDVDSourceWrapper* source);
  void ApplyToSource(CQVCONVIzrmmDVDSourceWrapper* source);

  double GetDuration();
  double GetSelectedDuration();
  // Both 1-based; (-1, -1) when nothing is selected.
  void FindLastSelectedChapter(int& title, int& chapter);
  void SelectAllChapters(bool selected);
  bool AreAllChaptersSelected();
  bool HasSelectedChapters();
  // On the current title, then the matching entry of every other title.
  void SelectAudioTrack(int index);
  void SelectSubtitles(int index);
  void EnableSubtitles(bool on);

  void Serialize(CArchive& ar) override;

 protected:
  void ReadFromPath();

  INT32 m_nCurrentTitle = -1;
  CString m_strSourcePath;
  CString m_strDiscName;
  bool m_bFromDrive = false;
};

// An empty root that a stored record is loaded into, or a scratch copy.
class CQVCONVDVDStructRootDummy : public CQVCONVDVDStructRoot {
 public:
  CQVCONVDVDStructRootDummy() = default;
};
