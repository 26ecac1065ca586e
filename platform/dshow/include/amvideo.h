// Video formats (VIDEOINFOHEADER, VIDEOINFO, MPEG1VIDEOINFO), DIB size helpers and the video
// renderer's quality and DirectDraw property interfaces.
#pragma once

#include "strmif.h"

// ---- DIB helpers ----
#define WIDTHBYTES(bits) ((DWORD)(((bits) + 31) & (~31)) / 8)
// Pads each row to a whole number of DWORDs: the bits per row are rounded up to a multiple of 32,
// then divided by 8. A 24-bit image 5 pixels wide has 120 bits per row, which rounds to 128, so a
// row takes 16 bytes and not 15. Code that steps through rows has to use this stride, not width
// times bytes per pixel.
#define DIBWIDTHBYTES(bi) (DWORD)WIDTHBYTES((DWORD)(bi).biWidth * (DWORD)(bi).biBitCount)
#define _DIBSIZE(bi) (DIBWIDTHBYTES(bi) * (DWORD)(bi).biHeight)
// A negative biHeight marks a top-down DIB. The unsigned product in _DIBSIZE then wraps, and
// multiplying by -1 wraps it back: 16 bytes per row with height -2 gives 0xFFFFFFE0, then 32. The
// argument is evaluated several times, so pass it without side effects.
#define DIBSIZE(bi) ((bi).biHeight < 0 ? (-1) * (_DIBSIZE(bi)) : _DIBSIZE(bi))

#define iPALETTE_COLORS 256
#define iEGA_COLORS 16
#define iMASK_COLORS 3
#define iTRUECOLOR 16
#define iRED 0
#define iGREEN 1
#define iBLUE 2
#define iPALETTE 8
#define iMAXBITS 8

typedef struct tag_TRUECOLORINFO {
  // The masks come before the palette, so the colours of a block read through this type start 12
  // bytes after the bitmap header.
  DWORD dwBitMasks[iMASK_COLORS];
  RGBQUAD bmiColors[iPALETTE_COLORS];
} TRUECOLORINFO;

