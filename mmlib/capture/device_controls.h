// The small objects through which a capture client controls the devices themselves: the audio
// device's input lines (CzrmmAudioInputs of CzrmmAudioInput, over IAMAudioInputMixer, with the
// collection's settings spread over the lines where the device's own mixer lacks them) and the
// video device's decoder, camera and proc-amp controls, each forwarding to its DirectShow
// interface. The capture object makes and binds them; clients cannot create them.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>

#include "capture/capture_entry_list.h"
#include "server/error_text.h"
#include "server/utility.h"

// These class ids are used twice: as the template argument of each object's CzrmmError base and in
// the class entries of the type information. DEFINE_GUID only declares a constant unless INITGUID
// is defined first, so some source of the module has to supply the definitions.
DEFINE_GUID(CLSID_zrmmAudioInputs, 0x00171060, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmAudioInput, 0x0017105E, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmAnalogVideoDecoder, 0x0017108B, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E,
            0x3F);
DEFINE_GUID(CLSID_zrmmCameraControl, 0x00171069, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmVideoProcAmp, 0x00171081, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// Each standard is one bit, so a LONG can carry a set: 0x11 means NTSC_M (0x1) together with PAL_B
// (0x10), and 0 is the empty set. The values equal DirectShow's AnalogVideoStandard, and the type
// information repeats them as literals, so change both places together.
enum zrmmAnalogVideoStandard : LONG {
  zrmmAnalogVideo_None = 0,
  zrmmAnalogVideo_NTSC_M = 0x1,
  zrmmAnalogVideo_NTSC_M_J = 0x2,
  zrmmAnalogVideo_NTSC_433 = 0x4,
  zrmmAnalogVideo_PAL_B = 0x10,
  zrmmAnalogVideo_PAL_D = 0x20,
  zrmmAnalogVideo_PAL_G = 0x40,
  zrmmAnalogVideo_PAL_H = 0x80,
  zrmmAnalogVideo_PAL_I = 0x100,
  zrmmAnalogVideo_PAL_M = 0x200,
  zrmmAnalogVideo_PAL_N = 0x400,
  zrmmAnalogVideo_PAL_60 = 0x800,
  zrmmAnalogVideo_SECAM_B = 0x1000,
  zrmmAnalogVideo_SECAM_D = 0x2000,
  zrmmAnalogVideo_SECAM_G = 0x4000,
  zrmmAnalogVideo_SECAM_H = 0x8000,
  zrmmAnalogVideo_SECAM_K = 0x10000,
  zrmmAnalogVideo_SECAM_K1 = 0x20000,
  zrmmAnalogVideo_SECAM_L = 0x40000,
  zrmmAnalogVideo_SECAM_L1 = 0x80000,
  zrmmAnalogVideo_PAL_N_COMBO = 0x100000,
};

// These are consecutive indexes, not bits, and must not be combined. They equal DirectShow's
// CameraControlProperty values, so a property number needs no translation on its way to the
// device.
enum zrmmCameraControlProperty : LONG {
  zrmmCameraControl_Pan = 0,
  zrmmCameraControl_Tilt = 1,
  zrmmCameraControl_Roll = 2,
  zrmmCameraControl_Zoom = 3,
  zrmmCameraControl_Exposure = 4,
  zrmmCameraControl_Iris = 5,
  zrmmCameraControl_Focus = 6,
};

// These are bits: in the capability flags of GetRange a value of 3 means that both automatic and
// manual control are supported, while Set takes the mode wanted for the property.
enum zrmmCameraControlFlags : LONG {
  zrmmCameraControl_Flags_Auto = 1,
  zrmmCameraControl_Flags_Manual = 2,
};

// Numbered like DirectShow's VideoProcAmpProperty. The numbers overlap those of the camera
// properties, so a number has a meaning only together with its interface: 3 is Saturation here and
// Zoom there.
enum zrmmVideoProcAmpProperty : LONG {
  zrmmVideoProcAmp_Brightness = 0,
  zrmmVideoProcAmp_Contrast = 1,
  zrmmVideoProcAmp_Hue = 2,
  zrmmVideoProcAmp_Saturation = 3,
  zrmmVideoProcAmp_Sharpness = 4,
  zrmmVideoProcAmp_Gamma = 5,
  zrmmVideoProcAmp_ColorEnable = 6,
  zrmmVideoProcAmp_WhiteBalance = 7,
  zrmmVideoProcAmp_BacklightCompensation = 8,
  zrmmVideoProcAmp_Gain = 9,
};

enum zrmmVideoProcAmpFlags : LONG {
  zrmmVideoProcAmp_Flags_Auto = 1,
  zrmmVideoProcAmp_Flags_Manual = 2,
};

// The order of the methods is the vtable layout that early-bound clients are compiled against, so
// inserting, removing or reordering one breaks them. TrebleRange and BassRange have no setter.
ZR_INTERFACE(IzrmmAudioInput, "0017105F-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Name)(BSTR * pName) PURE;
  STDMETHOD(get_FriendlyName)(BSTR * pName) PURE;
  STDMETHOD(get_Enable)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(put_Enable)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_Mono)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(put_Mono)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_MixLevel)(double* pValue) PURE;
  STDMETHOD(put_MixLevel)(double value) PURE;
  STDMETHOD(get_Pan)(double* pValue) PURE;
  STDMETHOD(put_Pan)(double value) PURE;
  STDMETHOD(get_Loudness)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(put_Loudness)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_Treble)(double* pValue) PURE;
  STDMETHOD(put_Treble)(double value) PURE;
  STDMETHOD(get_TrebleRange)(double* pValue) PURE;
  STDMETHOD(get_Bass)(double* pValue) PURE;
  STDMETHOD(put_Bass)(double value) PURE;
  STDMETHOD(get_BassRange)(double* pValue) PURE;
};

