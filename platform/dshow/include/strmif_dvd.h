// The DVD navigator's interfaces (IDvdControl2, IDvdInfo2, IDvdCmd, IDvdState) and the DVD
// graph builder, with their records and values. Included by strmif.h.
#pragma once

// The domain decides which commands and queries make sense: a title position, for example, exists
// in the title domain, and asking for it in a menu fails. Counting starts at 1, so a zeroed
// variable is not a valid domain.
typedef enum tagDVD_DOMAIN {
  DVD_DOMAIN_FirstPlay = 1,
  DVD_DOMAIN_VideoManagerMenu = 2,
  DVD_DOMAIN_VideoTitleSetMenu = 3,
  DVD_DOMAIN_Title = 4,
  DVD_DOMAIN_Stop = 5
} DVD_DOMAIN;

// Numbering starts at 2. The matching ShowMenu bit of VALID_UOP_FLAG is 0x100 shifted left by the
// ID: the root menu, 3, gives 0x800, and the chapter menu, 7, gives 0x8000.
typedef enum tagDVD_MENU_ID {
  DVD_MENU_Title = 2,
  DVD_MENU_Root = 3,
  DVD_MENU_Subpicture = 4,
  DVD_MENU_Audio = 5,
  DVD_MENU_Angle = 6,
  DVD_MENU_Chapter = 7
} DVD_MENU_ID;

typedef enum tagDVD_DISC_SIDE { DVD_SIDE_A = 1, DVD_SIDE_B = 2 } DVD_DISC_SIDE;

// The first value leaves the choice to the disc's own content. SelectVideoModePreference takes
// these as a ULONG, so the compiler does not check what is passed.
typedef enum tagDVD_PREFERRED_DISPLAY_MODE {
  DISPLAY_CONTENT_DEFAULT = 0,
  DISPLAY_16x9 = 1,
  DISPLAY_4x3_PANSCAN_PREFERRED = 2,
  DISPLAY_4x3_LETTERBOX_PREFERRED = 3
} DVD_PREFERRED_DISPLAY_MODE;

// Registers of the DVD virtual machine are 16 bits wide.
typedef WORD DVD_REGISTER;
// The length is part of the type, and GetAllGPRMs takes a pointer to the whole array, so an array
// of another length does not compile. This one takes 32 bytes and the system registers take 48.
typedef DVD_REGISTER GPRMARRAY[16];
typedef DVD_REGISTER SPRMARRAY[24];

// Four separate bytes, not a count of frames, so times must be converted before subtracting them.
// The frame field depends on the rate: 12 frames are 0.48 s at 25 frames per second and 0.4 s at
// 30.
typedef struct tagDVD_HMSF_TIMECODE {
  BYTE bHours;
  BYTE bMinutes;
  BYTE bSeconds;
  BYTE bFrames;
} DVD_HMSF_TIMECODE;

typedef enum tagDVD_TIMECODE_FLAGS {
  DVD_TC_FLAG_25fps = 0x1,
  DVD_TC_FLAG_30fps = 0x2,
  // Drop-frame counting skips certain frame numbers, not pictures, so that a 29.97 Hz signal keeps
  // up with the clock. It goes with the 30 fps bit, which makes 0x6.
  DVD_TC_FLAG_DropFrame = 0x4,
  DVD_TC_FLAG_Interpolated = 0x8
} DVD_TIMECODE_FLAGS;

// Title and chapter numbers start at 1. Read TimeCode together with TimeCodeFlags, since the four
// bytes don't say which frame rate they count in.
typedef struct tagDVD_PLAYBACK_LOCATION2 {
  ULONG TitleNum;
  ULONG ChapterNum;
  DVD_HMSF_TIMECODE TimeCode;
  ULONG TimeCodeFlags;
} DVD_PLAYBACK_LOCATION2;

typedef enum tagDVD_CMD_FLAGS {
  DVD_CMD_FLAG_None = 0,
  // Drops what is already buffered so that the command takes effect at once; without it, the
  // queued video plays out first. The price can be a visible break.
  DVD_CMD_FLAG_Flush = 0x1,
  // Asks for start and end events for this command. GetCmdFromEvent turns such an event back into
  // its command object.
  DVD_CMD_FLAG_SendEvents = 0x2,
  // Makes the call wait until the command is finished, so don't combine it with work that the
  // waiting thread itself has to do.
  DVD_CMD_FLAG_Block = 0x4,
  // This bit and the next move the moments that count as start and end, from when the navigator
  // processes the command to when its result is rendered. IDvdCmd's waits shift with them.
  DVD_CMD_FLAG_StartWhenRendered = 0x8,
  DVD_CMD_FLAG_EndAfterRendered = 0x10
} DVD_CMD_FLAGS;

