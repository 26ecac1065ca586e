// Profiles of our Windows Media runtime: streams, mutual exclusions and the profile itself, kept
// as values; the COM objects hand out copies of streams (changes take effect on ReconfigStream)
// and the profile's own mutual-exclusion objects.
#pragma once

#include <streams.h>

#include <string>
#include <vector>

#include "wmsdk.h"

namespace zrwmf {

// A named setting of a stream's property vault.
struct VaultProperty {
  std::u16string name;
  WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
  std::vector<BYTE> value;
};

// Everything a stream configuration holds.
struct StreamData {
  GUID type = GUID_NULL;
  WORD number = 0;
  std::u16string name, connection;
  DWORD bitrate = 0, bufferWindow = 3000;
  CMediaType mt;
  LONGLONG maxKeyFrameSpacing = 80000000;  // 100 ns units
  DWORD quality = 0;
  std::vector<VaultProperty> vault;
};

struct MutexData {
  GUID type = CLSID_WMMUTEX_Bitrate;
  std::vector<WORD> streams;
};

class CWMMutualExclusion;

struct ProfileData {
  WMT_VERSION version = WMT_VER_9_0;
  std::u16string name, description;
  GUID id = GUID_NULL;  // a system profile's identifier
  WMT_STORAGE_FORMAT storage = WMT_Storage_Format_V1;
  std::vector<StreamData> streams;
  std::vector<MutexData> mutexes;
};

// The stream configuration object: IWMStreamConfig with IWMVideoMediaProps (or IWMMediaProps)
// and IWMPropertyVault; also the writer's input properties (IWMInputMediaProps).
class CWMStreamConfig : public CUnknown,
                        public IWMStreamConfig,
                        public IWMVideoMediaProps,
                        public IWMInputMediaProps,
                        public IWMPropertyVault {
 public:
  explicit CWMStreamConfig(const StreamData& data, bool inputProps = false);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // A new object (one reference) over a copy of data.
  static HRESULT Create(const StreamData& data, IWMStreamConfig** pp);
  static HRESULT CreateInput(const StreamData& data, IWMInputMediaProps** pp);
  // The data of one of our stream configurations or input properties; null for a foreign one.
  static const StreamData* DataOf(IUnknown* obj);

  const StreamData& data() const { return data_; }

  // IWMStreamConfig
  STDMETHODIMP GetStreamType(GUID* p) override;
  STDMETHODIMP GetStreamNumber(WORD* p) override;
  STDMETHODIMP SetStreamNumber(WORD n) override;
  STDMETHODIMP GetStreamName(WCHAR* s, WORD* pcch) override;
  STDMETHODIMP SetStreamName(WCHAR* s) override;
  STDMETHODIMP GetConnectionName(WCHAR* s, WORD* pcch) override;
  STDMETHODIMP SetConnectionName(WCHAR* s) override;
  STDMETHODIMP GetBitrate(DWORD* p) override;
  STDMETHODIMP SetBitrate(DWORD n) override;
  STDMETHODIMP GetBufferWindow(DWORD* p) override;
  STDMETHODIMP SetBufferWindow(DWORD n) override;
  // IWMMediaProps / IWMVideoMediaProps
  STDMETHODIMP GetType(GUID* p) override;
  STDMETHODIMP GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcb) override;
  STDMETHODIMP SetMediaType(WM_MEDIA_TYPE* pType) override;
  STDMETHODIMP GetMaxKeyFrameSpacing(LONGLONG* p) override;
  STDMETHODIMP SetMaxKeyFrameSpacing(LONGLONG t) override;
  STDMETHODIMP GetQuality(DWORD* p) override;
  STDMETHODIMP SetQuality(DWORD q) override;
  // IWMInputMediaProps
  STDMETHODIMP GetGroupName(WCHAR* s, WORD* pcch) override;
  // IWMPropertyVault
  STDMETHODIMP GetPropertyCount(DWORD* p) override;
  STDMETHODIMP GetPropertyByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) override;
  STDMETHODIMP SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, BYTE* value, DWORD size) override;
  STDMETHODIMP GetPropertyByIndex(DWORD i, WCHAR* name, DWORD* nameLen, WMT_ATTR_DATATYPE* type, BYTE* value,
                                  DWORD* size) override;
  STDMETHODIMP CopyPropertiesFrom(IWMPropertyVault* other) override;
  STDMETHODIMP Clear() override;

 private:
  StreamData data_;
  bool input_;
};