// Repeats the mixer properties of a single line, here for the device as a whole, after the four
// members that reach the lines. As with the line's interface, the id and the method order are a
// binary contract.
ZR_INTERFACE(IzrmmAudioInputs, "00171061-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmAudioInput * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(Find)(BSTR name, LONG * pIndex) PURE;
  STDMETHOD(get_Enable)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(put_Enable)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_Mono)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(put_Mono)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_MixLevel)(double* pValue) PURE;
  STDMETHOD(put_MixLevel)(double value) PURE;
  STDMETHOD(get_Pan)(double* pValue) PURE;
  STDMETHOD(put_Pan)(double value) PURE;
  STDMETHOD(get_Loudness)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(put_Loudness)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_Treble)(double* pValue) PURE;
  STDMETHOD(put_Treble)(double value) PURE;
  STDMETHOD(get_TrebleRange)(double* pValue) PURE;
  STDMETHOD(get_Bass)(double* pValue) PURE;
  STDMETHOD(put_Bass)(double value) PURE;
  STDMETHOD(get_BassRange)(double* pValue) PURE;
};

// AvailableTVFormats, HorizontalLocked and NumberOfLines report the state or abilities of the
// device and so have no setter.
ZR_INTERFACE(IzrmmAnalogVideoDecoder, "0017108C-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_AvailableTVFormats)(LONG * pValue) PURE;
  STDMETHOD(get_TVFormat)(LONG * pValue) PURE;
  STDMETHOD(put_TVFormat)(LONG value) PURE;
  STDMETHOD(get_HorizontalLocked)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(get_VCRHorizontalLocking)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(put_VCRHorizontalLocking)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_NumberOfLines)(LONG * pValue) PURE;
  STDMETHOD(get_OutputEnable)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(put_OutputEnable)(VARIANT_BOOL value) PURE;
};

// The property and the flags are plain LONG, so the interface itself does not limit them to the
// enum values above.
ZR_INTERFACE(IzrmmCameraControl, "0017106A-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(GetRange)(LONG property, LONG * pMin, LONG * pMax, LONG * pSteppingDelta, LONG * pDefault,
                      LONG * pCapsFlags) PURE;
  STDMETHOD(Set)(LONG property, LONG value, LONG flags) PURE;
  STDMETHOD(Get)(LONG property, LONG * pValue, LONG * pFlags) PURE;
};

// Has the same three signatures as the camera control but its own id and property numbering, so
// the two are not interchangeable.
ZR_INTERFACE(IzrmmVideoProcAmp, "00171082-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(GetRange)(LONG property, LONG * pMin, LONG * pMax, LONG * pSteppingDelta, LONG * pDefault,
                      LONG * pCapsFlags) PURE;
  STDMETHOD(Set)(LONG property, LONG value, LONG flags) PURE;
  STDMETHOD(Get)(LONG property, LONG * pValue, LONG * pFlags) PURE;
};

