// The converter's file-system functions: file-name checks, path splitting and joining,
// extensions, existence and sizes, folder searches, drives and discs, special folders and the
// short form of paths. Paths are UTF-8 texts; both '/' and '\' separate names, and the
// separator these functions add is '/'.
#pragma once

#include <afx.h>

#include "core/refcount.h"

class CZRFileUtility : public CRefCountImpl<IRefCount>, public CObject {
 public:
  // What a drive holds, as GetDriveInfo found it.
  class CDriveInfo : public CRefCountImpl<IRefCount> {
   public:
    CString m_strRoot;
    CString m_strVolumeName;
    int m_nDiscKind = 0;
    CString m_strDiscKindName;
    CStringArray m_files;  // appended to
  };

  CZRFileUtility();
  ~CZRFileUtility() override;

  // Creates the folder with every missing parent; CZRException "Can't Create Path Name
  // Specified." when that fails.
  void CreatePathOrThrow(LPCSTR folder);
  // The path's extension equals ext (no dot) ignoring case.
  bool HasExtension(LPCSTR path, LPCSTR ext);
  // The user's documents folder; the current root when there is none.
  CString GetMyDocumentsPath();
  // The folder part of the path joined with the name of the first matching entry (folders
  // whose name starts with '.' skipped); empty when nothing matches. Names have no 8.3 forms
  // here, so the long name is used.
  CString GetShortName(LPCSTR path);
  // GetShortName applied element by element from the root; empty when an element is missing.
  CString GetShortPath(LPCSTR path);
  // The volume name and the disc kind of a drive's root, with the files that showed the kind.
  SmartPtr<CDriveInfo> GetDriveInfo(LPCSTR root);

  // ---- the file-system kit's path parsing ----
  bool DirectoryExists(LPCSTR path);
  // Creates every missing folder along the path.
  bool MakePath(LPCSTR path);
  // After the last '.' of the file-name part; empty without one or when the dot ends the text.
  CString GetExtension(LPCSTR path);
  // After the last separator.
  CString GetFileName(LPCSTR path);
  // Up to and including the last separator.
  CString GetPath(LPCSTR path);
  // "/" for an absolute path, the drive form "X:\" or "X:" for such paths, else empty.
  CString GetRoot(LPCSTR path);
  // The root of the current folder's file system tree: "/".
  CString GetCurrentDriveRoot();
};

// The process-wide file utility, made on the first call.
SmartPtr<CZRFileUtility> GetFileUtility();

bool IsValidFileNameChar(char ch);
bool IsValidFileName(LPCSTR name);
// Not null, not empty, shorter than 260 characters.
bool IsValidPathLength(LPCSTR path);
// A name made from outside text (a disc's volume label) that names one file inside a folder:
// control characters and those not allowed in file names become '_', blanks and dots at both
// ends are dropped (so "." and ".." cannot remain), and an empty result gives the fallback.
CString MakeSafeFileName(LPCSTR text, LPCSTR fallback);
// Copies in blocks of 4096 bytes until a read gives 0 bytes.
bool CopyFileData(CFile& destination, CFile& source);
void GetCdRomDrives(CStringArray& drives);
bool HasDirectoryAttribute(LPCSTR path);
bool FileExists(LPCSTR path);
bool GetFileSize64(LPCSTR path, ULONGLONG& size);
// The full paths of the entries matching the pattern that are not folders.
void ListFilesMatching(CStringArray& files, LPCSTR pattern);
CString ExtractFolderPath(LPCSTR path);
CString ExtractFileName(LPCSTR path);
CString ExtractLastPathElement(LPCSTR path);
// add: appends '/' unless the path ends in a separator; otherwise removes one final separator.
// An empty path is left alone.
void SetTrailingSeparator(CString& path, bool add);
CString ReplaceFileExtension(LPCSTR path, LPCSTR extension);
// CZRInvalidArgumentException for an empty path.
bool IsDirectory(LPCSTR path);
bool IsNtfsVolume(LPCSTR root);
// CZRException with an empty text when there is no application-data folder.
CString GetAppDataFolder();
CString CombinePath(LPCSTR folder, LPCSTR name);
int CountFilesWithExtension(LPCSTR folder, LPCSTR extension);
// Appends the files below the folder (mask null: "*.*"); sub-folders (with recurse) are
// searched with "*.*" and without hidden entries. A folder reached twice (the same device and
// inode, as through a symbolic link loop) is not searched again.
void FindFiles(CStringArray& files, LPCSTR folder, bool recurse, LPCSTR mask, bool includeHidden);
void ExpandFilesAndFolders(CStringArray& files, const CStringArray& paths, bool recurse, LPCSTR mask,
                           bool includeHidden);
void ListFolderFiles(CStringArray& files, LPCSTR folder, bool recurse, LPCSTR mask, bool includeHidden);
bool ContainsVideoTs(LPCSTR folder);
bool IsVideoTsFolder(LPCSTR folder);
