// The automation members of a DVD folder's titles, chapters and streams: durations, video and
// stream attributes decoded from the bytes the reader kept, and the selection of what is played.
#include "filters/dvd_structure.h"

#include <cstring>

namespace {

// Two code letters and the Windows language identifier; the first matching row wins.
struct LanguageCode {
  // Two letters and the terminating null that the string literals in the table bring with them;
  // only the first two are compared.
  char code[3];
  LONG id;
};
// The search is linear, so the rows need no sorting. Several codes may share an identifier: he and
// iw both give 0x000D. Most rows hold only a primary language, but zh, gd, ga and sr add a
// sublanguage in the bits from 10 up. For sr this is essential: 0x081A has the same primary
// language 0x1A as hr, and only the sublanguage 2 tells them apart.
constexpr LanguageCode kLanguageCodeTable[] = {
    {"af", 0x0036}, {"sq", 0x001C}, {"am", 0x005E}, {"ar", 0x0001}, {"hy", 0x002B}, {"as", 0x004D}, {"az", 0x002C},
    {"eu", 0x002D}, {"bn", 0x0045}, {"bg", 0x0002}, {"my", 0x0055}, {"be", 0x0023}, {"km", 0x0053}, {"ca", 0x0003},
    {"zh", 0x0404}, {"hr", 0x001A}, {"cs", 0x0005}, {"da", 0x0006}, {"nl", 0x0013}, {"en", 0x0009}, {"et", 0x0025},
    {"fo", 0x0038}, {"fa", 0x0029}, {"fi", 0x000B}, {"fr", 0x000C}, {"fy", 0x0062}, {"gl", 0x0056}, {"gd", 0x043C},
    {"ka", 0x0037}, {"de", 0x0007}, {"el", 0x0008}, {"gn", 0x0074}, {"gu", 0x0047}, {"ha", 0x0068}, {"he", 0x000D},
    {"iw", 0x000D}, {"hi", 0x0039}, {"hu", 0x000E}, {"is", 0x000F}, {"id", 0x0021}, {"in", 0x0021}, {"iu", 0x005D},
    {"ga", 0x083C}, {"it", 0x0010}, {"ja", 0x0011}, {"ji", 0x003D}, {"kn", 0x004B}, {"ks", 0x0060}, {"kk", 0x003F},
    {"ky", 0x0040}, {"ko", 0x0012}, {"lo", 0x0054}, {"la", 0x0076}, {"lv", 0x0026}, {"lt", 0x0027}, {"mk", 0x002F},
    {"ms", 0x003E}, {"ml", 0x004C}, {"mt", 0x003A}, {"mr", 0x004E}, {"mn", 0x0050}, {"ne", 0x0061}, {"no", 0x0014},
    {"or", 0x0048}, {"om", 0x0072}, {"ps", 0x0063}, {"pl", 0x0015}, {"pt", 0x0016}, {"pa", 0x0046}, {"rm", 0x0017},
    {"ro", 0x0018}, {"ru", 0x0019}, {"sa", 0x004F}, {"sr", 0x081A}, {"sd", 0x0059}, {"si", 0x005B}, {"sk", 0x001B},
    {"sl", 0x0024}, {"so", 0x0077}, {"es", 0x000A}, {"sw", 0x0041}, {"sv", 0x001D}, {"tl", 0x0064}, {"tg", 0x0028},
    {"ta", 0x0049}, {"tt", 0x0044}, {"te", 0x004A}, {"th", 0x001E}, {"bo", 0x0051}, {"ti", 0x0073}, {"ts", 0x0031},
    {"tr", 0x001F}, {"tk", 0x0042}, {"uk", 0x0022}, {"ur", 0x0020}, {"uz", 0x0043}, {"vi", 0x002A}, {"cy", 0x0052},
    {"xh", 0x0034}, {"yi", 0x003D}, {"ji", 0x003D}, {"yo", 0x006A}, {"zu", 0x0035},
};
// Stops the build when a row is lost or added by accident; a deliberate change to the table has to
// update this number too.
static_assert(std::size(kLanguageCodeTable) == 103);

// Holds the model's state lock (when the object belongs to a model) for a member's run.
class ModelLock {
 public:
  // Keeps a plain pointer, not a share in the link, so the link passed in must outlive this
  // object. The members below pass their own m_link.
  explicit ModelLock(const DvdModelLinkPtr& link) : m_link(link.get()) {
    // An object without a link belongs to no model, so there is nothing to lock and the destructor
    // skips the unlock in the same way.
    if (m_link) m_link->lock.Lock();
  }
  ~ModelLock() {
    if (m_link) m_link->lock.Unlock();
  }
  // A copy would unlock the same lock a second time, so copying is ruled out.
  ModelLock(const ModelLock&) = delete;
  ModelLock& operator=(const ModelLock&) = delete;