// Declared ahead because a line keeps a pointer to its collection and befriends it, while the
// collection in turn needs the complete line class.
class CzrmmAudioInputs;

// The mixer properties; a bit set says which are spread over the lines.
enum AudioMixerProperty : DWORD {
  kMixBass = 0x01,
  kMixTreble = 0x02,
  kMixLoudness = 0x04,
  kMixPan = 0x08,
  kMixLevel = 0x10,
  kMixMono = 0x20,
  kMixEnable = 0x40,
  // The union of the seven bits above: 0x01 + 0x02 + 0x04 + 0x08 + 0x10 + 0x20 + 0x40 = 0x7F. A
  // new property must widen this mask. The 0x100 bit lies outside it, so masking with this value
  // drops that bit.
  kMixAllProperties = 0x7F,
  // Enable imitated by muting the filter's mix level.
  kMixEnableByLevel = 0x100,
};

// The properties that a mixer can read and write back, each written once with its own value.
DWORD ProbeMixer(IAMAudioInputMixer* mixer);

// One input line of the audio device (an input pin).
class ATL_NO_VTABLE CzrmmAudioInput : public CComObjectRootEx<CComSingleThreadModel>,
                                      public CCaptureListEntry<CzrmmAudioInput>,
                                      public IDispatchImpl<IzrmmAudioInput>,
                                      public IzrmmObjectWrapper,
                                      public ISupportErrorInfo,
                                      public CzrmmError<CLSID_zrmmAudioInput, IID_IzrmmAudioInput> {
 public:
  // QueryInterface answers only for what is listed here, even if the class derives from more. ATL
  // takes the object's IUnknown from the first entry, which therefore has to stay a plain
  // interface entry. IDispatch names IzrmmAudioInput as the base to cast through.
  BEGIN_COM_MAP(CzrmmAudioInput)
  COM_INTERFACE_ENTRY(IzrmmAudioInput)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmAudioInput)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // The line gets its own settings back.
  void FinalRelease() { SetPin(nullptr); }

  STDMETHODIMP get_Name(BSTR* pName) override;
  STDMETHODIMP get_FriendlyName(BSTR* pName) override;
  STDMETHODIMP get_Enable(VARIANT_BOOL* pValue) override;
  STDMETHODIMP put_Enable(VARIANT_BOOL value) override;
  STDMETHODIMP get_Mono(VARIANT_BOOL* pValue) override;
  STDMETHODIMP put_Mono(VARIANT_BOOL value) override;
  STDMETHODIMP get_MixLevel(double* pValue) override;
  STDMETHODIMP put_MixLevel(double value) override;
  STDMETHODIMP get_Pan(double* pValue) override;
  STDMETHODIMP put_Pan(double value) override;
  STDMETHODIMP get_Loudness(VARIANT_BOOL* pValue) override;
  STDMETHODIMP put_Loudness(VARIANT_BOOL value) override;
  STDMETHODIMP get_Treble(double* pValue) override;
  STDMETHODIMP put_Treble(double value) override;
  STDMETHODIMP get_TrebleRange(double* pValue) override;
  STDMETHODIMP get_Bass(double* pValue) override;
  STDMETHODIMP put_Bass(double value) override;
  STDMETHODIMP get_BassRange(double* pValue) override;
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // Binds the line's pin (null: none); a line given up gets its own settings back.
  void SetPin(IPin* pin);

  // The collection's settings, combined with the line's own (used by the collection).
  HRESULT SetMasterBass(double x);
  HRESULT SetMasterTreble(double x);
  // The switches travel as BOOL, the type of IAMAudioInputMixer, and not as the VARIANT_BOOL of
  // the automation methods. TRUE is 1 and VARIANT_TRUE is -1, so convert between them and do not
  // compare them directly.
  HRESULT SetMasterLoudness(BOOL b);
  HRESULT SetMasterMono(BOOL b);
  HRESULT SetMasterEnable(BOOL b);
  // The master setters take one double or one BOOL so that the collection's Put can receive them
  // as its member pointer. Changing a parameter type here breaks the match with the mixer's setter
  // there.
  HRESULT SetMasterPan(double x);
  HRESULT SetMasterMixLevel(double x);

  // Returns the pointer without adding a reference: it may be null, and a caller that keeps it
  // beyond the line's binding has to add its own.
  IAMAudioInputMixer* Mixer() const { return m_mixer; }
  DWORD EmulatedFlags() const { return m_emulated; }

 private:
  // No public member sets m_collection; this friendship lets the collection reach it and the other
  // private state of its lines.
  friend class CzrmmAudioInputs;

  HRESULT Ready() const;
  // Reads the line's value into the own value unless the property is already combined.
  HRESULT KeepOwn(DWORD bit);
  // Writes the combination of the own value and the collection's value of a property.
  HRESULT WriteCombined(DWORD bit);
  // V is the caller's type and W the mixer's: for Mono they are VARIANT_BOOL and BOOL, for Bass
  // both are double. W is deduced from the own value and from the getter, and the two must agree
  // exactly, so the literal 0 in place of 0.0 for a double property does not compile.
  template <class V, class W>
  HRESULT Get(DWORD bit, V* out, W own, HRESULT (STDMETHODCALLTYPE IAMAudioInputMixer::*get)(W*));

  CComPtr<IPin> m_pin;
  CComPtr<IAMAudioInputMixer> m_mixer;
  // A client's reference can keep a line alive after the collection is gone, so this pointer has
  // to be cleared before the collection goes away.
  CzrmmAudioInputs* m_collection = nullptr;  // not counted
  // A set of AudioMixerProperty bits, to be tested with & and not compared as a whole; 0 means
  // that no property is combined.
  DWORD m_emulated = 0;
  // The line's own settings.
  double m_bass = 0, m_treble = 0, m_pan = 0, m_mixLevel = 1.0;
  BOOL m_loudness = FALSE, m_mono = FALSE, m_enable = TRUE;
  // What the collection applied.
  double m_bassOffset = 0, m_trebleOffset = 0, m_panOffset = 0, m_mixLevelFactor = 1.0;
  // The starting values change nothing: 0 is neutral for an offset and 1.0 for a factor, so an own
  // level of 0.8 times 1.0 stays 0.8. The switches start equal to the line's own: loudness and
  // mono off, enable on.
  BOOL m_loudnessMaster = FALSE, m_monoMaster = FALSE, m_enableMaster = TRUE;
};