// An int, as on the interface: the system's own options lie outside the listed values.
typedef enum tagDVD_OPTION_FLAG : int {
  // Resetting is the default: stopping the graph loses the place on the disc. Turn it off before a
  // stop from which playback is to continue. The options are consecutive numbers, so each needs
  // its own SetOption call.
  DVD_ResetOnStop = 1,
  DVD_NotifyParentalLevelChange = 2,
  DVD_HMSF_TimeCodeEvents = 3,
  DVD_AudioDuringFFwdRew = 4,
  DVD_EnableNonblockingAPIs = 5,
  // For this option the BOOL argument of SetOption carries a number of megabytes, so it must not
  // be normalized to TRUE.
  DVD_CacheSizeInMB = 6,
  DVD_EnablePortableBookmarks = 7,
  DVD_EnableExtendedCopyProtectErrors = 8,
  DVD_NotifyPositionChange = 9,
  DVD_IncreaseOutputControl = 10,
  DVD_EnableStreaming = 11,
  DVD_EnableButtonAutoActivation = 12,
  DVD_EnableClosedCaptions = 13
} DVD_OPTION_FLAG;

// Directions for SelectRelativeButton, which moves the highlight but does not press the button;
// ActivateButton does that.
typedef enum tagDVD_RELATIVE_BUTTON {
  DVD_Relative_Upper = 1,
  DVD_Relative_Lower = 2,
  DVD_Relative_Left = 3,
  DVD_Relative_Right = 4
} DVD_RELATIVE_BUTTON;

typedef enum tagDVD_AUDIO_LANG_EXT {
  DVD_AUD_EXT_NotSpecified = 0,
  DVD_AUD_EXT_Captions = 1,
  DVD_AUD_EXT_VisuallyImpaired = 2,
  DVD_AUD_EXT_DirectorComments1 = 3,
  DVD_AUD_EXT_DirectorComments2 = 4
} DVD_AUDIO_LANG_EXT;

// The sizes repeat at fixed distances: normal, big and children's captions are 1, 2, 3; the
// closed-caption set is 5, 6, 7; and the director's comments are 13, 14, 15. The numbers between
// are not listed, so a switch needs a default.
typedef enum tagDVD_SUBPICTURE_LANG_EXT {
  DVD_SP_EXT_NotSpecified = 0,
  DVD_SP_EXT_Caption_Normal = 1,
  DVD_SP_EXT_Caption_Big = 2,
  DVD_SP_EXT_Caption_Children = 3,
  DVD_SP_EXT_CC_Normal = 5,
  DVD_SP_EXT_CC_Big = 6,
  DVD_SP_EXT_CC_Children = 7,
  DVD_SP_EXT_Forced = 9,
  DVD_SP_EXT_DirectorComments_Normal = 13,
  DVD_SP_EXT_DirectorComments_Big = 14,
  DVD_SP_EXT_DirectorComments_Children = 15
} DVD_SUBPICTURE_LANG_EXT;

typedef enum tagDVD_AUDIO_APPMODE {
  DVD_AudioMode_None = 0,
  DVD_AudioMode_Karaoke = 1,
  DVD_AudioMode_Surround = 2,
  DVD_AudioMode_Other = 3
} DVD_AUDIO_APPMODE;

// This is a list starting at 0, and it does not match the DVD_AUDIO_CAPS bits: LPCM is 5 here and
// 0x4 there, and AC3 is 0 here and 0x1 there. Translate between them with a switch.
typedef enum tagDVD_AUDIO_FORMAT {
  DVD_AudioFormat_AC3 = 0,
  DVD_AudioFormat_MPEG1 = 1,
  DVD_AudioFormat_MPEG1_DRC = 2,
  DVD_AudioFormat_MPEG2 = 3,
  DVD_AudioFormat_MPEG2_DRC = 4,
  DVD_AudioFormat_LPCM = 5,
  DVD_AudioFormat_DTS = 6,
  DVD_AudioFormat_SDDS = 7,
  DVD_AudioFormat_Other = 8
} DVD_AUDIO_FORMAT;

