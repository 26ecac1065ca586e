// The process-wide raw material of the target format's offers: the installed compressors (asked
// of the library once) and the target formats the converter offers.
#pragma once

#include <afx.h>

#include "core/enumeration.h"
#include "core/subject.h"
#include "text/string_depository.h"

class CZRConverterTargetFormats;

class CQVCONVAvailableCodecs : public CRefCountImpl<CZRSubjectObserver> {
 public:
  CQVCONVAvailableCodecs();
  ~CQVCONVAvailableCodecs() override;

  // Copies the offered list (all compressors, "<No Recompression>" last) into the target.
  void GetVideoCodecs(IZREnumeration<CString>& target);
  void GetAudioCodecs(IZREnumeration<CString>& target);

  // Sorts a compressor list by label, makers' labels first (the video list also by priority).
  static void SortList(CZREnumeration<CString>& list, bool video);
  // True when the friendly name is not on the video (A) or audio (B) exclusion list.
  static bool IsNotExcludedA(LPCSTR friendlyName);
  static bool IsNotExcludedB(LPCSTR friendlyName);

  LONG AddRef() override { return CRefCountImpl<CZRSubjectObserver>::AddRef(); }
  LONG Release() override { return CRefCountImpl<CZRSubjectObserver>::Release(); }

 protected:
  void BuildLists(bool video);

  SmartPtr<CZREnumeration<CString>> m_allVideo;
  SmartPtr<CZREnumeration<CString>> m_allAudio;
  SmartPtr<CZREnumeration<CString>> m_screenedVideo;
  SmartPtr<CZREnumeration<CString>> m_screenedAudio;
  BOOL m_bShowAll = 1;
};

class CQVCONVAvailableFormats : public CRefCountImpl<IRefCount> {
 public:
  CQVCONVAvailableFormats();
  ~CQVCONVAvailableFormats() override;

  SmartPtr<CZRConverterTargetFormats> GetFormatTable() { return m_table; }
  // Empties the target, then appends (id, name) of every offered format the source can give.
  void AddCompatibleFormats(IZREnumeration<LONG>& target, BOOL audioAndVideo, BOOL audio, BOOL video,
                            BOOL exclusive);
  // The still-image format's extension at the index; "unknown" outside the list.
  CString GetStillExtension(int index);

 protected:
  SmartPtr<CZRConverterTargetFormats> m_table;
  CStringArray m_stillExtensions;
};

// The process-wide lists, made on the first call (new references).
SmartPtr<CQVCONVAvailableCodecs> GetAvailableCodecs();
SmartPtr<CQVCONVAvailableFormats> GetAvailableFormats();

// The makers' encoders that are never offered, by id.
const CZRStringDepository& ExcludedEncoders();

// Gives back the process-wide lists (program end; tests start afresh with it).
void ReleaseAvailableLists();
