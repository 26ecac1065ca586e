// What a conversion task starts from: the source with its kind and media facts, how the source
// file is reached, and which of its streams take part.
#pragma once

#include <afx.h>
#include <atltypes.h>

#include "core/serializable.h"
#include "core/subject.h"

class CQVCONVSourceInfo : public CRefCountImpl<CZRSubjectObserver>, public IZRSerializable {
 public:
  // An empty record, filled by Serialize.
  CQVCONVSourceInfo();
  // CZRException "Invalid or empty file name" for a bad path, "Invalid source file specified."
  // for a file without audio or video.
  explicit CQVCONVSourceInfo(LPCSTR path);
  ~CQVCONVSourceInfo() override;

  virtual BOOL HasAudio() const { return m_bHasAudio; }
  virtual BOOL HasVideo() const { return m_bHasVideo; }
  virtual BOOL HasDuration() const { return m_dDuration * 1000.0 > 0.0; }
  virtual double GetDuration() const { return m_dDuration; }
  virtual CSize GetVideoSize() const { return CSize(m_nWidth, m_nHeight); }
  // The picture's size as shown (its pixels may not be square): what a target size is chosen and
  // fitted by. Read with the media facts, not kept in the record: GetVideoSize's after a load.
  CSize GetVideoDisplaySize() const { return CSize(m_nDisplayWidth > 0 ? m_nDisplayWidth : m_nWidth, m_nHeight); }
  virtual INT32 GetReservedValue() const { return m_nReserved; }
  virtual BOOL GetCapabilityFlag1() const { return m_bCapability1; }
  virtual BOOL GetCapabilityFlag2() const { return m_bCapability2; }
  virtual BOOL GetCapabilityFlag3() const { return m_bCapability3; }
  virtual BOOL IsMP3Audio() const;
  virtual BOOL WritesNoTarget() const { return FALSE; }
  virtual ULONGLONG GetFileSize() const { return m_nFileSize; }

  BOOL IsDVD() const { return m_bDVD; }
  const CString& GetVideoSubtype() const { return m_strVideoSubtype; }
  const CString& GetAudioSubtype() const { return m_strAudioSubtype; }

  void Serialize(CArchive& ar) override;

  LONG AddRef() override { return CRefCountImpl<CZRSubjectObserver>::AddRef(); }
  LONG Release() override { return CRefCountImpl<CZRSubjectObserver>::Release(); }

  CString m_strPath;  // read by the task directly

 protected:
  void ResetRecord();
  void DetectSourceKind();
  void SetDVDDefaults();
  void SetAudioCDDefaults();
  void ReadMediaInformation();

  double m_dDuration = 0.0;
  BOOL m_bHasAudio = 0;
  BOOL m_bHasVideo = 0;
  BOOL m_bCapability1 = 0;
  BOOL m_bCapability2 = 0;
  BOOL m_bCapability3 = 0;
  INT32 m_nWidth = 0;
  INT32 m_nHeight = 0;
  INT32 m_nDisplayWidth = 0;  // 0: as m_nWidth
  INT32 m_nReserved = 0;
  CString m_strVideoSubtype;
  CString m_strAudioSubtype;
  ULONGLONG m_nFileSize = 0;
  BOOL m_bDVD = 0;
};

// How the task reaches its source file.
class CQVCONVSourceFileProxy : public ISubjectImpl {
 public:
  enum { StateReady = 0, StateNeedsPrepare = 1, StatePreparing = 3 };

  virtual INT32 GetState() = 0;
  virtual INT32 GetPreparePercent() = 0;
  virtual void Prepare() = 0;
  virtual CString GetLocalPath() = 0;

 protected:
  CString m_strPath;
};

class CQVCONVLocalSourceFileProxy : public CRefCountImpl<CQVCONVSourceFileProxy> {
 public:
  explicit CQVCONVLocalSourceFileProxy(LPCSTR path) { m_strPath = path; }

  INT32 GetState() override { return StateReady; }
  INT32 GetPreparePercent() override { return 0; }
  // CZRInternalException: a local file needs no preparation.
  void Prepare() override;
  // CZRException "Not ready yet" unless ready.
  CString GetLocalPath() override;
};

// Stream bits of the conversion object: 1 audio, 2 video, 4 closed captions, 8 MIDI, 16 other.
class CQVCONVStreamsInfo : public CRefCountImpl<CZRSubjectObserver>, public IZRSerializable {
 public:
  static int StreamsInfoChanged;

  explicit CQVCONVStreamsInfo(DWORD available) : m_nAvailable(available), m_nSelected(available) {}

  void Serialize(CArchive& ar) override;

  LONG AddRef() override { return CRefCountImpl<CZRSubjectObserver>::AddRef(); }
  LONG Release() override { return CRefCountImpl<CZRSubjectObserver>::Release(); }

  DWORD m_nAvailable;
  DWORD m_nSelected;
};