 private:
  CzrmmDVDModelLink* m_link;
};

// Tells the filter that owns the model that the selection changed; outside the lock, since the
// filter stops its worker, which takes the lock itself.
void ResetPlayback(const DvdModelLinkPtr& link) {
  // Stays null when there is no link or when the link has no filter, and then nothing is reset.
  CzrmmDVDModelOwner* filter = nullptr;
  if (link) {
    CAutoLock lock(&link->lock);
    filter = link->filter;
  }
  if (filter) filter->ResetPlayback();
}

// VARIANT_TRUE is -1, not 1, so a masked bit such as 0x80 has to pass through bool instead of
// being cast.
VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
// Durations are kept in units of 100 nanoseconds, ten million to the second: 54,000,000 units give
// 5.4 seconds.
double Seconds(LONGLONG units) { return double(units) / 10000000.0; }

// Hands out a new reference to item `index` of a list.
template <class I, class T>
HRESULT Item(const std::vector<CComPtr<T>>& list, LONG index, I** out) {
  // The result is cleared before the index is checked, so a bad index leaves the caller with null.
  // On success the caller owns the added reference and has to release it.
  if (!out) return E_POINTER;
  *out = nullptr;
  // Indexes start at 0, so a list of three accepts 0 to 2. The negative test comes first because
  // the cast to size_t would turn -1 into a huge number.
  if (index < 0 || size_t(index) >= list.size()) return DISP_E_BADINDEX;
  *out = list[size_t(index)];
  (*out)->AddRef();
  return S_OK;
}

// Makes the item at `position` the only selected one of the list (none outside the list).
template <class T>
void SelectOnly(const std::vector<CComPtr<T>>& list, LONG position) {
  // Writes every item, so the previous choice is cleared in the same pass. In a list of three,
  // position 1 selects the second item, while -1 or 5 selects none and is not an error.
  for (size_t i = 0; i < list.size(); ++i) list[i]->m_selected = position >= 0 && size_t(position) == i;
}

template <class T>
LONG FirstSelected(const std::vector<CComPtr<T>>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->m_selected) return LONG(i);
  // The same -1 makes SelectOnly clear a list, so a position read here can be written back
  // unchanged.
  return -1;
}

// Gives `value` through `out` (E_POINTER for none) unless the object is no longer connected.
template <class T, class V>
HRESULT Answer(T* out, bool connected, V value) {
  // The pointer is checked before the connection, so a null pointer gives E_POINTER even for a
  // detached object. Callers work out the value before this call, so their expressions must be
  // valid for a detached object too.
  if (!out) return E_POINTER;
  // Leaves the output untouched, so the caller must look at the result code before using it.
  if (!connected) return CO_E_OBJNOTCONNECTED;
  *out = static_cast<T>(value);
  return S_OK;
}

// Selected of an audio or subpicture stream, one of the title's `list`.
template <class S>
HRESULT GetStreamSelected(const S* s, VARIANT_BOOL* p) {
  ModelLock lock(s->m_link);
  // A null title marks a stream that has been cut off from its folder.
  return Answer(p, s->m_title != nullptr, Bool(s->m_selected));
}

// The pointer to member picks which of the title's lists the stream belongs to, so audio and
// subpicture streams share this code. The inner block ends the lock before ResetPlayback runs.
template <class S, class List>
HRESULT PutStreamSelected(const S* s, VARIANT_BOOL selected, List CzrmmDVDTitle::*list) {
  {
    ModelLock lock(s->m_link);
    if (!s->m_title) return CO_E_OBJNOTCONNECTED;
    // Any nonzero value counts as true, not just VARIANT_TRUE. True selects this stream and clears
    // the others; false passes -1, which leaves no stream of the list selected.
    SelectOnly(s->m_title->*list, (selected & 0xFFFF) ? LONG(s->m_position) : -1);
  }
  ResetPlayback(s->m_link);
  return S_OK;
}

