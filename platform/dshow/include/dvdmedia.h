// Extended video formats: VIDEOINFOHEADER2 (interlace, aspect ratio) and MPEG2VIDEOINFO, with
// their flag values.
#pragma once

#include "amvideo.h"

// dwInterlaceFlags.
#define AMINTERLACE_IsInterlaced 0x00000001
#define AMINTERLACE_1FieldPerSample 0x00000002
#define AMINTERLACE_Field1First 0x00000004
#define AMINTERLACE_UNUSED 0x00000008
// The pattern is a two-bit value, not two flags, so mask first and then compare. With 0x31, the
// masked result is 0x30 and means BothIrregular, yet a plain test of bit 0x20 would also take it
// for BothRegular. Field1Only is zero and can only be found by comparing.
#define AMINTERLACE_FieldPatternMask 0x00000030
#define AMINTERLACE_FieldPatField1Only 0x00000000
#define AMINTERLACE_FieldPatField2Only 0x00000010
#define AMINTERLACE_FieldPatBothRegular 0x00000020
#define AMINTERLACE_FieldPatBothIrregular 0x00000030
// Also a two-bit value to compare after masking. BobOnly is zero, so a format that leaves these
// bits unset reads as bob only.
#define AMINTERLACE_DisplayModeMask 0x000000C0
#define AMINTERLACE_DisplayModeBobOnly 0x00000000
#define AMINTERLACE_DisplayModeWeaveOnly 0x00000040
#define AMINTERLACE_DisplayModeBobOrWeave 0x00000080

// dwCopyProtectFlags.
#define AMCOPYPROTECT_RestrictDuplication 0x00000001

// dwControlFlags.
#define AMCONTROL_USED 0x00000001
#define AMCONTROL_PAD_TO_4x3 0x00000002
#define AMCONTROL_PAD_TO_16x9 0x00000004
#define AMCONTROL_COLORINFO_PRESENT 0x00000080

// FORMAT_VideoInfo2.
typedef struct tagVIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  // The two ratio fields give the shape of the whole picture, not of one pixel: a 720x480 frame
  // with 16 and 9 here has non-square pixels.
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  // Both names share the same four bytes, so writing one overwrites the other and the structure
  // keeps its size.
  union {
    DWORD dwControlFlags;
    DWORD dwReserved1;
  };
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER2;

// FORMAT_MPEG2Video: the sequence header follows (cbSequenceHeader bytes).
typedef struct tagMPEG2VIDEOINFO {
  VIDEOINFOHEADER2 hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  DWORD dwProfile;
  DWORD dwLevel;
  DWORD dwFlags;
  DWORD dwSequenceHeader[1];
} MPEG2VIDEOINFO;

// Counts from the start of the array because sizeof would already include its one DWORD and any
// tail padding. The array starts at 132 (112 for hdr plus five DWORDs), so a 12-byte header gives
// 144 and an empty one 132.
#define SIZE_MPEG2VIDEOINFO(pv) (offsetof(MPEG2VIDEOINFO, dwSequenceHeader[0]) + (pv)->cbSequenceHeader)
#define MPEG2_SEQUENCE_INFO(pv) ((const BYTE*)(pv)->dwSequenceHeader)

// MPEG2VIDEOINFO.dwFlags.
#define AMMPEG2_DoPanScan 0x00000001
#define AMMPEG2_DVDLine21Field1 0x00000002
#define AMMPEG2_DVDLine21Field2 0x00000004
#define AMMPEG2_SourceIsLetterboxed 0x00000008
#define AMMPEG2_FilmCameraMode 0x00000010
#define AMMPEG2_LetterboxAnalogOut 0x00000020
#define AMMPEG2_DSS_UserData 0x00000040
#define AMMPEG2_DVB_UserData 0x00000080
#define AMMPEG2_27MhzTimebase 0x00000100
#define AMMPEG2_WidescreenAnalogOut 0x00000200

// These are not the codes of the MPEG-2 bitstream and need translating: Main level is 8 there and
// 2 here.
typedef enum {
  AM_MPEG2Level_Low = 1,
  AM_MPEG2Level_Main = 2,
  AM_MPEG2Level_High1440 = 3,
  AM_MPEG2Level_High = 4
} AM_MPEG2Level;

typedef enum {
  AM_MPEG2Profile_Simple = 1,
  AM_MPEG2Profile_Main = 2,
  AM_MPEG2Profile_SNRScalable = 3,
  AM_MPEG2Profile_SpatiallyScalable = 4,
  AM_MPEG2Profile_High = 5
} AM_MPEG2Profile;

// DVD sample flags of the navigator's streams.
#define AM_UseNewCSSKey 0x1
#define AM_ReverseBlockStart 0x2
#define AM_ReverseBlockEnd 0x4
// Spans the three fields below: 0x18, 0x20 and 0x40 together make 0x78.
#define AM_DVD_CGMS_RESERVED_MASK 0x00000078
// Compare after masking, since COPY_ONCE and NO_COPY share bit 0x10.
#define AM_DVD_CGMS_COPY_PROTECT_MASK 0x00000018
#define AM_DVD_CGMS_COPY_PERMITTED 0x00000000
#define AM_DVD_CGMS_COPY_ONCE 0x00000010
#define AM_DVD_CGMS_NO_COPY 0x00000018
#define AM_DVD_COPYRIGHT_MASK 0x00000040
#define AM_DVD_NOT_COPYRIGHTED 0x00000000
#define AM_DVD_COPYRIGHTED 0x00000040
#define AM_DVD_SECTOR_PROTECT_MASK 0x00000020
#define AM_DVD_SECTOR_NOT_PROTECTED 0x00000000
#define AM_DVD_SECTOR_PROTECTED 0x00000020

// Format blocks are exchanged as raw bytes, so the size must hold: 72 bytes up to dwReserved2 plus
// 40 for the bitmap header.
static_assert(sizeof(VIDEOINFOHEADER2) == 112, "VIDEOINFOHEADER2 layout");

// The DVD subpicture property set (IKsPropertySet on a decoder's subpicture input).
DEFINE_GUID(AM_KSPROPSETID_DvdSubPic, 0xac390460, 0x43af, 0x11d0, 0xbd, 0x6a, 0x00, 0x35, 0x05, 0xc1, 0x03, 0xa9);
typedef enum {
  AM_PROPERTY_DVDSUBPIC_PALETTE = 0,
  AM_PROPERTY_DVDSUBPIC_HLI = 1,
  AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON = 2
} AM_PROPERTY_DVDSUBPIC;
// One colour of the table as the disc stores it: luma, then Cr (U) and Cb (V).
typedef struct _AM_DVD_YUV {
  UCHAR Reserved;
  UCHAR Y;
  UCHAR U;
  UCHAR V;
} AM_DVD_YUV, *PAM_DVD_YUV;
typedef struct _AM_PROPERTY_SPPAL {
  AM_DVD_YUV sppal[16];
} AM_PROPERTY_SPPAL, *PAM_PROPERTY_SPPAL;
// Whether subpictures are composed onto the video.
typedef BOOL AM_PROPERTY_COMPOSIT_ON, *PAM_PROPERTY_COMPOSIT_ON;
