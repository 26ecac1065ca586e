// Typed access to the library's own DVD source filter: the source with its titles, each title
// with its chapters, audio streams and subpicture streams. Every call goes to the library;
// nothing is cached. A failing call raises CZRHRFailedException with the library's HRESULT.
#pragma once

#include <afx.h>

#include "core/refcount.h"
#include "engine/filter_wrapper.h"

struct IzrmmDVDSource;
struct IzrmmDVDTitle;
struct IzrmmDVDChapter;
struct IzrmmDVDAudioStream;
struct IzrmmDVDSubpictureStream;

class CQVCONVIzrmmDVDTitleWrapper;
class CQVCONVIzrmmDVDChapterWrapper;
class CQVCONVzrmmDVDAudioStreamWrapper;
class CQVCONVzrmmDVDSubpictureStreamWrapper;

// "DVD Source Filter": bound through a converter (SetHost, Rebind: the convert object's source
// filter) or given the filter's IzrmmDVDSource directly.
class CQVCONVIzrmmDVDSourceWrapper : public CQVCONVConverterSourceFilterWrapper<IzrmmDVDSource> {
 public:
  CQVCONVIzrmmDVDSourceWrapper();
  // Holds the interface (its own reference) from the start; no host.
  explicit CQVCONVIzrmmDVDSourceWrapper(IUnknown* source);
  ~CQVCONVIzrmmDVDSourceWrapper() override;

  int GetTitleCount();
  SmartPtr<CQVCONVIzrmmDVDTitleWrapper> GetTitle(int index);
  // A zrmmDVDSourceSelectedState value.
  void SetSelected(int state);
  // The first title whose state is Selected (1); -1 when none.
  int FindSelectedTitle();
};

class CQVCONVIzrmmDVDTitleWrapper : public CRefCountImpl<IRefCount> {
 public:
  explicit CQVCONVIzrmmDVDTitleWrapper(IzrmmDVDTitle* title);
  ~CQVCONVIzrmmDVDTitleWrapper() override;
  CQVCONVIzrmmDVDTitleWrapper(const CQVCONVIzrmmDVDTitleWrapper&) = delete;
  CQVCONVIzrmmDVDTitleWrapper& operator=(const CQVCONVIzrmmDVDTitleWrapper&) = delete;

  int GetChapterCount();
  SmartPtr<CQVCONVIzrmmDVDChapterWrapper> GetChapter(int index);
  // A zrmmDVDTitleSelectedState value.
  int GetSelectedState();
  int GetAudioStreamCount();
  SmartPtr<CQVCONVzrmmDVDAudioStreamWrapper> GetAudioStream(int index);
  int GetSubpictureStreamCount();
  SmartPtr<CQVCONVzrmmDVDSubpictureStreamWrapper> GetSubpictureStream(int index);
  int GetSelectedAudioStream();
  void SetSelectedAudioStream(int index);
  int GetSelectedSubpictureStream();
  void SetSelectedSubpictureStream(int index);

 protected:
  IzrmmDVDTitle* m_pTitle;
};

class CQVCONVIzrmmDVDChapterWrapper : public CRefCountImpl<IRefCount> {
 public:
  explicit CQVCONVIzrmmDVDChapterWrapper(IzrmmDVDChapter* chapter);
  ~CQVCONVIzrmmDVDChapterWrapper() override;
  CQVCONVIzrmmDVDChapterWrapper(const CQVCONVIzrmmDVDChapterWrapper&) = delete;
  CQVCONVIzrmmDVDChapterWrapper& operator=(const CQVCONVIzrmmDVDChapterWrapper&) = delete;

  // Seconds.
  double GetDuration();
  bool IsSelected();
  void SetSelected(bool selected);

 protected:
  IzrmmDVDChapter* m_pChapter;
};

class CQVCONVzrmmDVDAudioStreamWrapper : public CRefCountImpl<IRefCount> {
 public:
  explicit CQVCONVzrmmDVDAudioStreamWrapper(IzrmmDVDAudioStream* stream);
  ~CQVCONVzrmmDVDAudioStreamWrapper() override;
  CQVCONVzrmmDVDAudioStreamWrapper(const CQVCONVzrmmDVDAudioStreamWrapper&) = delete;
  CQVCONVzrmmDVDAudioStreamWrapper& operator=(const CQVCONVzrmmDVDAudioStreamWrapper&) = delete;

  int GetAudioFormat();
  int GetLanguage();
  int GetLanguageExtension();
  int GetChannels();

 protected:
  IzrmmDVDAudioStream* m_pStream;
};

class CQVCONVzrmmDVDSubpictureStreamWrapper : public CRefCountImpl<IRefCount> {
 public:
  explicit CQVCONVzrmmDVDSubpictureStreamWrapper(IzrmmDVDSubpictureStream* stream);
  ~CQVCONVzrmmDVDSubpictureStreamWrapper() override;
  CQVCONVzrmmDVDSubpictureStreamWrapper(const CQVCONVzrmmDVDSubpictureStreamWrapper&) = delete;
  CQVCONVzrmmDVDSubpictureStreamWrapper& operator=(const CQVCONVzrmmDVDSubpictureStreamWrapper&) = delete;

  int GetLanguage();
  int GetLanguageExtension();

 protected:
  IzrmmDVDSubpictureStream* m_pStream;
};
