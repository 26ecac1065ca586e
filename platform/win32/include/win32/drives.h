// Drives and volumes. A drive is a mounted volume: its root is the mount point ending in '/'.
// Optical drives come from the system's block devices; one without a medium has the root
// "/dev/srN/" and is not ready. The list comes from a replaceable provider.
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001
#define FILE_CASE_PRESERVED_NAMES 0x00000002
#define FILE_UNICODE_ON_DISK 0x00000004
#define FILE_PERSISTENT_ACLS 0x00000008
#define FILE_FILE_COMPRESSION 0x00000010
#define FILE_VOLUME_QUOTAS 0x00000020
#define FILE_SUPPORTS_SPARSE_FILES 0x00000040
#define FILE_SUPPORTS_REPARSE_POINTS 0x00000080
#define FILE_VOLUME_IS_COMPRESSED 0x00008000
#define FILE_SUPPORTS_OBJECT_IDS 0x00010000
#define FILE_SUPPORTS_ENCRYPTION 0x00020000
#define FILE_NAMED_STREAMS 0x00040000
#define FILE_READ_ONLY_VOLUME 0x00080000
#define FILE_SEQUENTIAL_WRITE_ONCE 0x00100000
#define FILE_SUPPORTS_TRANSACTIONS 0x00200000
#define FILE_SUPPORTS_HARD_LINKS 0x00400000

namespace win32 {

struct Volume {
  std::string root;         // mount point with a final '/'
  std::string device;       // "/dev/sda1", "server:/export", "tmpfs", ...
  std::string fsType;       // the mounted file-system type ("ext4", "iso9660", ...)
  std::string label;        // volume label, empty when none
  std::string uuid;         // file-system UUID or serial text, empty when none
  uint64_t deviceNumber = 0;  // the mount's device (major << 32 | minor)
  UINT driveType = DRIVE_FIXED;
  bool mounted = true;      // false: an optical drive without a medium
  bool readOnly = false;
};

class DriveProvider {
 public:
  virtual ~DriveProvider();
  // Every drive, in no particular order; a later entry with the same root replaces an earlier.
  virtual std::vector<Volume> Volumes() = 0;
  // Completes label, UUID and file-system type of one volume (GetVolumeInformation only).
  virtual void Identify(Volume* volume) { (void)volume; }
};

// The system's drives: volumes from a mountinfo file (pseudo file systems and system folders
// left out), device kinds from sysfs, optical drives from <sys>/block/sr*, labels and UUIDs
// from libblkid with udev's <dev>/disk/by-label and by-uuid links as fallback.
class SystemDriveProvider : public DriveProvider {
 public:
  struct Paths {
    std::string mountinfo = "/proc/self/mountinfo";
    std::string sys = "/sys";
    std::string dev = "/dev";
  };
  SystemDriveProvider();
  explicit SystemDriveProvider(Paths paths);
  std::vector<Volume> Volumes() override;
  void Identify(Volume* volume) override;

 private:
  Paths paths_;
};

// The provider in force (the system's unless one was set). Setting one (null restores the
// system's) also forgets the drive-bit assignments of GetLogicalDrives.
DriveProvider& CurrentDriveProvider();
void SetDriveProvider(DriveProvider* provider);

// Reads type, label and UUID of a block device or image file with libblkid.
bool ProbeVolumeIdentity(const std::string& device, std::string* fsType, std::string* label, std::string* uuid);

// The drive list in GetLogicalDriveStrings order: the drives holding bits of GetLogicalDrives
// by bit, then the others by root.
std::vector<Volume> ListDrives();

// The GetLogicalDrives bit of the drive with this root (ending in '/') in the last list; -1 when
// it has none.
int DriveBit(const std::string& root);

}  // namespace win32

// The roots, each ending in '/' and a 0, with a final 0. Returns the length without the final
// 0, or the size needed (with it) when the buffer is too small.
DWORD GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer);
DWORD GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer);
// Bit n stands for one drive; a drive keeps its bit while it stays mounted.
DWORD GetLogicalDrives();
// The kind of the volume that holds the path (the current folder for null); DRIVE_NO_ROOT_DIR
// when the path neither exists nor is a drive root.
UINT GetDriveTypeA(LPCSTR lpRootPathName);
UINT GetDriveTypeW(LPCWSTR lpRootPathName);
// lpRootPathName must be a drive root (ERROR_DIR_NOT_ROOT otherwise).
BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize);
BOOL GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize);
// The root of the volume that holds the path.
BOOL GetVolumePathNameA(LPCSTR lpszFileName, LPSTR lpszVolumePathName, DWORD cchBufferLength);
BOOL GetVolumePathNameW(LPCWSTR lpszFileName, LPWSTR lpszVolumePathName, DWORD cchBufferLength);
// Free space in 4096-byte clusters of 8 sectors (counts capped at 0xFFFFFFFF); fails with
// ERROR_NOT_READY for a drive without a medium.
BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                       LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters);
BOOL GetDiskFreeSpaceW(LPCWSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                       LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters);

inline DWORD GetLogicalDriveStrings(DWORD nBufferLength, LPSTR lpBuffer) {
  return GetLogicalDriveStringsA(nBufferLength, lpBuffer);
}
inline UINT GetDriveType(LPCSTR lpRootPathName) { return GetDriveTypeA(lpRootPathName); }
inline BOOL GetVolumeInformation(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                 LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                 LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
  return GetVolumeInformationA(lpRootPathName, lpVolumeNameBuffer, nVolumeNameSize, lpVolumeSerialNumber,
                               lpMaximumComponentLength, lpFileSystemFlags, lpFileSystemNameBuffer,
                               nFileSystemNameSize);
}
inline BOOL GetVolumePathName(LPCSTR lpszFileName, LPSTR lpszVolumePathName, DWORD cchBufferLength) {
  return GetVolumePathNameA(lpszFileName, lpszVolumePathName, cchBufferLength);
}
inline BOOL GetDiskFreeSpace(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                             LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters) {
  return GetDiskFreeSpaceA(lpRootPathName, lpSectorsPerCluster, lpBytesPerSector, lpNumberOfFreeClusters,
                           lpTotalNumberOfClusters);
}