// The language of a stream (its identifier, or its code extension in byte 5) when its type says
// one is given, else 0.
template <class S>
HRESULT StreamLanguage(const S* s, bool given, bool extension, LONG* p) {
  ModelLock lock(s->m_link);
  const BYTE* a = s->m_attributes;
  // When no language is given the letter bytes are ignored, whatever they hold. An answer of 0 can
  // also mean a language code that the table lacks.
  LONG value = !given ? 0 : extension ? a[5] : DvdLanguageId(a[2], a[3]);
  return Answer(p, s->m_title != nullptr, value);
}

}  // namespace

// Compares exact bytes, so the letters must be lower case as in the table: 'e', 'n' gives 0x0009,
// while 'E', 'N' gives 0.
LONG DvdLanguageId(BYTE first, BYTE second) {
  for (const LanguageCode& row : kLanguageCodeTable)
    if (BYTE(row.code[0]) == first && BYTE(row.code[1]) == second) return row.id;
  return 0;
}

// ---- title ----

LONGLONG CzrmmDVDTitle::TotalDurationLocked() const {
  // The caller must already hold the model lock, as the name says. The sum stays in 100-nanosecond
  // units, and a title without chapters gives 0.
  LONGLONG sum = 0;
  for (const auto& c : m_chapters) sum += c->m_duration;
  return sum;
}

LONGLONG CzrmmDVDTitle::SelectedDurationLocked() const {
  LONGLONG sum = 0;
  // Counts only the chapters chosen for playback, so the result equals the total when all are
  // selected. The lock is again the caller's duty.
  for (const auto& c : m_chapters)
    if (c->m_selected) sum += c->m_duration;
  return sum;
}

STDMETHODIMP CzrmmDVDTitle::get_TotalDuration(double* pSeconds) {
  ModelLock lock(m_link);
  return Answer(pSeconds, !m_detached, Seconds(TotalDurationLocked()));
}

STDMETHODIMP CzrmmDVDTitle::get_ChapterCount(LONG* pCount) {
  ModelLock lock(m_link);
  return Answer(pCount, !m_detached, m_chapters.size());
}

STDMETHODIMP CzrmmDVDTitle::GetChapter(LONG index, IzrmmDVDChapter** ppChapter) {
  ModelLock lock(m_link);
  // A null pointer is let through on purpose: Item then answers E_POINTER, which keeps the order
  // of checks that Answer uses.
  if (ppChapter && m_detached) return CO_E_OBJNOTCONNECTED;
  return Item(m_chapters, index, ppChapter);
}

STDMETHODIMP CzrmmDVDTitle::get_Selected(zrmmDVDTitleSelectedState* pState) {
  ModelLock lock(m_link);
  size_t selected = 0;
  // Each flag adds 0 or 1. With five chapters, three selected give Some and five give All. The
  // comparison with the size comes first, so a title without chapters reports All.
  for (const auto& c : m_chapters) selected += c->m_selected;
  zrmmDVDTitleSelectedState state = selected == m_chapters.size() ? zrmmDVDTitleSelected_All
                                    : selected                    ? zrmmDVDTitleSelected_Some
                                                                  : zrmmDVDTitleSelected_None;
  return Answer(pState, !m_detached, state);
}

STDMETHODIMP CzrmmDVDTitle::put_Selected(zrmmDVDTitleSelectedState state) {
  {
    ModelLock lock(m_link);
    if (m_detached) return CO_E_OBJNOTCONNECTED;
    // Zero clears every chapter and any other state selects every one; a partial choice has to be
    // made through the chapters themselves.
    for (auto& c : m_chapters) c->m_selected = state != 0;
  }
  ResetPlayback(m_link);
  return S_OK;
}

STDMETHODIMP CzrmmDVDTitle::get_SelectedDuration(double* pSeconds) {
  ModelLock lock(m_link);
  return Answer(pSeconds, !m_detached, Seconds(SelectedDurationLocked()));
}

STDMETHODIMP CzrmmDVDTitle::get_AudioStreamCount(LONG* pCount) {
  ModelLock lock(m_link);
  return Answer(pCount, !m_detached, m_audio.size());
}

