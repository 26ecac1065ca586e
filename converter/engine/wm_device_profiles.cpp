/*
 * Builds Windows Media profiles for portable devices. Each Build creates or loads a profile
 * through a profile manager, stores it in its holder and sets up the streams; GetProfile runs
 * Build and hands out a reference only on success. The smartphone, Zune and WP7 kinds start from
 * an empty profile and call AddAudioStream, then AddVideoStream, which search the manager's codec
 * formats for a match. The ZEN kind loads a system profile by id and rewrites its video stream
 * instead. The stream builders report by HRESULT and the manager functions throw; the Build
 * methods turn both into false.
 */
#include "engine/wm_device_profiles.h"

#include <atlbase.h>
#include <streams.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/exception.h"
#include "media/media_type.h"
#include "objects/wm_profiles.h"
#include "server/utility.h"

namespace {

const char16_t kMediaTypeVideo[] = u"{73646976-0000-0010-8000-00AA00389B71}";
const char16_t kMediaTypeAudio[] = u"{73647561-0000-0010-8000-00AA00389B71}";
const char16_t kFormatVideoInfo[] = u"{05589F80-C356-11CE-BF01-00AA0055595A}";
const char16_t kFormatWaveFormatEx[] = u"{05589F81-C356-11CE-BF01-00AA0055595A}";
const char16_t kSubtypeWMV3[] = u"{33564D57-0000-0010-8000-00AA00389B71}";
// The characters "WMV3" in little-endian order, as biCompression stores them. The same number
// forms the first group of kSubtypeWMV3, so the two must change together.
constexpr DWORD kFourccWMV3 = 0x33564D57;
// 353 is 0x161, the form in which it appears in the subtype GUID that AddAudioStream writes.
constexpr WORD kTagWMAudio = 353;
constexpr LONG kProfileVersion8 = 0x80000;
constexpr LONG kProfileVersion9 = 0x90000;

// Byte offsets of the WAVEFORMATEX fields the search reads.
constexpr size_t kWaveTag = 0, kWaveChannels = 2, kWaveSampleRate = 4, kWaveAvgBytes = 8, kWaveBlockAlign = 12;
// Reaches to the end of the block-align field: offset 12 plus 2 bytes. A block of at least this
// size makes the Read calls at the offsets above stay inside it.
constexpr size_t kWaveMinSize = 14;

// Ignores case, so GUID text matches whether its hex digits are upper or lower case. A null string
// matches nothing.
bool SameText(BSTR a, const char16_t* b) { return a && lstrcmpiW(a, b) == 0; }

// The bytes of a VT_UI1 array variant.
bool BytesOf(const VARIANT& v, std::vector<BYTE>& out) {
  if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) return false;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(v.parray, 1, &lo);
  SafeArrayGetUBound(v.parray, 1, &hi);
  void* p = nullptr;
  if (FAILED(SafeArrayAccessData(v.parray, &p))) return false;
  // Bounds are inclusive, so 0 to 87 gives 88 bytes. An empty array has an upper bound one below
  // the lower and gives 0 bytes, which the callers reject by their size checks.
  out.assign(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + (hi - lo + 1));
  SafeArrayUnaccessData(v.parray);
  return true;
}

// Copies the bytes into a new one-dimensional array. If the array cannot be allocated, the result
// is an empty variant.
CComVariant ByteArray(const std::vector<BYTE>& bytes) {
  CComVariant v;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) return v;
  void* p = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(array, &p))) {
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
  }
  // Setting type and pointer together hands the array to the CComVariant, whose destructor then
  // destroys it; it must not be destroyed separately.
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = array;
  return v;
}

template <class T>
T Read(const std::vector<BYTE>& b, size_t at) {
  T v{};
  // Copying avoids reading through a possibly misaligned pointer. There is no bounds check: the
  // caller must know that at + sizeof(T) fits in the block.
  std::memcpy(&v, b.data() + at, sizeof(T));
  return v;
}

// Sets the size (and optionally the FOURCC) in a VIDEOINFOHEADER block.
void SetVideoSize(VIDEOINFOHEADER& vih, LONG width, LONG height) {
  // Source and target rectangles follow the bitmap size so that the header describes one picture
  // size throughout. The rectangles' left and top are not touched.
  vih.rcSource.right = width;
  vih.rcSource.bottom = height;
  vih.rcTarget.right = width;
  vih.rcTarget.bottom = height;
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
}

}  // namespace

// ---- the holder ----

CZRWMProfile::CZRWMProfile(INT32 quality, INT32 width, INT32 height, double frameRate)
    : m_nQuality(quality), m_nWidth(width), m_nHeight(height), m_dFrameRate(frameRate) {}

