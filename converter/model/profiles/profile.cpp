/*
 * Assembles a profile from five parts and turns their notifications into ProfileChanged. One
 * listener, a member of the profile, is attached to every part and passes what it hears to
 * OnProfileEvent. The capability flags in the info steer the rest: they are handed to the target
 * format, and they decide whether the video options are given out and stored.
 */
#include "model/profiles/profile.h"

#include "core/exception.h"

// ---- CQVProfEventsListener ----

CQVProfEventsListener::CQVProfEventsListener() {
  CZRHookableSubjectLink::GetInstance()->Attach(this);
}

CQVProfEventsListener::~CQVProfEventsListener() {
  CZRHookableSubjectLink::GetInstance()->Detach(this);
}

void CQVProfEventsListener::OnNotify(ISubject* subject, IMessage* message) {
  // The client is null while the profile is being built or torn down; notifications arriving then
  // are dropped.
  if (m_pClient) m_pClient->OnProfileEvent(subject, message);
}

// ---- CQVProfProfile ----

CQVProfProfile::CQVProfProfile() {
  try {
    CreateParts();
    m_listener.SetClient(this);
    AttachListener();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the links are undone here.
    DetachListener();
    m_listener.SetClient(nullptr);
    throw;
  }
}

CQVProfProfile::~CQVProfProfile() {
  // Parts were handed out as smart pointers and may outlive the profile, so they must let go of
  // m_listener before it is destroyed.
  DetachListener();
  m_listener.SetClient(nullptr);
  m_info = nullptr;
  m_deInterlace = nullptr;
  m_targetFormat = nullptr;
  m_frameRate = nullptr;
  m_resize = nullptr;
}

void CQVProfProfile::CreateParts() {
  m_resize = new CQVProfOptionsResizeInfo;
  m_frameRate = new CQVProfOptionsFrameRateInfo;
  m_targetFormat = new CQVCONVTargetFormat(1, 0, 0, 0, 0);
  m_deInterlace = new CQVProfOptionsDeInterlaceInfo;
  m_info = new CQVProfProfileInfo;
}

void CQVProfProfile::AttachListener() {
  m_resize->Attach(&m_listener);
  m_frameRate->Attach(&m_listener);
  m_targetFormat->Attach(&m_listener);
  m_deInterlace->Attach(&m_listener);
  m_info->Attach(&m_listener);
}

void CQVProfProfile::DetachListener() {
  // The null checks matter when CreateParts failed part way.
  if (m_resize) m_resize->Detach(&m_listener);
  if (m_frameRate) m_frameRate->Detach(&m_listener);
  if (m_targetFormat) m_targetFormat->Detach(&m_listener);
  if (m_deInterlace) m_deInterlace->Detach(&m_listener);
  if (m_info) m_info->Detach(&m_listener);
}

bool CQVProfProfile::ServesVideo() const { return m_info->GetAudioVideo() || m_info->GetVideoOnly(); }

SmartPtr<CQVCONVTargetFormat> CQVProfProfile::GetTargetFormat() {
  // Passed on at each call, because the flags may have changed since the last one.
  m_targetFormat->SetSourceCapabilities(m_info->GetAudioVideo(), m_info->GetAudioOnly(), m_info->GetVideoOnly());
  return m_targetFormat;
}

SmartPtr<CQVProfOptionsResizeInfo> CQVProfProfile::GetResizeInfo() const {
  // Callers must expect null for an audio-only profile; the part itself still exists and keeps its
  // values.
  return ServesVideo() ? m_resize : nullptr;
}

SmartPtr<CQVProfOptionsFrameRateInfo> CQVProfProfile::GetFrameRateInfo() const {
  return ServesVideo() ? m_frameRate : nullptr;
}

SmartPtr<CQVProfOptionsDeInterlaceInfo> CQVProfProfile::GetDeInterlaceInfo() const {
  return ServesVideo() ? m_deInterlace : nullptr;
}

void CQVProfProfile::Serialize(CArchive& ar) {
  m_info->Serialize(ar);
  // The target format refuses an id its source flags cannot give: it learns the flags just read
  // first, or a profile for audio sources could never be read back.
  if (ar.IsLoading())
    m_targetFormat->SetSourceCapabilities(m_info->GetAudioVideo(), m_info->GetAudioOnly(), m_info->GetVideoOnly());
  m_targetFormat->Serialize(ar);
  // The flags are already in the info by now, so storing and loading take the same branch.
  if (!ServesVideo()) return;
  m_resize->Serialize(ar);
  m_frameRate->Serialize(ar);
  m_deInterlace->Serialize(ar);
}

// The source and message are ignored. One info change sends two messages and so yields two
// ProfileChanged.
void CQVProfProfile::OnProfileEvent(ISubject*, IMessage*) {
  CZRMessage msg(ProfileChanged);
  msg.AddRef();
  Notify(nullptr, &msg);
}