class CWMMutualExclusion : public CUnknown, public IWMMutualExclusion {
 public:
  CWMMutualExclusion();
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  static CWMMutualExclusion* Of(IUnknown* obj);

  MutexData data;

  STDMETHODIMP GetStreams(WORD* array, WORD* pc) override;
  STDMETHODIMP AddStream(WORD n) override;
  STDMETHODIMP RemoveStream(WORD n) override;
  STDMETHODIMP GetType(GUID* p) override;
  STDMETHODIMP SetType(REFGUID t) override;
};

class CWMProfile : public CUnknown, public IWMProfile3 {
 public:
  CWMProfile();
  ~CWMProfile() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // A new profile (one reference) holding data.
  static HRESULT Create(const ProfileData& data, IWMProfile** pp);
  // The profile's data as values (mutual exclusions included); false for a foreign profile.
  static bool Snapshot(IWMProfile* profile, ProfileData* out);

  STDMETHODIMP GetVersion(WMT_VERSION* p) override;
  STDMETHODIMP GetName(WCHAR* s, DWORD* pcch) override;
  STDMETHODIMP SetName(const WCHAR* s) override;
  STDMETHODIMP GetDescription(WCHAR* s, DWORD* pcch) override;
  STDMETHODIMP SetDescription(const WCHAR* s) override;
  STDMETHODIMP GetStreamCount(DWORD* p) override;
  STDMETHODIMP GetStream(DWORD i, IWMStreamConfig** pp) override;
  STDMETHODIMP GetStreamByNumber(WORD n, IWMStreamConfig** pp) override;
  STDMETHODIMP RemoveStream(IWMStreamConfig* c) override;
  STDMETHODIMP RemoveStreamByNumber(WORD n) override;
  STDMETHODIMP AddStream(IWMStreamConfig* c) override;
  STDMETHODIMP ReconfigStream(IWMStreamConfig* c) override;
  STDMETHODIMP CreateNewStream(REFGUID type, IWMStreamConfig** pp) override;
  STDMETHODIMP GetMutualExclusionCount(DWORD* p) override;
  STDMETHODIMP GetMutualExclusion(DWORD i, IWMMutualExclusion** pp) override;
  STDMETHODIMP RemoveMutualExclusion(IWMMutualExclusion* me) override;
  STDMETHODIMP AddMutualExclusion(IWMMutualExclusion* me) override;
  STDMETHODIMP CreateNewMutualExclusion(IWMMutualExclusion** pp) override;
  STDMETHODIMP GetProfileID(GUID* p) override;
  STDMETHODIMP GetStorageFormat(WMT_STORAGE_FORMAT* p) override;
  STDMETHODIMP SetStorageFormat(WMT_STORAGE_FORMAT f) override;
  STDMETHODIMP GetExpectedPacketCount(QWORD duration, QWORD* p) override;

 private:
  ProfileData data_;                       // mutexes live in mutexes_ while the object lives
  std::vector<CWMMutualExclusion*> mutexes_;  // counted
};

// Text helpers of the runtime's two-call pattern: null buffer gives the length with the
// terminator; a short buffer gives an error.
HRESULT CopyOut(const std::u16string& s, WCHAR* buf, DWORD* pcch);
HRESULT CopyOut16(const std::u16string& s, WCHAR* buf, WORD* pcch);

// Format blocks that describe a stream: its picture or sound.
bool VideoHeaderOf(const AM_MEDIA_TYPE& mt, VIDEOINFOHEADER* out);
const WAVEFORMATEX* WaveOf(const AM_MEDIA_TYPE& mt);

}  // namespace zrwmf
