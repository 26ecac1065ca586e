/*
 * Turns calls on the DVD source's COM interfaces into plain values and counted wrapper objects.
 * Calls on the source go through the inherited Call, while titles, chapters and streams go through
 * CallDvd or WrapDvdItem; either way the HRESULT ends in CheckHResult. Control runs downwards: the
 * source hands out title wrappers, and a title hands out chapter and stream wrappers. Each of
 * these items holds its own COM reference from constructor to destructor, so it does not depend on
 * the wrapper it came from staying alive.
 */
#include "engine/dvd_source_wrappers.h"

#include <atlbase.h>

#include "filters/dvd_source.h"
#include "objects/dvd_objects.h"

using qvconv_filters::CheckHResult;

namespace {

// One call on a fresh reference of the interface.
template <class I, class F>
void CallDvd(I* object, F&& f) {
  // The extra reference keeps the object alive until the call returns, even if the wrapper's own
  // reference is given up meanwhile.
  CComPtr<I> held(object);
  CheckHResult(f(held.p));
}

// A library item handed out by a call, in a new wrapper of its own reference.
template <class W, class I, class F>
SmartPtr<W> WrapDvdItem(F&& get) {
  // Two references exist for a moment: the one the call handed out, owned by this pointer, and the
  // one the wrapper's constructor adds. The first is released on leaving, also when a check
  // throws, so the wrapper's own reference is the one that remains.
  CComPtr<I> item;
  CheckHResult(get(&item.p));
  // A call may report success and still leave the pointer null. That is turned into a failure
  // here, because the wrapper constructors call AddRef on their argument without testing it.
  if (!item) CheckHResult(E_POINTER);
  return SmartPtr<W>(new W(item));
}

}  // namespace

// ---- the source ----

CQVCONVIzrmmDVDSourceWrapper::CQVCONVIzrmmDVDSourceWrapper()
    : CQVCONVConverterSourceFilterWrapper<IzrmmDVDSource>("DVD Source Filter") {}

CQVCONVIzrmmDVDSourceWrapper::CQVCONVIzrmmDVDSourceWrapper(IUnknown* source)
    : CQVCONVConverterSourceFilterWrapper<IzrmmDVDSource>("DVD Source Filter") {
  // The caller keeps its own reference; the one added here is for this wrapper to hold through
  // Attach. A null source skips only the AddRef.
  if (source) source->AddRef();
  Attach(source);
}

CQVCONVIzrmmDVDSourceWrapper::~CQVCONVIzrmmDVDSourceWrapper() = default;

int CQVCONVIzrmmDVDSourceWrapper::GetTitleCount() {
  LONG count = 0;
  CheckHResult(Call([&](IzrmmDVDSource* s) { return s->get_TitleCount(&count); }));
  return static_cast<int>(count);
}

SmartPtr<CQVCONVIzrmmDVDTitleWrapper> CQVCONVIzrmmDVDSourceWrapper::GetTitle(int index) {
  return WrapDvdItem<CQVCONVIzrmmDVDTitleWrapper, IzrmmDVDTitle>([&](IzrmmDVDTitle** title) {
    // The HRESULT is returned unchecked from the lambda, since WrapDvdItem checks it before it
    // looks at the title pointer.
    return Call([&](IzrmmDVDSource* s) { return s->GetTitle(index, title); });
  });
}

void CQVCONVIzrmmDVDSourceWrapper::SetSelected(int state) {
  // The cast does no range check, so a value outside the enumeration reaches the library as it is.
  CheckHResult(Call([&](IzrmmDVDSource* s) { return s->put_Selected(static_cast<zrmmDVDSourceSelectedState>(state)); }));
}

int CQVCONVIzrmmDVDSourceWrapper::FindSelectedTitle() {
  int count = GetTitleCount();
  // Indexes start at 0, and each step makes a fresh title wrapper that is released at the end of
  // the condition. If the second of three titles is the first in state All, the loop returns 1 and
  // never asks for the third. A title in another state is passed over, and a failing call leaves
  // by exception rather than as -1.
  for (int i = 0; i < count; ++i)
    if (GetTitle(i)->GetSelectedState() == zrmmDVDTitleSelected_All) return i;
  return -1;
}

// ---- a title ----

