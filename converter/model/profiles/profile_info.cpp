/*
 * Holds the descriptive record of a profile and reports its changes. The setters compare first and
 * stay silent when nothing differs, except for the picture, which always notifies. A change sends
 * its own message and then the general ProfileInfoChanged. Loading runs through the same setters,
 * so observers hear about loaded values and the setters' rules apply to them too.
 */
#include "model/profiles/profile.h"

#include "core/exception.h"

// Assigned at start-up in the order of these lines, so the numbers are not fixed and must not be
// stored.
int ProfileChanged = NextMessageId();
int ProfileInfoNameChanged = NextMessageId();
int ProfileInfoDisplayNameChanged = NextMessageId();
int ProfileInfoCategoryChanged = NextMessageId();
int ProfileInfoDescriptionChanged = NextMessageId();
int ProfileInfoNotesChanged = NextMessageId();
int ProfileInfoImageChanged = NextMessageId();
int ProfileInfoCapabilitiesChanged = NextMessageId();
int ProfileInfoSizeChoiceChanged = NextMessageId();
int ProfileInfoExtraFlagsChanged = NextMessageId();
int ProfileInfoAllowedStreamsChanged = NextMessageId();
int ProfileInfoChanged = NextMessageId();

const CString g_strDefaultProfileDisplayName("Qevaline Profile");

namespace {

inline bool InfoTruth(INT32 value) { return value != 0; }

// Values are stored as DWORDs; the cast restores negatives, so an allowed-streams mask of -1 is
// stored as 0xFFFFFFFF and comes back as -1.
INT32 ReadInfoInt(CArchive& ar) {
  DWORD value = 0;
  ar >> value;
  return static_cast<INT32>(value);
}

CString ReadInfoText(CArchive& ar) {
  CString text;
  ar >> text;
  return text;
}

}  // namespace

// ---- CQVProfProfileInfo ----

CQVProfProfileInfo::CQVProfProfileInfo()
    : m_strDisplayName(g_strDefaultProfileDisplayName), m_image(new CZRGDIPBmp), m_strCategory("Custom") {}

CQVProfProfileInfo::~CQVProfProfileInfo() = default;

void CQVProfProfileInfo::Send(int message) {
  CZRMessage msg(message);
  // The message is on the stack; this reference keeps an observer's AddRef and Release pair from
  // bringing the count to zero.
  msg.AddRef();
  Notify(nullptr, &msg);
}

// The specific message goes first, so observers of both see the detail before the general one.
void CQVProfProfileInfo::Changed(int message) {
  Send(message);
  Send(ProfileInfoChanged);
}

void CQVProfProfileInfo::SetName(LPCSTR name) {
  // Because an empty text is ignored, loading a record with an empty name leaves the present name
  // in place.
  if (!name || !*name || m_strName == name) return;
  m_strName = name;
  Changed(ProfileInfoNameChanged);
}

void CQVProfProfileInfo::SetDisplayName(LPCSTR name) {
  if (!name || !*name || m_strDisplayName == name) return;
  m_strDisplayName = name;
  Changed(ProfileInfoDisplayNameChanged);
}

// Null counts as an empty text, so passing null clears a field that had content.
void CQVProfProfileInfo::SetText(CString& field, LPCSTR text, int message) {
  CString value(text ? text : "");
  if (field == value) return;
  field = value;
  Changed(message);
}

void CQVProfProfileInfo::SetCategory(LPCSTR category) { SetText(m_strCategory, category, ProfileInfoCategoryChanged); }

void CQVProfProfileInfo::SetDescription(LPCSTR description) {
  SetText(m_strDescription, description, ProfileInfoDescriptionChanged);
}

void CQVProfProfileInfo::SetNotes(LPCSTR notes) { SetText(m_strNotes, notes, ProfileInfoNotesChanged); }

void CQVProfProfileInfo::SetImage(CZRGDIPBmp* image) {
  try {
    // Thrown inside the try, so a null picture gives the same error text as any other failure.
    if (!image) throw CZRException();
    // The picture is shared, not copied: scaling below also changes the object the caller holds.
    m_image = image;
    SIZE size = image->GetSize();
    // One side above the limit is enough: 129 x 10 is scaled, 128 x 128 is not.
    if (!image->IsEmpty() && (size.cx > kMaxImageSide || size.cy > kMaxImageSide))
      image->ScaleToFit(kMaxImageSide, kMaxImageSide);
  } catch (...) {
    throw CZRException("Error Occurred while setting the profile image ");
  }
  // Outside the try, so an exception from an observer is not reported as a picture error.
  Changed(ProfileInfoImageChanged);
}