// The low byte mixes into output channel 0 and the next byte into channel 1, so a flag for channel
// 1 is its partner shifted left by 8. Sending L to the first output and R to the second is 0x20 |
// 0x4000 = 0x4020. The result goes to SelectKaraokeAudioPresentationMode.
typedef enum tagDVD_KARAOKE_DOWNMIX {
  DVD_Mix_0to0 = 0x1,
  DVD_Mix_1to0 = 0x2,
  DVD_Mix_2to0 = 0x4,
  DVD_Mix_3to0 = 0x8,
  DVD_Mix_4to0 = 0x10,
  DVD_Mix_Lto0 = 0x20,
  DVD_Mix_Rto0 = 0x40,
  DVD_Mix_0to1 = 0x100,
  DVD_Mix_1to1 = 0x200,
  DVD_Mix_2to1 = 0x400,
  DVD_Mix_3to1 = 0x800,
  DVD_Mix_4to1 = 0x1000,
  DVD_Mix_Lto1 = 0x2000,
  DVD_Mix_Rto1 = 0x4000
} DVD_KARAOKE_DOWNMIX;

typedef enum tagDVD_KARAOKE_ASSIGNMENT {
  DVD_Assignment_reserved0 = 0,
  DVD_Assignment_reserved1 = 1,
  // From here on the lowest bit marks the guide melody M and the remaining bits count the guide
  // vocals: 5 is binary 101, that is M with one vocal, LRM1, and 6 is LR12, two vocals without M.
  DVD_Assignment_LR = 2,
  DVD_Assignment_LRM = 3,
  DVD_Assignment_LR1 = 4,
  DVD_Assignment_LRM1 = 5,
  DVD_Assignment_LR12 = 6,
  DVD_Assignment_LRM12 = 7
} DVD_KARAOKE_ASSIGNMENT;

typedef enum tagDVD_VIDEO_COMPRESSION {
  DVD_VideoCompression_Other = 0,
  DVD_VideoCompression_MPEG1 = 1,
  DVD_VideoCompression_MPEG2 = 2
} DVD_VIDEO_COMPRESSION;

typedef enum tagDVD_SUBPICTURE_TYPE {
  DVD_SPType_NotSpecified = 0,
  DVD_SPType_Language = 1,
  DVD_SPType_Other = 2
} DVD_SUBPICTURE_TYPE;

typedef enum tagDVD_SUBPICTURE_CODING {
  DVD_SPCoding_RunLength = 0,
  DVD_SPCoding_Extended = 1,
  DVD_SPCoding_Other = 2
} DVD_SUBPICTURE_CODING;

// The numbering skips 2, so the values cannot be shared with DVD_AUDIO_APPMODE, where 2 is
// surround.
typedef enum tagDVD_TITLE_APPMODE {
  DVD_AppMode_Not_Specified = 0,
  DVD_AppMode_Karaoke = 1,
  DVD_AppMode_Other = 3
} DVD_TITLE_APPMODE;

typedef enum tagDVD_TextStringType {
  // The low values mark which part of the disc the strings after them describe; the values from
  // 0x30 up say what kind of text a string is.
  DVD_Struct_Volume = 0x1,
  DVD_Struct_Title = 0x2,
  DVD_Struct_ParentalID = 0x3,
  DVD_Struct_PartOfTitle = 0x4,
  DVD_Struct_Cell = 0x5,
  DVD_Stream = 0x10,
  DVD_Channel = 0x20,
  DVD_General_Name = 0x30,
  DVD_General_Comments = 0x31,
  // The title kinds come in three blocks 8 apart: main, sub and original. A movie is 0x39, 0x41
  // and 0x49, and the catch-all kind is 0x3f, 0x47 and 0x4f.
  DVD_Title_Series = 0x38,
  DVD_Title_Movie = 0x39,
  DVD_Title_Video = 0x3a,
  DVD_Title_Album = 0x3b,
  DVD_Title_Song = 0x3c,
  DVD_Title_Other = 0x3f,
  DVD_Title_Sub_Series = 0x40,
  DVD_Title_Sub_Movie = 0x41,
  DVD_Title_Sub_Video = 0x42,
  DVD_Title_Sub_Album = 0x43,
  DVD_Title_Sub_Song = 0x44,
  DVD_Title_Sub_Other = 0x47,
  DVD_Title_Orig_Series = 0x48,
  DVD_Title_Orig_Movie = 0x49,
  DVD_Title_Orig_Video = 0x4a,
  DVD_Title_Orig_Album = 0x4b,
  DVD_Title_Orig_Song = 0x4c,
  DVD_Title_Orig_Other = 0x4f,
  DVD_Other_Scene = 0x50,
  DVD_Other_Cut = 0x51,
  DVD_Other_Take = 0x52
} DVD_TextStringType;