// The audio device's input lines.
class ATL_NO_VTABLE CzrmmAudioInputs : public CComObjectRootEx<CComSingleThreadModel>,
                                       public IDispatchImpl<IzrmmAudioInputs>,
                                       public IzrmmObjectWrapper,
                                       public ISupportErrorInfo,
                                       public CzrmmError<CLSID_zrmmAudioInputs, IID_IzrmmAudioInputs> {
 public:
  // There is no entry for IEnumVARIANT, so the enumerator is to be had from get__NewEnum and not
  // by querying the collection.
  BEGIN_COM_MAP(CzrmmAudioInputs)
  COM_INTERFACE_ENTRY(IzrmmAudioInputs)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmAudioInputs)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  void FinalRelease() { SetFilter(nullptr); }

  STDMETHODIMP get_Count(LONG* pCount) override;
  STDMETHODIMP Item(LONG index, IzrmmAudioInput** ppItem) override;
  STDMETHODIMP get__NewEnum(IUnknown** ppEnum) override;
  STDMETHODIMP Find(BSTR name, LONG* pIndex) override;
  STDMETHODIMP get_Enable(VARIANT_BOOL* pValue) override;
  STDMETHODIMP put_Enable(VARIANT_BOOL value) override;
  STDMETHODIMP get_Mono(VARIANT_BOOL* pValue) override;
  STDMETHODIMP put_Mono(VARIANT_BOOL value) override;
  STDMETHODIMP get_MixLevel(double* pValue) override;
  STDMETHODIMP put_MixLevel(double value) override;
  STDMETHODIMP get_Pan(double* pValue) override;
  STDMETHODIMP put_Pan(double value) override;
  STDMETHODIMP get_Loudness(VARIANT_BOOL* pValue) override;
  STDMETHODIMP put_Loudness(VARIANT_BOOL value) override;
  STDMETHODIMP get_Treble(double* pValue) override;
  STDMETHODIMP put_Treble(double value) override;
  STDMETHODIMP get_TrebleRange(double* pValue) override;
  STDMETHODIMP get_Bass(double* pValue) override;
  STDMETHODIMP put_Bass(double value) override;
  STDMETHODIMP get_BassRange(double* pValue) override;
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // Binds the audio device (null: none) and rebuilds the lines.
  HRESULT SetFilter(IBaseFilter* filter);

  // The mix level without the rules of an imitated Enable.
  HRESULT GetRawMixLevel(double* pValue);
  HRESULT PutRawMixLevel(double value);

  DWORD EmulatedFlags() const { return m_emulated; }
  // The reference stays with the collection; the result is null while no device is bound.
  IBaseFilter* Filter() const { return m_filter; }

 private:
  // Friendship is not mutual in C++, so it is granted here as well: through m_collection a line
  // can use the private members of its collection.
  friend class CzrmmAudioInput;

  // The filter is bound and settled (its state answered within 5000 ms).
  HRESULT Ready() const;
  void RemoveItems();
  // A property set on the filter's own mixer, or spread over the lines when emulated.
  template <class V>
  HRESULT Put(DWORD bit, V value, V* store, HRESULT (CzrmmAudioInput::*master)(V),
              HRESULT (STDMETHODCALLTYPE IAMAudioInputMixer::*put)(V));
  // Takes two types as the line's Get does. Put has a single V for the value, the store, the
  // line's master setter and the mixer's setter, so a VARIANT_BOOL has to be turned into a BOOL
  // before Put is called.
  template <class V, class W>
  HRESULT Get(DWORD bit, V* out, W own, HRESULT (STDMETHODCALLTYPE IAMAudioInputMixer::*get)(W*));

  CComPtr<IBaseFilter> m_filter;
  // The mixer of the device filter itself, distinct from the mixer that each line holds for its
  // own pin.
  CComPtr<IAMAudioInputMixer> m_masterMixer;
  CCaptureEntryList<CzrmmAudioInput> m_items;
  DWORD m_emulated = 0;
  double m_bass = 0, m_treble = 0, m_pan = 0, m_mixLevel = 1.0;
  // The types match the V* store parameter of Put: double for the levels above, BOOL for the
  // switches. The starting values are those of a line's own settings.
  BOOL m_loudness = FALSE, m_mono = FALSE, m_enable = TRUE;
  double m_bassRange = 1000000.0, m_trebleRange = 1000000.0;
  double m_savedMixLevel = 0;
};

