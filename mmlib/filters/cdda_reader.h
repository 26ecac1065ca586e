// The audio-CD track reader: a source for the track files of an audio CD ("D:\Track01.cda"),
// offering the track's raw sectors as a WAVE file (a 44-byte header, 16-bit stereo PCM at
// 44100 Hz). A drive letter names one of the drives of win32::ListDrives (by its bit of
// GetLogicalDrives); an optical drive's device, or a CUE sheet standing for one, is read
// through libcdio.
#pragma once

#include <streams.h>

#include <memory>

#include "filters/internal_filter.h"

inline constexpr size_t kCDTocBytes = 804;       // length, first, last, 100 entries of 8 bytes
inline constexpr size_t kCDRawSectorBytes = 2352;  // one sector of audio

// The device control the reader needs of a CD drive.
class CCDDrive {
 public:
  virtual ~CCDDrive() = default;
  // The table of contents as a drive returns it: 2-byte length (big-endian), first and last
  // track, then per track and for the lead-out (track 0xAA) an entry of reserved, control in
  // the low nibble, track number, reserved and the address as 0, minutes, seconds, frames.
  virtual HRESULT ReadTOC(BYTE toc[kCDTocBytes]) = 0;
  // One raw audio sector at the logical sector number.
  virtual HRESULT ReadRawSector(LONG sector, BYTE out[kCDRawSectorBytes]) = 0;
};

// The drive with the letter, opened for reading; HRESULT_FROM_WIN32 of the failure otherwise.
HRESULT OpenCDDrive(WCHAR letter, std::unique_ptr<CCDDrive>* drive);

// What the reader opens drives with: OpenCDDrive unless another opener was set (null restores it).
using CDDriveOpener = HRESULT (*)(WCHAR letter, std::unique_ptr<CCDDrive>* drive);
void SetCDDriveOpener(CDDriveOpener opener);

CUnknown* WINAPI CreateCDDAReader(LPUNKNOWN outer, HRESULT* phr);