CZRWMProfile::~CZRWMProfile() { SetProfile(nullptr); }

// Takes over the caller's reference without adding one and releases the profile held before. Null
// just empties the holder, which is how the destructor uses it.
void CZRWMProfile::SetProfile(IzrmmWMProfile* profile) {
  if (m_pProfile) m_pProfile->Release();
  m_pProfile = profile;
}

IzrmmWMProfile* CZRWMProfile::GetHeldProfile() const {
  // The added reference belongs to the caller, who must release it; the holder keeps its own.
  // Returns null when nothing is held.
  if (m_pProfile) m_pProfile->AddRef();
  return m_pProfile;
}

IzrmmWMProfile* CZRWMProfile::GetProfile() {
  // A profile whose build failed may lack a stream: a conversion must not run with it.
  if (!Build()) return nullptr;
  // Build runs on each call, so each successful call returns a newly built profile and the holder
  // drops the previous one.
  return GetHeldProfile();
}

// ---- the manager ----

IzrmmWMProfileManager* CreateWMProfileManager() {
  IzrmmWMProfileManager* manager = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_zrmmWMProfileManager, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IzrmmWMProfileManager), reinterpret_cast<void**>(&manager));
  if (FAILED(hr)) throw CZRHRFailedException(hr, nullptr, TRUE);
  // Covers a call that reports success but delivers no pointer, so callers can rely on a non-null
  // result. They own the reference, and the callers here take it with Attach, which adds none.
  if (!manager) throw CZRHRFailedException(E_NOINTERFACE, nullptr, TRUE);
  return manager;
}

// Returns a profile the caller must release, and throws instead of returning null. A null text is
// passed on as an empty string.
IzrmmWMProfile* LoadWMProfileFromText(LPCSTR text) {
  CComPtr<IzrmmWMProfileManager> manager;
  manager.Attach(CreateWMProfileManager());
  IzrmmWMProfile* profile = nullptr;
  HRESULT hr = manager->LoadProfileByData(CComBSTR(text ? text : ""), &profile);
  if (FAILED(hr)) throw CZRHRFailedException(hr, nullptr, TRUE);
  if (!profile) throw CZRHRFailedException(E_FAIL, nullptr, TRUE);
  return profile;
}

// ---- stream builders ----