STDMETHODIMP CzrmmDVDTitle::GetAudioStream(LONG index, IzrmmDVDAudioStream** ppStream) {
  ModelLock lock(m_link);
  if (ppStream && m_detached) return CO_E_OBJNOTCONNECTED;
  return Item(m_audio, index, ppStream);
}

STDMETHODIMP CzrmmDVDTitle::get_SubpictureStreamCount(LONG* pCount) {
  ModelLock lock(m_link);
  return Answer(pCount, !m_detached, m_subpictures.size());
}

STDMETHODIMP CzrmmDVDTitle::GetSubpictureStream(LONG index, IzrmmDVDSubpictureStream** ppStream) {
  ModelLock lock(m_link);
  if (ppStream && m_detached) return CO_E_OBJNOTCONNECTED;
  return Item(m_subpictures, index, ppStream);
}

STDMETHODIMP CzrmmDVDTitle::get_SelectedAudioStream(LONG* pPosition) {
  ModelLock lock(m_link);
  // Gives the zero-based position, or -1 when no audio stream is selected.
  return Answer(pPosition, !m_detached, FirstSelected(m_audio));
}

STDMETHODIMP CzrmmDVDTitle::put_SelectedAudioStream(LONG position) {
  {
    ModelLock lock(m_link);
    if (m_detached) return CO_E_OBJNOTCONNECTED;
    // A position outside the list deselects all audio streams and still returns S_OK.
    SelectOnly(m_audio, position);
  }
  ResetPlayback(m_link);
  return S_OK;
}

STDMETHODIMP CzrmmDVDTitle::get_SelectedSubpictureStream(LONG* pPosition) {
  ModelLock lock(m_link);
  return Answer(pPosition, !m_detached, FirstSelected(m_subpictures));
}

STDMETHODIMP CzrmmDVDTitle::put_SelectedSubpictureStream(LONG position) {
  {
    ModelLock lock(m_link);
    if (m_detached) return CO_E_OBJNOTCONNECTED;
    SelectOnly(m_subpictures, position);
  }
  ResetPlayback(m_link);
  return S_OK;
}

// Video attributes: byte 0 coding mode (7-6), standard (5-4), aspect (3-2), no pan-scan (1), no
// letterbox (0); byte 1 line-21 fields (7, 6), source resolution (5-3), letterboxed (2), film (0).
STDMETHODIMP CzrmmDVDTitle::get_PanscanPermitted(VARIANT_BOOL* p) {
  ModelLock lock(m_link);
  // The bit forbids pan-scan, hence the negation: a clear bit gives VARIANT_TRUE.
  return Answer(p, !m_detached, Bool(!(m_video[0] & 0x02)));
}

STDMETHODIMP CzrmmDVDTitle::get_LetterboxPermitted(VARIANT_BOOL* p) {
  ModelLock lock(m_link);
  return Answer(p, !m_detached, Bool(!(m_video[0] & 0x01)));
}

STDMETHODIMP CzrmmDVDTitle::get_AspectX(LONG* p) {
  ModelLock lock(m_link);
  // Only code 3 means 16:9; the other codes count as 4:3. For a first byte of 0x5C, (0x5C >> 2) &
  // 3 is 3, so this gives 16 and get_AspectY gives 9.
  return Answer(p, !m_detached, ((m_video[0] >> 2) & 3) == 3 ? 16 : 4);
}

STDMETHODIMP CzrmmDVDTitle::get_AspectY(LONG* p) {
  ModelLock lock(m_link);
  return Answer(p, !m_detached, ((m_video[0] >> 2) & 3) == 3 ? 9 : 3);
}

STDMETHODIMP CzrmmDVDTitle::get_FrameRate(LONG* p) {
  ModelLock lock(m_link);
  // These are fields per second, not full frames. For 0x5C the standard bits are 1, so the answer
  // is 50.
  return Answer(p, !m_detached, ((m_video[0] >> 4) & 3) == 1 ? 50 : 60);
}

STDMETHODIMP CzrmmDVDTitle::get_FrameHeight(LONG* p) {
  ModelLock lock(m_link);
  // Counts all lines of the television standard; the height of the stored picture comes from
  // get_SourceResolutionY.
  return Answer(p, !m_detached, ((m_video[0] >> 4) & 3) == 1 ? 625 : 525);
}