// Describes the bytes that GetDVDTextStringAsNative delivers. With GetDVDTextStringAsUnicode the
// conversion is already done.
typedef enum tagDVD_TextCharSet {
  DVD_CharSet_Unicode = 0,
  DVD_CharSet_ISO646 = 1,
  DVD_CharSet_JIS_Roman_Kanji = 2,
  DVD_CharSet_ISO8859_1 = 3,
  DVD_CharSet_ShiftJIS_Kanji_Roman_Katakana = 4
} DVD_TextCharSet;

// Each value is one bit of the mask from GetCurrentUOPS. The mask changes as playback moves
// through the disc, so an application must refresh its controls instead of reading it once.
typedef enum tagVALID_UOP_FLAG {
  UOP_FLAG_Play_Title_Or_AtTime = 0x1,
  UOP_FLAG_Play_Chapter = 0x2,
  UOP_FLAG_Play_Title = 0x4,
  UOP_FLAG_Stop = 0x8,
  UOP_FLAG_ReturnFromSubMenu = 0x10,
  UOP_FLAG_Play_Chapter_Or_AtTime = 0x20,
  UOP_FLAG_PlayPrev_Or_Replay_Chapter = 0x40,
  UOP_FLAG_PlayNext_Chapter = 0x80,
  UOP_FLAG_Play_Forwards = 0x100,
  UOP_FLAG_Play_Backwards = 0x200,
  UOP_FLAG_ShowMenu_Title = 0x400,
  UOP_FLAG_ShowMenu_Root = 0x800,
  UOP_FLAG_ShowMenu_SubPic = 0x1000,
  UOP_FLAG_ShowMenu_Audio = 0x2000,
  UOP_FLAG_ShowMenu_Angle = 0x4000,
  UOP_FLAG_ShowMenu_Chapter = 0x8000,
  UOP_FLAG_Resume = 0x10000,
  UOP_FLAG_Select_Or_Activate_Button = 0x20000,
  UOP_FLAG_Still_Off = 0x40000,
  UOP_FLAG_Pause_On = 0x80000,
  UOP_FLAG_Select_Audio_Stream = 0x100000,
  UOP_FLAG_Select_SubPic_Stream = 0x200000,
  UOP_FLAG_Select_Angle = 0x400000,
  UOP_FLAG_Select_Karaoke_Audio_Presentation_Mode = 0x800000,
  UOP_FLAG_Select_Video_Mode_Preference = 0x1000000
} VALID_UOP_FLAG;

typedef struct tagDVD_AudioAttributes {
  DVD_AUDIO_APPMODE AppMode;
  // Its meaning depends on AppMode, so read that first. Three bytes of padding follow, because the
  // next member is a 4-byte enumeration.
  BYTE AppModeData;
  DVD_AUDIO_FORMAT AudioFormat;
  LCID Language;
  DVD_AUDIO_LANG_EXT LanguageExtension;
  // Says whether the stream has multichannel details; the entry with the same index in the title's
  // MultichannelAudioAttributes is of use only then.
  BOOL fHasMultichannelInfo;
  // Samples per second, such as 48000, while bQuantization below is the number of bits in a
  // sample, such as 16.
  DWORD dwFrequency;
  BYTE bQuantization;
  BYTE bNumberOfChannels;
  DWORD dwReserved[2];
} DVD_AudioAttributes;

typedef struct tagDVD_MUA_MixingInfo {
  BOOL fMixTo0;
  BOOL fMixTo1;
  BOOL fMix0InPhase;
  BOOL fMix1InPhase;
  DWORD dwSpeakerPosition;
} DVD_MUA_MixingInfo;

// The values are base-2 logarithms, so the factor is two to that power: 0 leaves a channel
// unchanged and -1 halves it.
typedef struct tagDVD_MUA_Coeff {
  double log2_alpha;
  double log2_beta;
} DVD_MUA_Coeff;

// Info and Coeff run in parallel: entry i of both describes the same audio channel.
typedef struct tagDVD_MultichannelAudioAttributes {
  DVD_MUA_MixingInfo Info[8];
  DVD_MUA_Coeff Coeff[8];
} DVD_MultichannelAudioAttributes;