// A control object over one device interface I (Itf the automation interface).
template <class T, class Itf, class I, const CLSID& Clsid>
class ATL_NO_VTABLE CzrmmDeviceControl : public CComObjectRootEx<CComSingleThreadModel>,
                                         public IDispatchImpl<Itf>,
                                         public IzrmmObjectWrapper,
                                         public ISupportErrorInfo,
                                         public CzrmmError<Clsid, __uuidof(Itf)> {
 public:
  // The map is built for T, because the interface offsets must be those of the final class. T
  // therefore has to derive from this template, and the three controls below inherit the map
  // without declaring one.
  BEGIN_COM_MAP(T)
  COM_INTERFACE_ENTRY(Itf)
  COM_INTERFACE_ENTRY2(IDispatch, Itf)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override {
    if (!ppObject) return E_POINTER;
    *ppObject = nullptr;
    // The result was cleared first, so the caller finds null on this path too. Unlike Forward, the
    // wrapper methods return the bare code and set no error info.
    if (!m_device) return E_NOINTERFACE;
    // COM requires the same IUnknown pointer from an object at each query, so clients can compare
    // results to identify the device. The caller owns the reference that this adds.
    return m_device->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
  }
  // A given object must have I (else its failure, the bound one kept); null unbinds.
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override {
    // The interface is fetched into a local, so a failed query returns before the bound device is
    // touched. With a null pObject the local simply stays null, and the assignment below then
    // unbinds.
    CComPtr<I> device;
    if (pObject) {
      HRESULT hr = pObject->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&device));
      if (FAILED(hr)) return hr;
    }
    // The assignment adds a reference to the new device and releases the old one; the local then
    // gives up its own. Setting the bound device again leaves its count as it was.
    m_device = device;
    return S_OK;
  }
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
    // S_FALSE is a success code, so callers must compare with S_OK instead of using SUCCEEDED.
    // Only the automation interface is claimed, in line with the wrapper methods, which set no
    // error info.
    return IsEqualIID(riid, __uuidof(Itf)) ? S_OK : S_FALSE;
  }

  // Gives out no reference, and null while unbound; the pointer may become invalid at the next
  // SetWrappedObject.
  I* Device() const { return m_device; }

 protected:
  // Forwards one call: E_NOINTERFACE without the interface, a device failure with error info.
  template <class F>
  HRESULT Forward(F call) {
    // The this-> is required: Error comes from a base that depends on the template parameters, and
    // an unqualified name would not be looked up there.
    if (!m_device) return this->Error(E_NOINTERFACE);
    HRESULT hr = call(m_device.p);
    // Success codes are flattened: if the device returns S_FALSE (1), FAILED is false and the
    // client gets S_OK. A method that needs the exact code has to pick it up inside its callable.
    return FAILED(hr) ? this->Error(hr) : S_OK;
  }

  // Starts null, so forwarded calls fail with E_NOINTERFACE until SetWrappedObject has bound a
  // device.
  CComPtr<I> m_device;
};

