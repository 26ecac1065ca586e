// A device profile: a target format with its compressors and meta options, three video options
// and a descriptive record (the profile info) that the profile pane shows and the database lists.
// Every change inside a profile reaches its observers as one ProfileChanged.
#pragma once

#include <afx.h>

#include "model/profiles/profile_options.h"
#include "model/target_format.h"
#include "core/message.h"
#include "core/refcount.h"
#include "core/serializable.h"
#include "core/subject.h"
#include "ui/gdip_bmp.h"

extern int ProfileChanged;
extern int ProfileInfoNameChanged;
extern int ProfileInfoDisplayNameChanged;
extern int ProfileInfoCategoryChanged;
extern int ProfileInfoDescriptionChanged;
extern int ProfileInfoNotesChanged;
extern int ProfileInfoImageChanged;
extern int ProfileInfoCapabilitiesChanged;
extern int ProfileInfoSizeChoiceChanged;
extern int ProfileInfoExtraFlagsChanged;
extern int ProfileInfoAllowedStreamsChanged;
extern int ProfileInfoChanged;

// The display name of a new profile info: "Qevaline Profile".
extern const CString g_strDefaultProfileDisplayName;

// Stored record (DWORDs little-endian, texts counted): Name, DisplayName, Category, Image,
// AudioVideo, AudioOnly, VideoOnly, Description, AllowSizeChoice, ExtraFlag1, ExtraFlag2, Notes,
// AllowedStreams.
class CQVProfProfileInfo : public CRefCountImpl<CZRSubjectObserver>, public IZRSerializable {
 public:
  static constexpr int kMaxImageSide = 128;

  CQVProfProfileInfo();
  ~CQVProfProfileInfo() override;

  CString GetName() const { return m_strName; }
  CString GetDisplayName() const { return m_strDisplayName; }
  CString GetCategory() const { return m_strCategory; }
  CString GetDescription() const { return m_strDescription; }
  CString GetNotes() const { return m_strNotes; }
  SmartPtr<CZRGDIPBmp> GetImage() const { return m_image; }
  BOOL GetAudioVideo() const { return m_bAudioVideo; }
  BOOL GetAudioOnly() const { return m_bAudioOnly; }
  BOOL GetVideoOnly() const { return m_bVideoOnly; }
  BOOL GetAllowSizeChoice() const { return m_bAllowSizeChoice; }
  BOOL GetExtraFlag1() const { return m_bExtraFlag1; }
  BOOL GetExtraFlag2() const { return m_bExtraFlag2; }
  INT32 GetAllowedStreams() const { return m_nAllowedStreams; }

  // An empty text is ignored; a different one (case-sensitive) is stored and notified.
  void SetName(LPCSTR name);
  void SetDisplayName(LPCSTR name);
  // Stored and notified when different (case-sensitive); empty texts are accepted.
  void SetCategory(LPCSTR category);
  void SetDescription(LPCSTR description);
  void SetNotes(LPCSTR notes);
  // Not null. A picture above 128 on a side is scaled to fit 128 x 128. Always notifies.
  // CZRException "Error Occurred while setting the profile image " on failure.
  void SetImage(CZRGDIPBmp* image);
  // Note the order: audio and video, video only, audio only.
  void SetCapabilities(BOOL audioVideo, BOOL video, BOOL audio);
  void SetAllowSizeChoice(BOOL allow);
  void SetExtraFlags(BOOL flag1, BOOL flag2);
  void SetAllowedStreams(INT32 mask);
  bool IsCompatible(BOOL audioVideo, BOOL video, BOOL audio) const;

  void Serialize(CArchive& ar) override;

 protected:
  void Send(int message);
  void Changed(int message);
  // Stores a text that differs (case-sensitive) and notifies.
  void SetText(CString& field, LPCSTR text, int message);

  CString m_strName;
  CString m_strDisplayName;
  SmartPtr<CZRGDIPBmp> m_image;
  CString m_strCategory;
  CString m_strDescription;
  CString m_strNotes;
  INT32 m_bAudioVideo = 1;
  INT32 m_bAudioOnly = 1;
  INT32 m_bVideoOnly = 1;
  INT32 m_bAllowSizeChoice = 0;
  INT32 m_bExtraFlag1 = 0;
  INT32 m_bExtraFlag2 = 0;
  INT32 m_nAllowedStreams = -1;
};

struct IQVProfEventsListenerClient {
  virtual void OnProfileEvent(ISubject* subject, IMessage* message) = 0;
  virtual ~IQVProfEventsListenerClient() = default;
};

// Lives inside its owner: counting does nothing. Forwards every notification to its client
// (held without a reference).
class CQVProfEventsListener : public CNoRefCountImpl<CZRSubjectObserver> {
 public:
  // Attaches to the process-wide hookable link; the destructor detaches.
  CQVProfEventsListener();
  ~CQVProfEventsListener() override;

  void SetClient(IQVProfEventsListenerClient* client) { m_pClient = client; }
  void OnNotify(ISubject* subject, IMessage* message) override;

 private:
  IQVProfEventsListenerClient* m_pClient = nullptr;
};

class CQVProfProfile : public CRefCountImpl<ISubjectImpl>, public IZRSerializable, public IQVProfEventsListenerClient {
 public:
  CQVProfProfile();
  ~CQVProfProfile() override;

  SmartPtr<CQVProfProfileInfo> GetProfileInfo() const { return m_info; }
  // Hands the info's capability flags to the target format first.
  SmartPtr<CQVCONVTargetFormat> GetTargetFormat();
  // Null unless the info's AudioVideo or VideoOnly is set.
  SmartPtr<CQVProfOptionsResizeInfo> GetResizeInfo() const;
  SmartPtr<CQVProfOptionsFrameRateInfo> GetFrameRateInfo() const;
  SmartPtr<CQVProfOptionsDeInterlaceInfo> GetDeInterlaceInfo() const;

  // The info record, the target format record, then (for a profile that serves video) the resize,
  // frame-rate and de-interlace options. Loading reads into the parts the profile has.
  void Serialize(CArchive& ar) override;
  void OnProfileEvent(ISubject* subject, IMessage* message) override;

 private:
  bool ServesVideo() const;
  void CreateParts();
  void AttachListener();
  void DetachListener();

  SmartPtr<CQVProfOptionsResizeInfo> m_resize;
  SmartPtr<CQVProfOptionsFrameRateInfo> m_frameRate;
  SmartPtr<CQVCONVTargetFormat> m_targetFormat;
  SmartPtr<CQVProfOptionsDeInterlaceInfo> m_deInterlace;
  SmartPtr<CQVProfProfileInfo> m_info;
  CQVProfEventsListener m_listener;
};