typedef struct tagDVD_KaraokeAttributes {
  BYTE bVersion;
  BOOL fMasterOfCeremoniesInGuideVocal1;
  BOOL fDuet;
  DVD_KARAOKE_ASSIGNMENT ChannelAssignment;
  // One word of content bits for each channel. ChannelAssignment says which channels exist, so
  // read it before these.
  WORD wChannelContents[8];
} DVD_KaraokeAttributes;

typedef struct tagDVD_VideoAttributes {
  BOOL fPanscanPermitted;
  BOOL fLetterboxPermitted;
  // A ratio given as two numbers, such as 16 and 9. It is the shape on the display and cannot be
  // derived from the source resolution, because DVD pixels are not square.
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulFrameRate;
  // Lines of the television system, 525 or 625. The size of the coded picture is in
  // ulSourceResolutionX and ulSourceResolutionY.
  ULONG ulFrameHeight;
  DVD_VIDEO_COMPRESSION Compression;
  BOOL fLine21Field1InGOP;
  BOOL fLine21Field2InGOP;
  ULONG ulSourceResolutionX;
  ULONG ulSourceResolutionY;
  BOOL fIsSourceLetterboxed;
  BOOL fIsFilmMode;
} DVD_VideoAttributes;

typedef struct tagDVD_SubpictureAttributes {
  DVD_SUBPICTURE_TYPE Type;
  DVD_SUBPICTURE_CODING CodingMode;
  LCID Language;
  DVD_SUBPICTURE_LANG_EXT LanguageExtension;
} DVD_SubpictureAttributes;

typedef struct tagDVD_TitleAttributes {
  // Both members share the same four bytes, so only one is meaningful at a time. On a
  // little-endian machine a length of exactly one hour, bytes 1 0 0 0, would read as AppMode 1,
  // karaoke.
  union {
    DVD_TITLE_APPMODE AppMode;
    DVD_HMSF_TIMECODE TitleLength;
  };
  DVD_VideoAttributes VideoAttributes;
  // The arrays have a fixed size, the DVD limits of 8 audio and 32 subpicture streams. Loop up to
  // the counts; entries beyond them describe no stream.
  ULONG ulNumberOfAudioStreams;
  DVD_AudioAttributes AudioAttributes[8];
  // The largest member: 288 bytes for each of 8 streams, or 2304 of the roughly 3200 bytes in the
  // record. Keep that in mind before putting several on the stack.
  DVD_MultichannelAudioAttributes MultichannelAudioAttributes[8];
  ULONG ulNumberOfSubpictureStreams;
  DVD_SubpictureAttributes SubpictureAttributes[32];
} DVD_TitleAttributes;

typedef struct tagDVD_MenuAttributes {
  // Index 0 stands for region 1, so region n is found at n - 1.
  BOOL fCompatibleRegion[8];
  DVD_VideoAttributes VideoAttributes;
  // A menu has one audio and one subpicture stream at most, so a flag replaces the count used for
  // titles. Check it before reading the attributes that follow.
  BOOL fAudioPresent;
  DVD_AudioAttributes AudioAttributes;
  BOOL fSubpicturePresent;
  DVD_SubpictureAttributes SubpictureAttributes;
} DVD_MenuAttributes;

typedef struct tagDVD_DECODER_CAPS {
  // The caller sets this to the size of the record before GetDecoderCaps, which uses it to
  // recognize the layout.
  DWORD dwSize;
  DWORD dwAudioCaps;
  // Greatest playback rates, with 1.0 as normal speed. Forward and backward are separate, as are
  // video, audio and subpicture (SP), because a decoder may keep up with one and drop another.
  double dFwdMaxRateVideo;
  double dFwdMaxRateAudio;
  double dFwdMaxRateSP;
  double dBwdMaxRateVideo;
  double dBwdMaxRateAudio;
  double dBwdMaxRateSP;
  DWORD dwRes1;
  DWORD dwRes2;
  DWORD dwRes3;
  DWORD dwRes4;
} DVD_DECODER_CAPS;

// Bits for dwAudioCaps. A value of 0x5 means AC3 and LPCM.
#define DVD_AUDIO_CAPS_AC3 0x00000001
#define DVD_AUDIO_CAPS_MPEG2 0x00000002
#define DVD_AUDIO_CAPS_LPCM 0x00000004
#define DVD_AUDIO_CAPS_DTS 0x00000008
#define DVD_AUDIO_CAPS_SDDS 0x00000010