// FORMAT_VideoInfo.
typedef struct tagVIDEOINFOHEADER {
  RECT rcSource;  // the part of the source to use (empty: all)
  RECT rcTarget;  // where in the target to put it (empty: all)
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // In units of 100 ns: 25 frames per second is 400000.
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;

// VIDEOINFOHEADER with room for a palette or the colour masks.
typedef struct tagVIDEOINFO {
  // The fields down to bmiHeader repeat VIDEOINFOHEADER in the same order, which lets HEADER cast
  // either type. A change to one must be made to the other.
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
  union {
    // The three members share the bytes right after bmiHeader. Writing dwBitMasks therefore
    // overwrites the first three entries of bmiColors, whereas TrueColorInfo keeps its palette
    // behind the masks.
    RGBQUAD bmiColors[iPALETTE_COLORS];
    DWORD dwBitMasks[iMASK_COLORS];
    TRUECOLORINFO TrueColorInfo;
  };
} VIDEOINFO;

// FORMAT_MPEGVideo: the MPEG-1 sequence header follows.
typedef struct tagMPEG1VIDEOINFO {
  VIDEOINFOHEADER hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  // Placeholder for cbSequenceHeader bytes that run on past the end of the struct, so the block
  // must be allocated with SIZE_MPEG1VIDEOINFO and not with sizeof.
  BYTE bSequenceHeader[1];
} MPEG1VIDEOINFO;

#define MAX_SIZE_MPEG1_SEQUENCE_INFO 140
// Counts from the offset of the array, since sizeof would add the placeholder byte and its
// padding. With the array at offset 96, a 140-byte sequence header gives 236 bytes.
// cbSequenceHeader must be set before this is used.
#define SIZE_MPEG1VIDEOINFO(pv) (offsetof(MPEG1VIDEOINFO, bSequenceHeader[0]) + (pv)->cbSequenceHeader)
#define MPEG1_SEQUENCE_INFO(pv) ((const BYTE*)(pv)->bSequenceHeader)

// FORMAT_AnalogVideo.
typedef struct tagAnalogVideoInfo {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwActiveWidth;
  DWORD dwActiveHeight;
  REFERENCE_TIME AvgTimePerFrame;
} ANALOGVIDEOINFO;

#define SIZE_EGA_PALETTE (iEGA_COLORS * sizeof(RGBQUAD))
#define SIZE_PALETTE (iPALETTE_COLORS * sizeof(RGBQUAD))
#define SIZE_MASKS (iMASK_COLORS * sizeof(DWORD))
#define SIZE_PREHEADER (offsetof(VIDEOINFOHEADER, bmiHeader))
// 48 bytes before the bitmap header plus its 40 make 88, the size asserted at the end of the
// header.
#define SIZE_VIDEOHEADER (sizeof(BITMAPINFOHEADER) + SIZE_PREHEADER)

// This and the next two macros yield the same address as different types. They step over biSize
// bytes and not a fixed 40, so a longer bitmap header is skipped correctly, and biSize must be
// filled in first.
#define TRUECOLOR(pv) ((TRUECOLORINFO*)(((LPBYTE)&((pv)->bmiHeader)) + (pv)->bmiHeader.biSize))
#define COLORS(pv) ((RGBQUAD*)(((LPBYTE)&((pv)->bmiHeader)) + (pv)->bmiHeader.biSize))
#define BITMASKS(pv) ((DWORD*)(((LPBYTE)&((pv)->bmiHeader)) + (pv)->bmiHeader.biSize))
// Valid for blocks that begin with the VIDEOINFOHEADER fields, such as VIDEOINFO and
// MPEG1VIDEOINFO. ANALOGVIDEOINFO has no bitmap header, so it must not be passed here.
#define HEADER(pVideoInfo) (&(((VIDEOINFOHEADER*)(pVideoInfo))->bmiHeader))

#define BIT_MASKS_MATCH(pbmi1, pbmi2)                                          \
  (((pbmi1)->dwBitMasks[iRED] == (pbmi2)->dwBitMasks[iRED]) &&                 \
   ((pbmi1)->dwBitMasks[iGREEN] == (pbmi2)->dwBitMasks[iGREEN]) &&             \
   ((pbmi1)->dwBitMasks[iBLUE] == (pbmi2)->dwBitMasks[iBLUE]))
#define RESET_MASKS(pbmi) (ZeroMemory((PVOID)(pbmi)->dwBitMasks, SIZE_MASKS))
// Clears the first 88 bytes only; the palette or masks of a VIDEOINFO keep their contents.
#define RESET_HEADER(pbmi) (ZeroMemory((PVOID)(pbmi), SIZE_VIDEOHEADER))
#define RESET_PALETTE(pbmi) (ZeroMemory((PVOID)(pbmi)->bmiColors, SIZE_PALETTE))
#define PALETTISED(pbmi) ((pbmi)->bmiHeader.biBitCount <= iPALETTE)
// Meaningful only when PALETTISED holds: 4 bits give 16 entries and 8 give 256, the most that
// bmiColors can hold.
#define PALETTE_ENTRIES(pbmi) ((DWORD)1 << (pbmi)->bmiHeader.biBitCount)

// IMediaSample2 type-specific flags of video samples.
#define AM_VIDEO_FLAG_FIELD_MASK 0x0003L
// The low two bits are one value and not separate flags. Since the interleaved case is 0, mask
// with AM_VIDEO_FLAG_FIELD_MASK and compare for equality.
#define AM_VIDEO_FLAG_INTERLEAVED_FRAME 0x0000L
#define AM_VIDEO_FLAG_FIELD1 0x0001L
#define AM_VIDEO_FLAG_FIELD2 0x0002L
#define AM_VIDEO_FLAG_FIELD1FIRST 0x0004L
#define AM_VIDEO_FLAG_WEAVE 0x0008L
#define AM_VIDEO_FLAG_IPB_MASK 0x0030L
#define AM_VIDEO_FLAG_I_SAMPLE 0x0000L
#define AM_VIDEO_FLAG_P_SAMPLE 0x0010L
#define AM_VIDEO_FLAG_B_SAMPLE 0x0020L
#define AM_VIDEO_FLAG_REPEAT_FIELD 0x0040L

// ---- renderer property interfaces ----
struct _DDCAPS;
struct _DDSURFACEDESC;
struct IDirectDraw;

#define AMDDS_NONE 0x00
#define AMDDS_DCIPS 0x01
#define AMDDS_PS 0x02
#define AMDDS_RGBOVR 0x04
#define AMDDS_YUVOVR 0x08
#define AMDDS_RGBOFF 0x10
#define AMDDS_YUVOFF 0x20
#define AMDDS_RGBFLP 0x40
#define AMDDS_YUVFLP 0x80
#define AMDDS_ALL 0xFF
#define AMDDS_DEFAULT AMDDS_ALL

ZR_INTERFACE(IDirectDrawVideo, "36D39EB0-DD75-11CE-BF0E-00AA0055595A") : public IUnknown {
  STDMETHOD(GetSwitches)(DWORD* pSwitches) PURE;
  STDMETHOD(SetSwitches)(DWORD Switches) PURE;
  STDMETHOD(GetCaps)(struct _DDCAPS* pCaps) PURE;
  STDMETHOD(GetEmulatedCaps)(struct _DDCAPS* pCaps) PURE;
  STDMETHOD(GetSurfaceDesc)(struct _DDSURFACEDESC* pSurfaceDesc) PURE;
  STDMETHOD(GetFourCCCodes)(DWORD* pCount, DWORD* pCodes) PURE;
  STDMETHOD(SetDirectDraw)(IDirectDraw* pDirectDraw) PURE;
  STDMETHOD(GetDirectDraw)(IDirectDraw** ppDirectDraw) PURE;
  STDMETHOD(GetSurfaceType)(DWORD* pSurfaceType) PURE;
  STDMETHOD(SetDefault)() PURE;
  STDMETHOD(UseScanLine)(LONG UseScanLine) PURE;
  STDMETHOD(CanUseScanLine)(LONG* UseScanLine) PURE;
  STDMETHOD(UseOverlayStretch)(LONG UseOverlayStretch) PURE;
  STDMETHOD(CanUseOverlayStretch)(LONG* UseOverlayStretch) PURE;
  STDMETHOD(UseWhenFullScreen)(LONG UseWhenFullScreen) PURE;
  STDMETHOD(WillUseFullScreen)(LONG* UseWhenFullScreen) PURE;
};

ZR_INTERFACE(IQualProp, "1BD0ECB0-F8E2-11CE-AAC6-0020AF0B99A3") : public IUnknown {
  STDMETHOD(get_FramesDroppedInRenderer)(int* pcFrames) PURE;
  STDMETHOD(get_FramesDrawn)(int* pcFramesDrawn) PURE;
  STDMETHOD(get_AvgFrameRate)(int* piAvgFrameRate) PURE;
  STDMETHOD(get_Jitter)(int* iJitter) PURE;
  STDMETHOD(get_AvgSyncOffset)(int* piAvg) PURE;
  STDMETHOD(get_DevSyncOffset)(int* piDev) PURE;
};

ZR_INTERFACE(IFullScreenVideo, "DD1D7110-7836-11CF-BF47-00AA0055595A") : public IUnknown {
  STDMETHOD(CountModes)(LONG* pModes) PURE;
  STDMETHOD(GetModeInfo)(LONG Mode, LONG* pWidth, LONG* pHeight, LONG* pDepth) PURE;
  STDMETHOD(GetCurrentMode)(LONG* pMode) PURE;
  STDMETHOD(IsModeAvailable)(LONG Mode) PURE;
  STDMETHOD(IsModeEnabled)(LONG Mode) PURE;
  STDMETHOD(SetEnabled)(LONG Mode, LONG bEnabled) PURE;
  STDMETHOD(GetClipFactor)(LONG* pClipFactor) PURE;
  STDMETHOD(SetClipFactor)(LONG ClipFactor) PURE;
  STDMETHOD(SetMessageDrain)(HWND hwnd) PURE;
  STDMETHOD(GetMessageDrain)(HWND* hwnd) PURE;
  STDMETHOD(SetMonitor)(LONG Monitor) PURE;
  STDMETHOD(GetMonitor)(LONG* Monitor) PURE;
  STDMETHOD(HideOnDeactivate)(LONG Hide) PURE;
  STDMETHOD(IsHideOnDeactivate)() PURE;
  STDMETHOD(SetCaption)(BSTR strCaption) PURE;
  STDMETHOD(GetCaption)(BSTR* pstrCaption) PURE;
  STDMETHOD(SetDefault)() PURE;
};

ZR_INTERFACE(IBaseVideoMixer, "61DED640-E912-11CE-A099-00AA00479A58") : public IUnknown {
  STDMETHOD(SetLeadPin)(int iPin) PURE;
  STDMETHOD(GetLeadPin)(int* piPin) PURE;
  STDMETHOD(GetInputPinCount)(int* piPinCount) PURE;
  STDMETHOD(IsUsingClock)(int* pbValue) PURE;
  STDMETHOD(SetUsingClock)(int bValue) PURE;
  STDMETHOD(GetClockPeriod)(int* pbValue) PURE;
  STDMETHOD(SetClockPeriod)(int bValue) PURE;
};

// Format blocks travel between filters as raw bytes, so the layout is part of the binary contract.
// Two 16-byte RECTs and two DWORDs put AvgTimePerFrame at 40; its 8 bytes and the 40-byte bitmap
// header end at 88.
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER layout");
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40, "VIDEOINFOHEADER layout");
