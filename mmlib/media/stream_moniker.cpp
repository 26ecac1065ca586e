/*
 * Makes one held IStream usable wherever COM code expects an IMoniker. Create or SetStream stores
 * the stream, and BindToStorage is where it is handed on. If the bind context carries a status
 * callback, the bind plays a complete URL-moniker download to it on the calling thread before
 * returning; otherwise it is a plain QueryInterface on the stream. Equality and common prefix rest
 * on the identity of that stream. Most other moniker and binding operations answer E_NOTIMPL,
 * after clearing an out pointer where they take one to an interface or string.
 */
#include "media/stream_moniker.h"

#include <cstring>

namespace {

// The result of a moniker without inverse, as callers of this moniker know it.
constexpr HRESULT kNoInverse = HRESULT(0x800401EAL);

}  // namespace

// Enters the class in ATL's object map, so its class factory can create it too. An object made
// that way has no stream until SetStream is called.
OBJECT_ENTRY_AUTO(CLSID_zrmmStreamMoniker, CzrmmStreamMoniker);

HRESULT CzrmmStreamMoniker::Create(IStream* pStream, IMoniker** ppMoniker) {
  if (!ppMoniker) return E_POINTER;
  *ppMoniker = nullptr;
  CComObject<CzrmmStreamMoniker>* object = nullptr;
  HRESULT hr = CComObject<CzrmmStreamMoniker>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // CreateInstance returns an object with a count of zero. This AddRef is the single reference the
  // caller receives, so the assignment to the out pointer below adds none.
  object->AddRef();
  object->SetStream(pStream);
  *ppMoniker = object;
  return S_OK;
}

STDMETHODIMP CzrmmStreamMoniker::SetStream(IStream* pStream) {
  stream_ = pStream;
  return S_OK;
}

STDMETHODIMP CzrmmStreamMoniker::GetStream(IStream** ppStream) {
  if (!ppStream) return E_POINTER;
  *ppStream = stream_;
  // Having no stream still gives S_OK with a null pointer, so callers must test the pointer as
  // well as the result, as IsEqual does.
  if (*ppStream) (*ppStream)->AddRef();
  return S_OK;
}

STDMETHODIMP CzrmmStreamMoniker::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_zrmmStreamMoniker;
  return S_OK;
}

// S_FALSE means unchanged since the last save.
STDMETHODIMP CzrmmStreamMoniker::IsDirty() { return S_FALSE; }
STDMETHODIMP CzrmmStreamMoniker::Load(IStream*) { return E_NOTIMPL; }
STDMETHODIMP CzrmmStreamMoniker::Save(IStream*, BOOL) { return E_NOTIMPL; }

STDMETHODIMP CzrmmStreamMoniker::GetSizeMax(ULARGE_INTEGER* pcbSize) {
  if (pcbSize) pcbSize->QuadPart = 0;
  return E_NOTIMPL;
}