// The frame duration needs a positive rate; a fractional rate (29.97, 0.5) keeps its fraction.
HRESULT AddVideoStream(IzrmmWMProfileManager* manager, IzrmmWMProfile* profile, LONG streamNumber, DWORD fourcc,
                       LONG bitrate, LONG width, LONG height, double frameRate, LONG quality, LONG keyFrameSpacing) {
  if (!manager || !profile) return E_POINTER;
  // Written as !(frameRate > 0) so that NaN is refused too; infinity is caught by isfinite. This
  // protects the division that computes the frame duration.
  if (!(frameRate > 0) || !std::isfinite(frameRate) || width <= 0 || height <= 0) return E_INVALIDARG;
  CComBSTR videoType(kMediaTypeVideo);
  LONG codecs = 0;
  HRESULT hr = manager->GetCodecInfoCount(videoType, &codecs);
  if (FAILED(hr)) return hr;
  CComPtr<IzrmmWMStreamConfig> config;
  CComPtr<IzrmmMediaTypeDisp> type;
  VIDEOINFOHEADER vih{};
  std::vector<BYTE> block;
  // Takes the first format whose header has the wanted FOURCC; setting config ends the outer loop
  // as well. Codecs or formats that cannot be read are skipped and do not fail the search.
  for (LONG c = 0; c < codecs && !config; ++c) {
    LONG formats = 0;
    if (FAILED(manager->GetCodecFormatCount(videoType, c, &formats))) continue;
    for (LONG f = 0; f < formats; ++f) {
      CComPtr<IzrmmWMStreamConfig> candidate;
      CComPtr<IzrmmMediaTypeDisp> candidateType;
      if (FAILED(manager->GetCodecFormat(videoType, c, f, &candidate)) || !candidate) continue;
      if (FAILED(candidate->GetMediaType(&candidateType)) || !candidateType) continue;
      CComBSTR formatType;
      if (FAILED(candidateType->get_formattype(&formatType)) || !SameText(formatType, kFormatVideoInfo)) continue;
      CComVariant data;
      if (FAILED(candidateType->GetFormatData(-1, &data)) || !BytesOf(data, block)) continue;
      if (block.size() < sizeof(VIDEOINFOHEADER)) continue;
      std::memcpy(&vih, block.data(), sizeof vih);
      if (vih.bmiHeader.biCompression != fourcc) continue;
      // The break must follow at once: block and vih still hold this format's data, and another
      // pass would overwrite them.
      config = candidate;
      type = candidateType;
      break;
    }
  }
  if (!config) return E_FAIL;

  vih.dwBitRate = static_cast<DWORD>(bitrate);
  SetVideoSize(vih, width, height);
  // Duration in units of 100 ns, rounded to the nearest: 29.97 gives 333667, 15 gives 666667, 0.5
  // gives 20000000.
  vih.AvgTimePerFrame = static_cast<REFERENCE_TIME>(std::llround(10000000.0 / frameRate));
  // Only the header part is replaced. Bytes that follow it in the block, such as codec data, go
  // back as the codec supplied them.
  std::memcpy(block.data(), &vih, sizeof vih);
  hr = type->SetFormatData(-1, ByteArray(block));
  if (SUCCEEDED(hr)) hr = config->put_Quality(quality);
  if (SUCCEEDED(hr)) hr = config->put_MaxKeyFrameSpacing(static_cast<double>(keyFrameSpacing));
  if (SUCCEEDED(hr)) hr = config->put_StreamNumber(streamNumber);
  if (SUCCEEDED(hr)) hr = config->put_StreamName(CComBSTR(u"Video Stream"));
  if (SUCCEEDED(hr)) hr = config->put_ConnectionName(CComBSTR(u"Video"));
  if (SUCCEEDED(hr)) hr = config->put_Bitrate(bitrate);
  // The edited type is put into the stream configuration before AddStream, which then receives the
  // finished configuration. From the first failed step on, the rest are skipped and that HRESULT
  // is returned.
  if (SUCCEEDED(hr)) hr = config->SetMediaType(type);
  if (SUCCEEDED(hr)) hr = profile->AddStream(config);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT AddAudioStream(IzrmmWMProfileManager* manager, IzrmmWMProfile* profile, LONG streamNumber, WORD formatTag,
                       LONG bitrate, LONG sampleRate, LONG channels, bool preferSmaller) {
  if (!manager || !profile) return E_POINTER;
  CComBSTR audioType(kMediaTypeAudio);
  LONG codecs = 0;
  HRESULT hr = manager->GetCodecInfoCount(audioType, &codecs);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> chosen;
  for (LONG c = 0; c < codecs; ++c) {
    LONG formats = 0;
    if (FAILED(manager->GetCodecFormatCount(audioType, c, &formats))) continue;
    for (LONG f = 0; f < formats; ++f) {
      CComPtr<IzrmmWMStreamConfig> candidate;
      CComPtr<IzrmmMediaTypeDisp> type;
      if (FAILED(manager->GetCodecFormat(audioType, c, f, &candidate)) || !candidate) continue;
      if (FAILED(candidate->GetMediaType(&type)) || !type) continue;
      CComBSTR formatType;
      if (FAILED(type->get_formattype(&formatType)) || !SameText(formatType, kFormatWaveFormatEx)) continue;
      CComVariant data;
      std::vector<BYTE> wave;
      if (FAILED(type->get_Format(&data)) || !BytesOf(data, wave) || wave.size() < kWaveMinSize) continue;
      LONG rateDiff = static_cast<LONG>(Read<DWORD>(wave, kWaveAvgBytes) * 8) - bitrate;
      // Codec rates are seldom exact multiples, so a difference under 250 bit/s is accepted. For
      // 16000 wanted, 1969 to 2031 bytes per second pass (15752 to 16248 bit/s), while 1968 gives
      // 15744 and is refused.
      if (rateDiff < -249 || rateDiff > 249) continue;
      if (static_cast<LONG>(Read<DWORD>(wave, kWaveSampleRate)) != sampleRate) continue;
      if (Read<WORD>(wave, kWaveChannels) != channels || Read<WORD>(wave, kWaveTag) != formatTag) continue;
      if (chosen.empty()) {
        chosen = wave;
        continue;
      }
      WORD align = Read<WORD>(wave, kWaveBlockAlign), chosenAlign = Read<WORD>(chosen, kWaveBlockAlign);
      // Among formats that match in rate, sampling, channels and tag, the block align decides:
      // smallest or largest as asked. On a tie the later format wins. The search therefore goes
      // through the whole list, unlike the video search.
      if (preferSmaller ? align <= chosenAlign : align >= chosenAlign) chosen = wave;
    }
  }
  if (chosen.empty()) return E_FAIL;

  CComPtr<IzrmmMediaTypeDisp> type;
  hr = CoCreateInstance(CLSID_zrmmMediaType, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmMediaTypeDisp),
                        reinterpret_cast<void**>(&type));
  if (FAILED(hr)) return hr;
  CString subtype;
  // The tag becomes the first group of the subtype GUID: 353 gives
  // {00000161-0000-0010-8000-00AA00389B71}.
  subtype.Format("{%.8X-0000-0010-8000-00AA00389B71}", static_cast<unsigned>(Read<WORD>(chosen, kWaveTag)));
  WORD blockAlign = Read<WORD>(chosen, kWaveBlockAlign);
  // The stream is declared with the chosen format's own rate, which may differ slightly from the
  // requested one.
  LONG chosenRate = static_cast<LONG>(Read<DWORD>(chosen, kWaveAvgBytes) * 8);
  hr = type->put_Type(CComBSTR(kMediaTypeAudio));
  if (SUCCEEDED(hr)) hr = type->put_SubType(CComBSTR(static_cast<LPCSTR>(subtype)));
  if (SUCCEEDED(hr)) hr = type->put_FixedSizeSamples(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = type->put_TemporalCompression(VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = type->put_SampleSize(blockAlign);
  if (SUCCEEDED(hr)) hr = type->put_formattype(CComBSTR(kFormatWaveFormatEx));
  if (SUCCEEDED(hr)) hr = type->SetFormatData(-1, ByteArray(chosen));
  if (FAILED(hr)) return hr;

  CComPtr<IzrmmWMStreamConfig> config;
  // The stream is created new from the profile and given the type built above, whereas
  // AddVideoStream reuses the codec's own configuration.
  hr = profile->CreateNewStream(CComBSTR(kMediaTypeAudio), &config);
  if (FAILED(hr)) return hr;
  if (!config) return E_FAIL;
  hr = config->put_StreamNumber(streamNumber);
  if (SUCCEEDED(hr)) hr = config->put_StreamName(CComBSTR(u"Audio Stream"));
  if (SUCCEEDED(hr)) hr = config->put_ConnectionName(CComBSTR(u"Audio"));
  if (SUCCEEDED(hr)) hr = config->put_Bitrate(chosenRate);
  if (SUCCEEDED(hr)) hr = config->SetMediaType(type);
  if (SUCCEEDED(hr)) hr = profile->AddStream(config);
  return FAILED(hr) ? hr : S_OK;
}

// ---- the device kinds ----

bool CZRWMProfile_SmartPhone::Build() {
  try {
    CComPtr<IzrmmWMProfileManager> manager;
    manager.Attach(CreateWMProfileManager());
    IzrmmWMProfile* profile = nullptr;
    HRESULT hr = manager->CreateEmptyProfile(kProfileVersion9, &profile);
    // Stored before the result is checked, so the holder releases the profile on each later exit.
    // After a failure it may hold an incomplete profile, and GetProfile then returns null.
    if (profile) SetProfile(profile);
    if (FAILED(hr) || !profile) return false;
    CComBSTR text(u"WMV For SmartPhones");
    if (FAILED(m_pProfile->put_Name(text)) || FAILED(m_pProfile->put_Description(text))) return false;
    // Audio is stream 1 and video stream 2, at 16000 and 45000 bit/s. Size and rate are fixed here
    // at 160 x 120 and 15 frames; the holder's own values are not used.
    if (FAILED(AddAudioStream(manager, m_pProfile, 1, kTagWMAudio, 16000, 22050, 1, true))) return false;
    return SUCCEEDED(AddVideoStream(manager, m_pProfile, 2, kFourccWMV3, 45000, 160, 120, 15.0, 0, 8));
  } catch (...) {
    return false;
  }
}

// Only the three quality levels have a system profile; another level is refused (empty id).
CString CZRWMProfile_ZEN::GetSystemProfileId(INT32 quality) {
  switch (quality) {
    case 0:
      return "{BBC75500-33D2-4466-B86B-122B201CC9AE}";
    case 1:
      return "{29B00C2B-09A9-48BD-AD09-CDAE117D1DA7}";
    case 2:
      return "{74D01102-E71A-4820-8F0D-13D2EC1E4872}";
    default:
      return CString();
  }
}

bool CZRWMProfile_ZEN::Build() {
  try {
    CComPtr<IzrmmWMProfileManager> manager;
    manager.Attach(CreateWMProfileManager());
    manager->put_SystemProfileVersion(kProfileVersion8);
    CString id = GetSystemProfileId(m_nQuality);
    // An unknown quality level ends here, before SetProfile, so a profile held from an earlier
    // build stays in place although Build reports false.
    if (id.IsEmpty()) return false;
    IzrmmWMProfile* profile = nullptr;
    manager->LoadProfileByID(CComBSTR(static_cast<LPCSTR>(id)), &profile);
    if (!profile) return false;
    SetProfile(profile);
    LONG streams = 0;
    m_pProfile->get_StreamCount(&streams);
    for (LONG i = 0; i < streams; ++i) {
      CComPtr<IzrmmWMStreamConfig> config;
      CComPtr<IzrmmMediaTypeDisp> type;
      if (FAILED(m_pProfile->GetStream(i, &config)) || !config) continue;
      if (FAILED(config->GetMediaType(&type)) || !type) continue;
      CComBSTR formatType;
      // Streams without a VIDEOINFOHEADER format, such as audio, are passed over and keep the
      // system profile's settings.
      if (FAILED(type->get_formattype(&formatType)) || !SameText(formatType, kFormatVideoInfo)) continue;
      CComVariant data;
      std::vector<BYTE> block;
      if (FAILED(type->GetFormatData(-1, &data)) || !BytesOf(data, block) || block.size() < sizeof(VIDEOINFOHEADER))
        continue;
      VIDEOINFOHEADER vih;
      std::memcpy(&vih, block.data(), sizeof vih);
      // FOURCC here and subtype below are changed together, since both name the codec. The
      // header's bit rate and frame duration stay as the system profile has them.
      vih.bmiHeader.biCompression = kFourccWMV3;
      SetVideoSize(vih, m_nWidth, m_nHeight);
      std::memcpy(block.data(), &vih, sizeof vih);
      type->SetFormatData(-1, ByteArray(block));
      type->put_SubType(CComBSTR(kSubtypeWMV3));
      config->SetMediaType(type);
      // The configuration is edited outside the profile, and ReconfigStream is the step that
      // passes the change back to it.
      m_pProfile->ReconfigStream(config);
    }
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

// Shared build of the Zune and WP7 kinds, which differ only in name and video bit rate. The keep
// callback stores the new profile through the concrete class and takes over its reference.
bool BuildPortableProfile(CZRWMProfile& holder, const char16_t* name, LONG videoBitrate,
                          void (*keep)(CZRWMProfile&, IzrmmWMProfile*)) {
  try {
    CComPtr<IzrmmWMProfileManager> manager;
    manager.Attach(CreateWMProfileManager());
    IzrmmWMProfile* profile = nullptr;
    HRESULT hr = manager->CreateEmptyProfile(kProfileVersion9, &profile);
    if (profile) keep(holder, profile);
    if (FAILED(hr) || !profile) return false;
    CComPtr<IzrmmWMProfile> held;
    // GetHeldProfile already added a reference, so Attach takes it without adding another; plain
    // assignment would leak one.
    held.Attach(holder.GetHeldProfile());
    CComBSTR text(name);
    held->put_Name(text);
    held->put_Description(text);
    if (FAILED(AddAudioStream(manager, held, 1, kTagWMAudio, 128000, 44100, 2, true))) return false;
    // Size and frame rate come from the holder. Values that AddVideoStream refuses, such as a
    // width of 0 or a rate of 0, make the build return false.
    return SUCCEEDED(AddVideoStream(manager, held, 2, kFourccWMV3, videoBitrate, holder.m_nWidth, holder.m_nHeight,
                                    holder.m_dFrameRate, 0, 10));
  } catch (...) {
    return false;
  }
}

}  // namespace

LONG CZRWMProfile_Zune::GetVideoBitrate() const {
  switch (m_nQuality) {
    case 0:
      return 400000;
    case 1:
      return 600000;
    // Level 2 and any level not listed get 800000, including level 3, which has a higher rate of
    // its own only for WP7.
    default:
      return 800000;
  }
}

LONG CZRWMProfile_WP7::GetVideoBitrate() const {
  switch (m_nQuality) {
    case 0:
      return 400000;
    case 1:
      return 600000;
    case 3:
      return 1200000;
    // Level 2 and unknown levels share this rate. Level 3 has its own case above, so an unknown
    // level does not get the highest rate.
    default:
      return 800000;
  }
}

bool CZRWMProfile_Zune::Build() {
  return BuildPortableProfile(*this, u"Zune", GetVideoBitrate(),
                              [](CZRWMProfile& h, IzrmmWMProfile* p) { static_cast<CZRWMProfile_Zune&>(h).SetProfile(p); });
}

bool CZRWMProfile_WP7::Build() {
  return BuildPortableProfile(*this, u"WP7", GetVideoBitrate(),
                              [](CZRWMProfile& h, IzrmmWMProfile* p) { static_cast<CZRWMProfile_WP7&>(h).SetProfile(p); });
}