STDMETHODIMP CzrmmDVDTitle::get_Compression(LONG* p) {
  ModelLock lock(m_link);
  return Answer(p, !m_detached, m_video[0] >> 6);
}

STDMETHODIMP CzrmmDVDTitle::get_Line21Field1InGOP(VARIANT_BOOL* p) {
  ModelLock lock(m_link);
  return Answer(p, !m_detached, Bool(m_video[1] & 0x80));
}

STDMETHODIMP CzrmmDVDTitle::get_Line21Field2InGOP(VARIANT_BOOL* p) {
  ModelLock lock(m_link);
  return Answer(p, !m_detached, Bool(m_video[1] & 0x40));
}

STDMETHODIMP CzrmmDVDTitle::get_SourceResolutionX(LONG* p) {
  ModelLock lock(m_link);
  const int code = (m_video[1] >> 3) & 7;
  // Codes 2 and 3 are both 352 wide and differ only in height; codes without a case of their own
  // give 720.
  return Answer(p, !m_detached, code == 1 ? 704 : code == 2 || code == 3 ? 352 : 720);
}

STDMETHODIMP CzrmmDVDTitle::get_SourceResolutionY(LONG* p) {
  ModelLock lock(m_link);
  const bool pal = ((m_video[0] >> 4) & 3) == 1;
  // Only code 3 halves the height. A second byte of 0x18 holds code 3, so a 625-line title is 352
  // by 288, while 0x10 holds code 2 and gives 352 by 576.
  const bool half = ((m_video[1] >> 3) & 7) == 3;
  return Answer(p, !m_detached, half ? (pal ? 288 : 240) : (pal ? 576 : 480));
}

STDMETHODIMP CzrmmDVDTitle::get_IsSourceLetterboxed(VARIANT_BOOL* p) {
  ModelLock lock(m_link);
  return Answer(p, !m_detached, Bool(m_video[1] & 0x04));
}

STDMETHODIMP CzrmmDVDTitle::get_IsFilmMode(VARIANT_BOOL* p) {
  ModelLock lock(m_link);
  return Answer(p, !m_detached, Bool(m_video[1] & 0x01));
}

// ---- chapter ----

STDMETHODIMP CzrmmDVDChapter::get_Duration(double* pSeconds) {
  ModelLock lock(m_link);
  return Answer(pSeconds, m_title != nullptr, Seconds(m_duration));
}

STDMETHODIMP CzrmmDVDChapter::get_Selected(VARIANT_BOOL* pSelected) {
  ModelLock lock(m_link);
  return Answer(pSelected, m_title != nullptr, Bool(m_selected));
}

STDMETHODIMP CzrmmDVDChapter::put_Selected(VARIANT_BOOL selected) {
  {
    ModelLock lock(m_link);
    if (!m_title) return CO_E_OBJNOTCONNECTED;
    // Changes this chapter alone, unlike streams, where selecting one clears the rest of its list.
    m_selected = (selected & 0xFFFF) != 0;
  }
  ResetPlayback(m_link);
  return S_OK;
}

// ---- audio stream ----
// Attributes: byte 0 coding mode (7-5), language type (3-2), application mode (1-0); byte 1
// quantisation or dynamic range control (7-6), frequency (5-4), channels - 1 (2-0); bytes 2-3
// language letters; byte 5 code extension; byte 7 application information.

STDMETHODIMP CzrmmDVDAudioStream::get_Selected(VARIANT_BOOL* pSelected) { return GetStreamSelected(this, pSelected); }

STDMETHODIMP CzrmmDVDAudioStream::put_Selected(VARIANT_BOOL selected) {
  return PutStreamSelected(this, selected, &CzrmmDVDTitle::m_audio);
}

STDMETHODIMP CzrmmDVDAudioStream::get_AppMode(zrmmDVD_AUDIO_APPMODE* p) {
  ModelLock lock(m_link);
  // Answer casts the two bits, 0 to 3, straight to the enumeration, so its values must keep to the
  // numbers on the disc.
  return Answer(p, m_title != nullptr, m_attributes[0] & 3);
}

STDMETHODIMP CzrmmDVDAudioStream::get_AppModeData(LONG* p) {
  ModelLock lock(m_link);
  return Answer(p, m_title != nullptr, m_attributes[7]);
}