STDMETHODIMP CzrmmStreamMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID, void** ppv) {
  if (ppv) *ppv = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CzrmmStreamMoniker::BindToStorage(IBindCtx* pbc, IMoniker*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Nothing to hand out: the bind fails as for a resource that is not there.
  if (!stream_) return MK_E_NOOBJECT;
  CComPtr<IUnknown> holder;
  // The lookup result is ignored on purpose: a null holder is the sign that no callback was
  // registered, and then the stream is handed out without any notification.
  if (pbc) pbc->GetObjectParam(const_cast<LPOLESTR>(SZ_BSCB_HOLDER), &holder);
  if (!holder) return stream_->QueryInterface(riid, ppv);

  CComPtr<IBindStatusCallback> callback;
  HRESULT hr = holder->QueryInterface(IID_IBindStatusCallback, reinterpret_cast<void**>(&callback));
  holder.Release();
  if (FAILED(hr)) return hr;

  DWORD flags = 0;
  BINDINFO info;
  std::memset(&info, 0, sizeof(info));
  info.cbSize = 84;
  hr = callback->GetBindInfo(&flags, &info);
  if (FAILED(hr)) return hr;
  hr = callback->OnStartBinding(0, static_cast<IBinding*>(this));
  // A callback that refuses the start still gets OnStopBinding with its own error, and the bind
  // fails with that error.
  if (FAILED(hr)) {
    callback->OnStopBinding(hr, nullptr);
    return hr;
  }

  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER end;
  end.QuadPart = 0;
  // A zero move from the end yields the size. The second Seek rewinds, so the callback reads from
  // the first byte.
  stream_->Seek(zero, STREAM_SEEK_END, &end);
  stream_->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG size = end.LowPart;

  callback->OnProgress(0, size, BINDSTATUS_BEGINDOWNLOADDATA, u"");
  callback->OnProgress(size, size, BINDSTATUS_DOWNLOADINGDATA, u"");
  FORMATETC format = {0, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  STGMEDIUM medium;
  medium.tymed = TYMED_ISTREAM;
  medium.pstm = stream_;
  // The medium holds its own reference during the notification, given back right after it. With
  // pUnkForRelease null, a callback that keeps the stream must take its own reference.
  medium.pstm->AddRef();
  medium.pUnkForRelease = nullptr;
  // First and last flags together tell the callback that this one notification covers all the
  // data.
  callback->OnDataAvailable(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION, size, &format, &medium);
  medium.pstm->Release();
  callback->OnProgress(size, size, BINDSTATUS_ENDDOWNLOADDATA, u"");
  callback->OnStopBinding(S_OK, u"");
  callback.Release();
  return stream_->QueryInterface(riid, ppv);
}

STDMETHODIMP CzrmmStreamMoniker::Reduce(IBindCtx*, DWORD, IMoniker** ppmkToLeft, IMoniker** ppmkReduced) {
  if (ppmkToLeft) *ppmkToLeft = nullptr;
  if (!ppmkReduced) return E_POINTER;
  *ppmkReduced = this;
  AddRef();
  return MK_S_REDUCED_TO_SELF;
}

STDMETHODIMP CzrmmStreamMoniker::ComposeWith(IMoniker*, BOOL, IMoniker** ppmkComposite) {
  if (ppmkComposite) *ppmkComposite = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CzrmmStreamMoniker::Enum(BOOL, IEnumMoniker** ppenum) {
  if (ppenum) *ppenum = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CzrmmStreamMoniker::IsEqual(IMoniker* pmkOther) {
  if (!pmkOther) return S_FALSE;
  CComPtr<IzrmmStreamMoniker> other;
  // A moniker of another class lacks this interface and so counts as different, not as an error.
  if (FAILED(pmkOther->QueryInterface(IID_IzrmmStreamMoniker, reinterpret_cast<void**>(&other)))) return S_FALSE;
  CComPtr<IStream> theirs;
  HRESULT hr = other->GetStream(&theirs);
  if (FAILED(hr)) return hr;
  // Two monikers without a stream are equal; one with and one without are not.
  if (!theirs || !stream_) return !theirs && !stream_ ? S_OK : S_FALSE;
  CComPtr<IUnknown> a, b;
  // COM guarantees one IUnknown pointer per object, while its IStream pointers may differ, so
  // identity is compared on IUnknown.
  stream_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  theirs->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  return a.p == b.p ? S_OK : S_FALSE;
}

STDMETHODIMP CzrmmStreamMoniker::Hash(DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CzrmmStreamMoniker::IsRunning(IBindCtx*, IMoniker*, IMoniker*) { return S_OK; }
STDMETHODIMP CzrmmStreamMoniker::GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) { return E_NOTIMPL; }

STDMETHODIMP CzrmmStreamMoniker::Inverse(IMoniker** ppmk) {
  if (ppmk) *ppmk = nullptr;
  return kNoInverse;
}

STDMETHODIMP CzrmmStreamMoniker::CommonPrefixWith(IMoniker* pmkOther, IMoniker** ppmkPrefix) {
  if (!ppmkPrefix) return E_POINTER;
  *ppmkPrefix = nullptr;
  // Failures of IsEqual also end here as no prefix. Equal monikers share the whole of themselves,
  // hence this object and MK_S_US.
  if (IsEqual(pmkOther) != S_OK) return MK_E_NOPREFIX;
  *ppmkPrefix = this;
  AddRef();
  return MK_S_US;
}

STDMETHODIMP CzrmmStreamMoniker::RelativePathTo(IMoniker*, IMoniker** ppmkRelPath) {
  if (ppmkRelPath) *ppmkRelPath = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CzrmmStreamMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* ppszDisplayName) {
  if (ppszDisplayName) *ppszDisplayName = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CzrmmStreamMoniker::ParseDisplayName(IBindCtx* pbc, IMoniker*, LPOLESTR pszDisplayName, ULONG* pchEaten,
                                                  IMoniker** ppmkOut) {
  if (ppmkOut) *ppmkOut = nullptr;
  if (!stream_) return MK_E_NOOBJECT;
  CComPtr<IParseDisplayName> parser;
  // Parsing is left to the stream object, if it offers IParseDisplayName; otherwise its
  // QueryInterface error is returned.
  HRESULT hr = stream_->QueryInterface(IID_IParseDisplayName, reinterpret_cast<void**>(&parser));
  if (FAILED(hr)) return hr;
  return parser->ParseDisplayName(pbc, pszDisplayName, pchEaten, ppmkOut);
}

STDMETHODIMP CzrmmStreamMoniker::IsSystemMoniker(DWORD* pdwMksys) {
  if (pdwMksys) *pdwMksys = MKSYS_NONE;
  return S_FALSE;
}

STDMETHODIMP CzrmmStreamMoniker::Abort() { return E_NOTIMPL; }
STDMETHODIMP CzrmmStreamMoniker::Suspend() { return E_NOTIMPL; }
STDMETHODIMP CzrmmStreamMoniker::Resume() { return E_NOTIMPL; }
STDMETHODIMP CzrmmStreamMoniker::SetPriority(LONG) { return E_NOTIMPL; }
STDMETHODIMP CzrmmStreamMoniker::GetPriority(LONG*) { return E_NOTIMPL; }
STDMETHODIMP CzrmmStreamMoniker::GetBindResult(CLSID*, DWORD*, LPOLESTR*, DWORD*) { return E_NOTIMPL; }
