// The automation interfaces of a DVD folder's titles, chapters, audio streams and subpicture
// streams, which the DVD source hands to clients. The objects are the reader's model
// (filters/dvd_structure.h); clients cannot create them.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

// Declares the automation view of a DVD folder as a small tree of IDispatch interfaces. A title is
// the root: a client reads a count from it, then asks its Get methods for a chapter, audio stream
// or subpicture stream by index. Selection shows at both levels, as a boolean on each child and,
// on the title, as a none/all/some state plus one position each for audio and subpicture. The enum
// numbers and dispatch identifiers are repeated in dvd_objects_typeinfo.cpp, so a change here
// needs the matching change there.
enum zrmmDVDTitleSelectedState : LONG {
  zrmmDVDTitleSelected_None = 0,
  zrmmDVDTitleSelected_All = 1,
  zrmmDVDTitleSelected_Some = 2,
};

enum zrmmDVD_AUDIO_APPMODE : LONG {
  zrmmDVD_AudioMode_None = 0,
  zrmmDVD_AudioMode_Karaoke = 1,
  zrmmDVD_AudioMode_Surround = 2,
  zrmmDVD_AudioMode_Other = 3,
};

// The numbers are what scripts and compiled clients see, and the type information repeats them as
// literals. A new format therefore needs a new number, not a renumbering. The LONG base makes each
// value 32 bits wide, so a getter's out pointer addresses four bytes.
enum zrmmDVD_AUDIO_FORMAT : LONG {
  zrmmDVD_AudioFormat_AC3 = 0,
  zrmmDVD_AudioFormat_MPEG1 = 1,
  zrmmDVD_AudioFormat_MPEG1_DRC = 2,
  zrmmDVD_AudioFormat_MPEG2 = 3,
  zrmmDVD_AudioFormat_MPEG2_DRC = 4,
  zrmmDVD_AudioFormat_LPCM = 5,
  zrmmDVD_AudioFormat_DTS = 6,
  zrmmDVD_AudioFormat_SDDS = 7,
  zrmmDVD_AudioFormat_Other = 8,
};

enum zrmmDVD_SUBPICTURE_TYPE : LONG {
  zrmmDVD_SPType_NotSpecified = 0,
  zrmmDVD_SPType_Language = 1,
  zrmmDVD_SPType_Other = 2,
};

enum zrmmDVD_SUBPICTURE_CODING : LONG {
  zrmmDVD_SPCoding_RunLength = 0,
  zrmmDVD_SPCoding_Extended = 1,
  zrmmDVD_SPCoding_Other = 2,
};

// The four class identifiers continue the series of the interface identifiers below: the first
// field ends in 0 to 3 for the interfaces and 4 to 7 for the classes.
DEFINE_GUID(CLSID_zrmmDVDTitle, 0x001710D4, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmDVDChapter, 0x001710D5, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmDVDAudioStream, 0x001710D6, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmDVDSubpictureStream, 0x001710D7, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E,
            0x3F);

// As in any COM interface, the order of the methods is the vtable layout that compiled clients
// call through. Inserting or reordering a method breaks them even when the dispatch identifiers
// stay the same.
ZR_INTERFACE(IzrmmDVDChapter, "001710D1-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Duration)(double* pSeconds) PURE;
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
};

ZR_INTERFACE(IzrmmDVDAudioStream, "001710D2-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
  STDMETHOD(get_AppMode)(zrmmDVD_AUDIO_APPMODE * pMode) PURE;
  STDMETHOD(get_AppModeData)(LONG * pData) PURE;
  STDMETHOD(get_AudioFormat)(zrmmDVD_AUDIO_FORMAT * pFormat) PURE;
  STDMETHOD(get_Language)(LONG * pLanguage) PURE;
  STDMETHOD(get_LanguageExtension)(LONG * pExtension) PURE;
  STDMETHOD(get_Frequency)(LONG * pFrequency) PURE;
  STDMETHOD(get_Quantization)(LONG * pQuantization) PURE;
  STDMETHOD(get_Channels)(LONG * pChannels) PURE;
};

// Selected comes first here, as in the audio stream interface, and both give it dispatch
// identifier 1. A chapter has Duration first, so there Selected has identifier 2; late-bound
// callers must not carry the number over.
ZR_INTERFACE(IzrmmDVDSubpictureStream, "001710D3-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
  STDMETHOD(get_Type)(zrmmDVD_SUBPICTURE_TYPE * pType) PURE;
  STDMETHOD(get_CodingMode)(zrmmDVD_SUBPICTURE_CODING * pMode) PURE;
  STDMETHOD(get_Language)(LONG * pLanguage) PURE;
  STDMETHOD(get_LanguageExtension)(LONG * pExtension) PURE;
};

// The stream selection properties exchange a position as a LONG, while Selected exchanges the
// three-state enum, not a VARIANT_BOOL as on the children.
ZR_INTERFACE(IzrmmDVDTitle, "001710D0-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_TotalDuration)(double* pSeconds) PURE;
  STDMETHOD(get_ChapterCount)(LONG * pCount) PURE;
  STDMETHOD(GetChapter)(LONG index, IzrmmDVDChapter * *ppChapter) PURE;
  STDMETHOD(get_Selected)(zrmmDVDTitleSelectedState * pState) PURE;
  STDMETHOD(put_Selected)(zrmmDVDTitleSelectedState state) PURE;
  STDMETHOD(get_SelectedDuration)(double* pSeconds) PURE;
  STDMETHOD(get_AudioStreamCount)(LONG * pCount) PURE;
  STDMETHOD(GetAudioStream)(LONG index, IzrmmDVDAudioStream * *ppStream) PURE;
  STDMETHOD(get_SubpictureStreamCount)(LONG * pCount) PURE;
  STDMETHOD(GetSubpictureStream)(LONG index, IzrmmDVDSubpictureStream * *ppStream) PURE;
  STDMETHOD(get_SelectedAudioStream)(LONG * pPosition) PURE;
  STDMETHOD(put_SelectedAudioStream)(LONG position) PURE;
  STDMETHOD(get_SelectedSubpictureStream)(LONG * pPosition) PURE;
  STDMETHOD(put_SelectedSubpictureStream)(LONG position) PURE;
  STDMETHOD(get_PanscanPermitted)(VARIANT_BOOL * pPermitted) PURE;
  STDMETHOD(get_LetterboxPermitted)(VARIANT_BOOL * pPermitted) PURE;
  STDMETHOD(get_AspectX)(LONG * pX) PURE;
  STDMETHOD(get_AspectY)(LONG * pY) PURE;
  STDMETHOD(get_FrameRate)(LONG * pRate) PURE;
  STDMETHOD(get_FrameHeight)(LONG * pHeight) PURE;
  STDMETHOD(get_Compression)(LONG * pCompression) PURE;
  STDMETHOD(get_Line21Field1InGOP)(VARIANT_BOOL * pPresent) PURE;
  STDMETHOD(get_Line21Field2InGOP)(VARIANT_BOOL * pPresent) PURE;
  STDMETHOD(get_SourceResolutionX)(LONG * pX) PURE;
  STDMETHOD(get_SourceResolutionY)(LONG * pY) PURE;
  STDMETHOD(get_IsSourceLetterboxed)(VARIANT_BOOL * pLetterboxed) PURE;
  STDMETHOD(get_IsFilmMode)(VARIANT_BOOL * pFilm) PURE;
};

// The Windows language identifier of a two-letter language code as a disc stores it; 0 for none.
LONG DvdLanguageId(BYTE first, BYTE second);