// Stands for one command in progress. Both waits block the calling thread, and their HRESULT tells
// how the command went, so a success code from the call that issued it is not the final result.
// The caller releases the object when done.
ZR_INTERFACE(IDvdCmd, "5A4A97E4-94EE-4A55-9751-74B5643AA27D") : public IUnknown {
  STDMETHOD(WaitForStart)() PURE;
  STDMETHOD(WaitForEnd)() PURE;
};

// A bookmark: IDvdInfo2::GetState creates it and IDvdControl2::SetState returns to it. The disc ID
// lets an application check that the same disc is in the drive before restoring.
ZR_INTERFACE(IDvdState, "86303D6D-1C4A-4087-AB42-F711167048EF") : public IUnknown {
  STDMETHOD(GetDiscID)(ULONGLONG* pullUniqueID) PURE;
  STDMETHOD(GetParentalLevel)(ULONG* pulParentalLevel) PURE;
};

// Playback methods share the dwFlags and ppCmd pair. Without the blocking flag they can return
// before the disc has moved, so follow the command through ppCmd or events before relying on the
// new position. Button methods and Stop have no such pair. Speeds are multiples of normal, with
// direction chosen by method, not by sign. A BYTE[2] parameter is just a pointer in C++, so the
// compiler does not check that the country buffer holds two letters.
ZR_INTERFACE(IDvdControl2, "33BC7430-EEC0-11D2-8201-00A0C9D74842") : public IUnknown {
  STDMETHOD(PlayTitle)(ULONG ulTitle, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(PlayChapterInTitle)(ULONG ulTitle, ULONG ulChapter, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(PlayAtTimeInTitle)(ULONG ulTitle, DVD_HMSF_TIMECODE* pStartTime, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(ReturnFromSubmenu)(DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(PlayAtTime)(DVD_HMSF_TIMECODE* pTime, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(PlayChapter)(ULONG ulChapter, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(PlayPrevChapter)(DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(ReplayChapter)(DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(PlayNextChapter)(DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(PlayForwards)(double dSpeed, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(PlayBackwards)(double dSpeed, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(ShowMenu)(DVD_MENU_ID MenuID, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(Resume)(DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(SelectRelativeButton)(DVD_RELATIVE_BUTTON buttonDir) PURE;
  STDMETHOD(ActivateButton)() PURE;
  STDMETHOD(SelectButton)(ULONG ulButton) PURE;
  STDMETHOD(SelectAndActivateButton)(ULONG ulButton) PURE;
  STDMETHOD(StillOff)() PURE;
  STDMETHOD(Pause)(BOOL bState) PURE;
  STDMETHOD(SelectAudioStream)(ULONG ulAudio, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(SelectSubpictureStream)(ULONG ulSubPicture, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(SetSubpictureState)(BOOL bState, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(SelectAngle)(ULONG ulAngle, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(SelectParentalLevel)(ULONG ulParentalLevel) PURE;
  STDMETHOD(SelectParentalCountry)(BYTE bCountry[2]) PURE;
  STDMETHOD(SelectKaraokeAudioPresentationMode)(ULONG ulMode) PURE;
  STDMETHOD(SelectVideoModePreference)(ULONG ulPreferredDisplayMode) PURE;
  STDMETHOD(SetDVDDirectory)(LPCWSTR pszwPath) PURE;
  STDMETHOD(ActivateAtPosition)(POINT point) PURE;
  STDMETHOD(SelectAtPosition)(POINT point) PURE;
  STDMETHOD(PlayChaptersAutoStop)(ULONG ulTitle, ULONG ulChapter, ULONG ulChaptersToPlay, DWORD dwFlags,
                                  IDvdCmd** ppCmd) PURE;
  STDMETHOD(AcceptParentalLevelChange)(BOOL bAccept) PURE;
  STDMETHOD(SetOption)(DVD_OPTION_FLAG flag, BOOL fState) PURE;
  STDMETHOD(SetState)(IDvdState* pState, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(PlayPeriodInTitleAutoStop)(ULONG ulTitle, DVD_HMSF_TIMECODE* pStartTime, DVD_HMSF_TIMECODE* pEndTime,
                                       DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(SetGPRM)(ULONG ulIndex, WORD wValue, DWORD dwFlags, IDvdCmd** ppCmd) PURE;
  STDMETHOD(SelectDefaultMenuLanguage)(LCID Language) PURE;
  STDMETHOD(SelectDefaultAudioLanguage)(LCID Language, DVD_AUDIO_LANG_EXT audioExtension) PURE;
  STDMETHOD(SelectDefaultSubpictureLanguage)(LCID Language, DVD_SUBPICTURE_LANG_EXT subpictureExtension) PURE;
};

// The reading side, normally obtained from the same navigator as IDvdControl2. Titles, chapters,
// angles and buttons count from 1, but audio and subpicture streams from 0, so with two audio
// streams the valid numbers are 0 and 1. For text, ask for the languages first, then the number of
// strings in a language, then each string. Command and state objects returned through a double
// pointer are references the caller must release.
ZR_INTERFACE(IDvdInfo2, "34151510-EEC0-11D2-8201-00A0C9D74842") : public IUnknown {
  STDMETHOD(GetCurrentDomain)(DVD_DOMAIN* pDomain) PURE;
  STDMETHOD(GetCurrentLocation)(DVD_PLAYBACK_LOCATION2* pLocation) PURE;
  STDMETHOD(GetTotalTitleTime)(DVD_HMSF_TIMECODE* pTotalTime, ULONG* ulTimeCodeFlags) PURE;
  STDMETHOD(GetCurrentButton)(ULONG* pulButtonsAvailable, ULONG* pulCurrentButton) PURE;
  STDMETHOD(GetCurrentAngle)(ULONG* pulAnglesAvailable, ULONG* pulCurrentAngle) PURE;
  STDMETHOD(GetCurrentAudio)(ULONG* pulStreamsAvailable, ULONG* pulCurrentStream) PURE;
  STDMETHOD(GetCurrentSubpicture)(ULONG* pulStreamsAvailable, ULONG* pulCurrentStream, BOOL* pbIsDisabled) PURE;
  STDMETHOD(GetCurrentUOPS)(ULONG* pulUOPs) PURE;
  STDMETHOD(GetAllSPRMs)(SPRMARRAY* pRegisterArray) PURE;
  STDMETHOD(GetAllGPRMs)(GPRMARRAY* pRegisterArray) PURE;
  STDMETHOD(GetAudioLanguage)(ULONG ulStream, LCID* pLanguage) PURE;
  STDMETHOD(GetSubpictureLanguage)(ULONG ulStream, LCID* pLanguage) PURE;
  STDMETHOD(GetTitleAttributes)(ULONG ulTitle, DVD_MenuAttributes* pMenu, DVD_TitleAttributes* pTitle) PURE;
  STDMETHOD(GetVMGAttributes)(DVD_MenuAttributes* pATR) PURE;
  STDMETHOD(GetCurrentVideoAttributes)(DVD_VideoAttributes* pATR) PURE;
  STDMETHOD(GetAudioAttributes)(ULONG ulStream, DVD_AudioAttributes* pATR) PURE;
  STDMETHOD(GetKaraokeAttributes)(ULONG ulStream, DVD_KaraokeAttributes* pAttributes) PURE;
  STDMETHOD(GetSubpictureAttributes)(ULONG ulStream, DVD_SubpictureAttributes* pATR) PURE;
  STDMETHOD(GetDVDVolumeInfo)(ULONG* pulNumOfVolumes, ULONG* pulVolume, DVD_DISC_SIDE* pSide,
                              ULONG* pulNumOfTitles) PURE;
  STDMETHOD(GetDVDTextNumberOfLanguages)(ULONG* pulNumOfLangs) PURE;
  STDMETHOD(GetDVDTextLanguageInfo)(ULONG ulLangIndex, ULONG* pulNumOfStrings, LCID* pLangCode,
                                    DVD_TextCharSet* pbCharacterSet) PURE;
  STDMETHOD(GetDVDTextStringAsNative)(ULONG ulLangIndex, ULONG ulStringIndex, BYTE* pbBuffer, ULONG ulMaxBufferSize,
                                      ULONG* pulActualSize, DVD_TextStringType* pType) PURE;
  STDMETHOD(GetDVDTextStringAsUnicode)(ULONG ulLangIndex, ULONG ulStringIndex, WCHAR* pchwBuffer,
                                       ULONG ulMaxBufferSize, ULONG* pulActualSize, DVD_TextStringType* pType) PURE;
  STDMETHOD(GetPlayerParentalLevel)(ULONG* pulParentalLevel, BYTE pbCountryCode[2]) PURE;
  STDMETHOD(GetNumberOfChapters)(ULONG ulTitle, ULONG* pulNumOfChapters) PURE;
  STDMETHOD(GetTitleParentalLevels)(ULONG ulTitle, ULONG* pulParentalLevels) PURE;
  STDMETHOD(GetDVDDirectory)(LPWSTR pszwPath, ULONG ulMaxSize, ULONG* pulActualSize) PURE;
  STDMETHOD(IsAudioStreamEnabled)(ULONG ulStreamNum, BOOL* pbEnabled) PURE;
  STDMETHOD(GetDiscID)(LPCWSTR pszwPath, ULONGLONG* pullDiscID) PURE;
  STDMETHOD(GetState)(IDvdState** pStateData) PURE;
  STDMETHOD(GetMenuLanguages)(LCID* pLanguages, ULONG ulMaxLanguages, ULONG* pulActualLanguages) PURE;
  STDMETHOD(GetButtonAtPosition)(POINT point, ULONG* pulButtonIndex) PURE;
  STDMETHOD(GetCmdFromEvent)(LONG_PTR lParam1, IDvdCmd** pCmdObj) PURE;
  STDMETHOD(GetDefaultMenuLanguage)(LCID* pLanguage) PURE;
  STDMETHOD(GetDefaultAudioLanguage)(LCID* pLanguage, DVD_AUDIO_LANG_EXT* pAudioExtension) PURE;
  STDMETHOD(GetDefaultSubpictureLanguage)(LCID* pLanguage, DVD_SUBPICTURE_LANG_EXT* pSubpictureExtension) PURE;
  STDMETHOD(GetDecoderCaps)(DVD_DECODER_CAPS* pCaps) PURE;
  STDMETHOD(GetButtonRect)(ULONG ulButton, RECT* pRect) PURE;
  STDMETHOD(IsSubpictureStreamEnabled)(ULONG ulStreamNum, BOOL* pbEnabled) PURE;
};

// A graph can be built only partly, with RenderDvdVideoVolume returning S_FALSE, which passes
// SUCCEEDED. Look here then: a missing caption path may be acceptable, while failed streams
// usually are not.
typedef struct tagAM_DVD_RENDERSTATUS {
  HRESULT hrVPEStatus;
  BOOL bDvdVolInvalid;
  BOOL bDvdVolUnknown;
  BOOL bNoLine21In;
  BOOL bNoLine21Out;
  int iNumStreams;
  int iNumStreamsFailed;
  DWORD dwFailedStreamsFlag;
} AM_DVD_RENDERSTATUS;

typedef enum _AM_DVD_GRAPH_FLAGS {
  // The four low bits are alternatives, not a set to combine. PREFER falls back to the other kind
  // of decoder, while ONLY lets the stream fail instead.
  AM_DVD_HWDEC_PREFER = 0x1,
  AM_DVD_HWDEC_ONLY = 0x2,
  AM_DVD_SWDEC_PREFER = 0x4,
  AM_DVD_SWDEC_ONLY = 0x8,
  AM_DVD_NOVPE = 0x100,
  // Keeps the filters already in the graph, so an application can add its own before rendering.
  AM_DVD_DO_NOT_CLEAR = 0x200,
  AM_DVD_VMR9_ONLY = 0x800,
  AM_DVD_EVR_ONLY = 0x1000,
  AM_DVD_EVR_QOS = 0x2000,
  AM_DVD_ADAPT_GRAPH = 0x4000,
  // Covers every flag above, which together make 0x7B0F, and leaves room up to bit 15.
  AM_DVD_MASK = 0xffff
} AM_DVD_GRAPH_FLAGS;

// Call RenderDvdVideoVolume before GetDvdInterface, since the filters that answer for the DVD
// interfaces are put in the graph by rendering. The pointer from GetDvdInterface is untyped and
// must match the riid passed; release it and the graph from GetFiltergraph after use.
ZR_INTERFACE(IDvdGraphBuilder, "FCC152B6-F372-11D0-8E00-00C04FD7C08B") : public IUnknown {
  STDMETHOD(GetFiltergraph)(IGraphBuilder** ppGB) PURE;
  STDMETHOD(GetDvdInterface)(REFIID riid, void** ppvIF) PURE;
  STDMETHOD(RenderDvdVideoVolume)(LPCWSTR lpcwszPathName, DWORD dwFlags, AM_DVD_RENDERSTATUS* pStatus) PURE;
};