void CQVProfProfileInfo::SetCapabilities(BOOL audioVideo, BOOL video, BOOL audio) {
  bool changed = false;
  auto update = [&](INT32& field, BOOL value) {
    // Flags are compared as true or false: with 1 stored, a 5 counts as equal and is not written.
    if (InfoTruth(field) == InfoTruth(value)) return;
    field = value;
    changed = true;
  };
  update(m_bAudioVideo, audioVideo);
  update(m_bVideoOnly, video);
  update(m_bAudioOnly, audio);
  // One message covers all three flags, however many changed.
  if (changed) Changed(ProfileInfoCapabilitiesChanged);
}

void CQVProfProfileInfo::SetAllowSizeChoice(BOOL allow) {
  if (InfoTruth(allow) == InfoTruth(m_bAllowSizeChoice)) return;
  m_bAllowSizeChoice = allow;
  Changed(ProfileInfoSizeChoiceChanged);
}

void CQVProfProfileInfo::SetExtraFlags(BOOL flag1, BOOL flag2) {
  // Both flags are written if either differs, and one message is sent.
  if (InfoTruth(flag1) == InfoTruth(m_bExtraFlag1) && InfoTruth(flag2) == InfoTruth(m_bExtraFlag2)) return;
  m_bExtraFlag1 = flag1;
  m_bExtraFlag2 = flag2;
  Changed(ProfileInfoExtraFlagsChanged);
}

void CQVProfProfileInfo::SetAllowedStreams(INT32 mask) {
  if (mask == m_nAllowedStreams) return;
  m_nAllowedStreams = mask;
  Changed(ProfileInfoAllowedStreamsChanged);
}

bool CQVProfProfileInfo::IsCompatible(BOOL audioVideo, BOOL video, BOOL audio) const {
  // One shared capability is enough. A profile with only AudioOnly set matches (0, 0, 1) but not
  // (1, 1, 0), and a query with no flag set matches nothing.
  return (InfoTruth(m_bAudioVideo) && audioVideo) || (InfoTruth(m_bAudioOnly) && audio) || (InfoTruth(m_bVideoOnly) && video);
}

void CQVProfProfileInfo::Serialize(CArchive& ar) {
  // This order is the stored format; the reads below must follow it exactly.
  if (ar.IsStoring()) {
    ar << m_strName << m_strDisplayName << m_strCategory;
    m_image->Serialize(ar);
    ar << static_cast<DWORD>(m_bAudioVideo) << static_cast<DWORD>(m_bAudioOnly) << static_cast<DWORD>(m_bVideoOnly)
       << m_strDescription << static_cast<DWORD>(m_bAllowSizeChoice) << static_cast<DWORD>(m_bExtraFlag1)
       << static_cast<DWORD>(m_bExtraFlag2) << m_strNotes << static_cast<DWORD>(m_nAllowedStreams);
    return;
  }
  // Each value goes to its setter as soon as it is read.
  SetName(ReadInfoText(ar));
  SetDisplayName(ReadInfoText(ar));
  SetCategory(ReadInfoText(ar));
  // Reads into a new picture, so one already handed out by GetImage is not overwritten.
  SmartPtr<CZRGDIPBmp> image(new CZRGDIPBmp);
  image->Serialize(ar);
  SetImage(image);
  INT32 audioVideo = ReadInfoInt(ar);
  INT32 audioOnly = ReadInfoInt(ar);
  INT32 videoOnly = ReadInfoInt(ar);
  // The record holds audio only before video only, but SetCapabilities takes video first, hence
  // the swap.
  SetCapabilities(audioVideo, videoOnly, audioOnly);
  SetDescription(ReadInfoText(ar));
  SetAllowSizeChoice(ReadInfoInt(ar));
  // Read in separate statements because C++ does not fix the order in which arguments are
  // evaluated; reading inside the call could exchange the two flags.
  INT32 flag1 = ReadInfoInt(ar);
  INT32 flag2 = ReadInfoInt(ar);
  SetExtraFlags(flag1, flag2);
  SetNotes(ReadInfoText(ar));
  SetAllowedStreams(ReadInfoInt(ar));
}