CQVCONVIzrmmDVDTitleWrapper::CQVCONVIzrmmDVDTitleWrapper(IzrmmDVDTitle* title) : m_pTitle(title) {
  // The title must not be null. The reference added here is matched by the Release in the
  // destructor, which is why the header deletes copying: a copied pointer would be released twice.
  m_pTitle->AddRef();
}

CQVCONVIzrmmDVDTitleWrapper::~CQVCONVIzrmmDVDTitleWrapper() { m_pTitle->Release(); }

int CQVCONVIzrmmDVDTitleWrapper::GetChapterCount() {
  LONG count = 0;
  CallDvd(m_pTitle, [&](IzrmmDVDTitle* t) { return t->get_ChapterCount(&count); });
  return static_cast<int>(count);
}

SmartPtr<CQVCONVIzrmmDVDChapterWrapper> CQVCONVIzrmmDVDTitleWrapper::GetChapter(int index) {
  // WrapDvdItem holds only the item it receives, so the title itself is held here for the length
  // of the call.
  CComPtr<IzrmmDVDTitle> title(m_pTitle);
  return WrapDvdItem<CQVCONVIzrmmDVDChapterWrapper, IzrmmDVDChapter>(
      [&](IzrmmDVDChapter** chapter) { return title->GetChapter(index, chapter); });
}

int CQVCONVIzrmmDVDTitleWrapper::GetSelectedState() {
  // Starting value for a call that succeeds without writing a state.
  zrmmDVDTitleSelectedState state = zrmmDVDTitleSelected_None;
  CallDvd(m_pTitle, [&](IzrmmDVDTitle* t) { return t->get_Selected(&state); });
  return static_cast<int>(state);
}

int CQVCONVIzrmmDVDTitleWrapper::GetAudioStreamCount() {
  LONG count = 0;
  CallDvd(m_pTitle, [&](IzrmmDVDTitle* t) { return t->get_AudioStreamCount(&count); });
  return static_cast<int>(count);
}

SmartPtr<CQVCONVzrmmDVDAudioStreamWrapper> CQVCONVIzrmmDVDTitleWrapper::GetAudioStream(int index) {
  CComPtr<IzrmmDVDTitle> title(m_pTitle);
  return WrapDvdItem<CQVCONVzrmmDVDAudioStreamWrapper, IzrmmDVDAudioStream>(
      [&](IzrmmDVDAudioStream** stream) { return title->GetAudioStream(index, stream); });
}

int CQVCONVIzrmmDVDTitleWrapper::GetSubpictureStreamCount() {
  LONG count = 0;
  CallDvd(m_pTitle, [&](IzrmmDVDTitle* t) { return t->get_SubpictureStreamCount(&count); });
  return static_cast<int>(count);
}

SmartPtr<CQVCONVzrmmDVDSubpictureStreamWrapper> CQVCONVIzrmmDVDTitleWrapper::GetSubpictureStream(int index) {
  CComPtr<IzrmmDVDTitle> title(m_pTitle);
  return WrapDvdItem<CQVCONVzrmmDVDSubpictureStreamWrapper, IzrmmDVDSubpictureStream>(
      [&](IzrmmDVDSubpictureStream** stream) { return title->GetSubpictureStream(index, stream); });
}

int CQVCONVIzrmmDVDTitleWrapper::GetSelectedAudioStream() {
  // Stays -1 if the call succeeds without setting an index, so that case cannot be taken for
  // stream 0.
  LONG index = -1;
  CallDvd(m_pTitle, [&](IzrmmDVDTitle* t) { return t->get_SelectedAudioStream(&index); });
  return static_cast<int>(index);
}

void CQVCONVIzrmmDVDTitleWrapper::SetSelectedAudioStream(int index) {
  CallDvd(m_pTitle, [&](IzrmmDVDTitle* t) { return t->put_SelectedAudioStream(index); });
}

int CQVCONVIzrmmDVDTitleWrapper::GetSelectedSubpictureStream() {
  LONG index = -1;
  CallDvd(m_pTitle, [&](IzrmmDVDTitle* t) { return t->get_SelectedSubpictureStream(&index); });
  return static_cast<int>(index);
}

void CQVCONVIzrmmDVDTitleWrapper::SetSelectedSubpictureStream(int index) {
  // The index is passed on without a check against GetSubpictureStreamCount; a refusal by the
  // library comes back as the exception.
  CallDvd(m_pTitle, [&](IzrmmDVDTitle* t) { return t->put_SelectedSubpictureStream(index); });
}