// Passes itself as T for the COM map. ATL_NO_VTABLE leaves the vtable pointer unset while this
// class is being constructed, so a constructor here must not call virtual methods; the object has
// to be completed by a class such as CComObject.
class ATL_NO_VTABLE CzrmmAnalogVideoDecoder
    : public CzrmmDeviceControl<CzrmmAnalogVideoDecoder, IzrmmAnalogVideoDecoder, IAMAnalogVideoDecoder,
                                CLSID_zrmmAnalogVideoDecoder> {
 public:
  STDMETHODIMP get_AvailableTVFormats(LONG* pValue) override;
  STDMETHODIMP get_TVFormat(LONG* pValue) override;
  STDMETHODIMP put_TVFormat(LONG value) override;
  // IAMAnalogVideoDecoder reports this state as a long, so a nonzero value such as 1 has to become
  // VARIANT_TRUE (-1) for automation clients.
  STDMETHODIMP get_HorizontalLocked(VARIANT_BOOL* pValue) override;
  STDMETHODIMP get_VCRHorizontalLocking(VARIANT_BOOL* pValue) override;
  STDMETHODIMP put_VCRHorizontalLocking(VARIANT_BOOL value) override;
  STDMETHODIMP get_NumberOfLines(LONG* pValue) override;
  STDMETHODIMP get_OutputEnable(VARIANT_BOOL* pValue) override;
  STDMETHODIMP put_OutputEnable(VARIANT_BOOL value) override;
};

// A device without IAMCameraControl is refused by SetWrappedObject, which returns the failure of
// the query and leaves the earlier binding in place.
class ATL_NO_VTABLE CzrmmCameraControl
    : public CzrmmDeviceControl<CzrmmCameraControl, IzrmmCameraControl, IAMCameraControl, CLSID_zrmmCameraControl> {
 public:
  // The parameters have the order and types of IAMCameraControl::GetRange, LONG being long, so the
  // client's pointers fit the device call without conversion.
  STDMETHODIMP GetRange(LONG property, LONG* pMin, LONG* pMax, LONG* pSteppingDelta, LONG* pDefault,
                        LONG* pCapsFlags) override;
  STDMETHODIMP Set(LONG property, LONG value, LONG flags) override;
  STDMETHODIMP Get(LONG property, LONG* pValue, LONG* pFlags) override;
};

// Differs from the camera control in its interfaces and property numbers; binding and error
// handling are the same inherited code.
class ATL_NO_VTABLE CzrmmVideoProcAmp
    : public CzrmmDeviceControl<CzrmmVideoProcAmp, IzrmmVideoProcAmp, IAMVideoProcAmp, CLSID_zrmmVideoProcAmp> {
 public:
  STDMETHODIMP GetRange(LONG property, LONG* pMin, LONG* pMax, LONG* pSteppingDelta, LONG* pDefault,
                        LONG* pCapsFlags) override;
  STDMETHODIMP Set(LONG property, LONG value, LONG flags) override;
  STDMETHODIMP Get(LONG property, LONG* pValue, LONG* pFlags) override;
};