STDMETHODIMP CzrmmDVDAudioStream::get_AudioFormat(zrmmDVD_AUDIO_FORMAT* p) {
  ModelLock lock(m_link);
  // The two bits are read as dynamic range control only for the MPEG codes below; the same bits
  // are what get_Quantization returns.
  const bool drc = (m_attributes[1] >> 6) == 1;
  zrmmDVD_AUDIO_FORMAT format = zrmmDVD_AudioFormat_Other;
  // Codes 1 and 5 have no case and stay Other. With first byte 0x40 the code is 2, and a second
  // byte of 0x40 sets drc, which gives MPEG1_DRC.
  switch (m_attributes[0] >> 5) {
    case 0: format = zrmmDVD_AudioFormat_AC3; break;
    case 2: format = drc ? zrmmDVD_AudioFormat_MPEG1_DRC : zrmmDVD_AudioFormat_MPEG1; break;
    case 3: format = drc ? zrmmDVD_AudioFormat_MPEG2_DRC : zrmmDVD_AudioFormat_MPEG2; break;
    case 4: format = zrmmDVD_AudioFormat_LPCM; break;
    case 6: format = zrmmDVD_AudioFormat_DTS; break;
    case 7: format = zrmmDVD_AudioFormat_SDDS; break;
  }
  return Answer(p, m_title != nullptr, format);
}

STDMETHODIMP CzrmmDVDAudioStream::get_Language(LONG* p) {
  // Language type 1 says that the letters are present; any other type gives 0. StreamLanguage
  // takes the lock.
  return StreamLanguage(this, ((m_attributes[0] >> 2) & 3) == 1, false, p);
}

STDMETHODIMP CzrmmDVDAudioStream::get_LanguageExtension(LONG* p) {
  return StreamLanguage(this, ((m_attributes[0] >> 2) & 3) == 1, true, p);
}

STDMETHODIMP CzrmmDVDAudioStream::get_Frequency(LONG* p) {
  ModelLock lock(m_link);
  // Only code 1 means 96 kHz; every other code is reported as 48 kHz.
  return Answer(p, m_title != nullptr, ((m_attributes[1] >> 4) & 3) == 1 ? 96000 : 48000);
}

STDMETHODIMP CzrmmDVDAudioStream::get_Quantization(LONG* p) {
  ModelLock lock(m_link);
  // This is the raw code from 0 to 3, not a number of bits per sample.
  return Answer(p, m_title != nullptr, m_attributes[1] >> 6);
}

STDMETHODIMP CzrmmDVDAudioStream::get_Channels(LONG* p) {
  ModelLock lock(m_link);
  // The disc stores one less than the count, so 5 means six channels and the range is 1 to 8.
  return Answer(p, m_title != nullptr, (m_attributes[1] & 7) + 1);
}

// ---- subpicture stream ----
// Attributes: byte 0 language type (1-0); bytes 2-3 language letters; byte 5 code extension.

STDMETHODIMP CzrmmDVDSubpictureStream::get_Selected(VARIANT_BOOL* pSelected) {
  return GetStreamSelected(this, pSelected);
}

STDMETHODIMP CzrmmDVDSubpictureStream::put_Selected(VARIANT_BOOL selected) {
  return PutStreamSelected(this, selected, &CzrmmDVDTitle::m_subpictures);
}

STDMETHODIMP CzrmmDVDSubpictureStream::get_Type(zrmmDVD_SUBPICTURE_TYPE* p) {
  ModelLock lock(m_link);
  return Answer(p, m_title != nullptr, m_attributes[0] & 3);
}

STDMETHODIMP CzrmmDVDSubpictureStream::get_CodingMode(zrmmDVD_SUBPICTURE_CODING* p) {
  ModelLock lock(m_link);
  // The answer is fixed and does not depend on the attributes, but a detached stream still reports
  // that it is not connected.
  return Answer(p, m_title != nullptr, zrmmDVD_SPCoding_RunLength);
}

STDMETHODIMP CzrmmDVDSubpictureStream::get_Language(LONG* p) {
  // The language type sits in the lowest two bits here, not in bits 3-2 as for audio, so the two
  // tests cannot be swapped.
  return StreamLanguage(this, (m_attributes[0] & 3) == 1, false, p);
}

STDMETHODIMP CzrmmDVDSubpictureStream::get_LanguageExtension(LONG* p) {
  return StreamLanguage(this, (m_attributes[0] & 3) == 1, true, p);
}