// ---- a chapter ----

CQVCONVIzrmmDVDChapterWrapper::CQVCONVIzrmmDVDChapterWrapper(IzrmmDVDChapter* chapter) : m_pChapter(chapter) {
  // As with a title, the pointer must not be null, and the destructor gives this reference back.
  m_pChapter->AddRef();
}

CQVCONVIzrmmDVDChapterWrapper::~CQVCONVIzrmmDVDChapterWrapper() { m_pChapter->Release(); }

double CQVCONVIzrmmDVDChapterWrapper::GetDuration() {
  double seconds = 0;
  CallDvd(m_pChapter, [&](IzrmmDVDChapter* c) { return c->get_Duration(&seconds); });
  return seconds;
}

bool CQVCONVIzrmmDVDChapterWrapper::IsSelected() {
  VARIANT_BOOL selected = VARIANT_FALSE;
  CallDvd(m_pChapter, [&](IzrmmDVDChapter* c) { return c->get_Selected(&selected); });
  // Compared with VARIANT_FALSE because VARIANT_TRUE is -1, not 1; a test against true would fail
  // for a selected chapter.
  return selected != VARIANT_FALSE;
}

void CQVCONVIzrmmDVDChapterWrapper::SetSelected(bool selected) {
  // A C++ true would arrive as 1, which is not VARIANT_TRUE, hence the conversion.
  CallDvd(m_pChapter, [&](IzrmmDVDChapter* c) { return c->put_Selected(ZRVariantBool(selected)); });
}

// ---- streams ----

CQVCONVzrmmDVDAudioStreamWrapper::CQVCONVzrmmDVDAudioStreamWrapper(IzrmmDVDAudioStream* stream) : m_pStream(stream) {
  m_pStream->AddRef();
}

CQVCONVzrmmDVDAudioStreamWrapper::~CQVCONVzrmmDVDAudioStreamWrapper() { m_pStream->Release(); }

int CQVCONVzrmmDVDAudioStreamWrapper::GetAudioFormat() {
  // Other is what the caller sees if the library succeeds without naming a format.
  zrmmDVD_AUDIO_FORMAT format = zrmmDVD_AudioFormat_Other;
  CallDvd(m_pStream, [&](IzrmmDVDAudioStream* s) { return s->get_AudioFormat(&format); });
  return static_cast<int>(format);
}

int CQVCONVzrmmDVDAudioStreamWrapper::GetLanguage() {
  LONG value = 0;
  CallDvd(m_pStream, [&](IzrmmDVDAudioStream* s) { return s->get_Language(&value); });
  return static_cast<int>(value);
}

int CQVCONVzrmmDVDAudioStreamWrapper::GetLanguageExtension() {
  LONG value = 0;
  CallDvd(m_pStream, [&](IzrmmDVDAudioStream* s) { return s->get_LanguageExtension(&value); });
  return static_cast<int>(value);
}

int CQVCONVzrmmDVDAudioStreamWrapper::GetChannels() {
  LONG value = 0;
  CallDvd(m_pStream, [&](IzrmmDVDAudioStream* s) { return s->get_Channels(&value); });
  return static_cast<int>(value);
}

CQVCONVzrmmDVDSubpictureStreamWrapper::CQVCONVzrmmDVDSubpictureStreamWrapper(IzrmmDVDSubpictureStream* stream)
    : m_pStream(stream) {
  // Same ownership as in the audio stream wrapper: non-null on entry, one reference held until
  // destruction.
  m_pStream->AddRef();
}

CQVCONVzrmmDVDSubpictureStreamWrapper::~CQVCONVzrmmDVDSubpictureStreamWrapper() { m_pStream->Release(); }

int CQVCONVzrmmDVDSubpictureStreamWrapper::GetLanguage() {
  // The library's number is handed on undecoded, and 0 is the result when the call leaves it
  // unset.
  LONG value = 0;
  CallDvd(m_pStream, [&](IzrmmDVDSubpictureStream* s) { return s->get_Language(&value); });
  return static_cast<int>(value);
}

int CQVCONVzrmmDVDSubpictureStreamWrapper::GetLanguageExtension() {
  LONG value = 0;
  CallDvd(m_pStream, [&](IzrmmDVDSubpictureStream* s) { return s->get_LanguageExtension(&value); });
  return static_cast<int>(value);
}
