// Named serialised objects ("files") kept as streams of one compound file, with a catalog that
// maps each file name to its stream:
//   "FILES"   / <stream name>       the archive bytes of each stored object
//   "CATALOG" / "CZRFILESCATALOG"   the catalog: count (32-bit), then file name and stream name
//                                   (counted texts) of each entry
// Every change (a written or deleted file) is committed to the file together with the catalog,
// in one write of the file, so the file on disk always holds a complete catalog.
#pragma once

#include <afx.h>
#include <afxcoll.h>
#include <afxtempl.h>
#include <ole2.h>
#include <zr_storage.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/property.h"
#include "core/refcount.h"
#include "core/serializable.h"
#include "core/string_map.h"
#include "core/subject.h"

// Sent (plain CZRMessage, no sender) when a file was written or deleted.
extern int ZRMSG_FILES_STORAGE_CHANGED;

// A CFile over a COM stream (holds one reference while attached).
class CZRStreamFile : public CFile {
 public:
  CZRStreamFile() = default;
  ~CZRStreamFile() override;

  // Takes over the caller's reference.
  void Attach(IStream* stream);
  // Hands the reference back to the caller.
  IStream* Detach();
  IStream* GetStream() const { return m_pStream; }

  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override;
  ULONGLONG GetLength() const override;
  void SetLength(ULONGLONG length) override;
  void Flush() override;
  // Releases the stream.
  void Close() override;
  void Abort() override { Close(); }

 private:
  IStream* m_pStream = nullptr;
};

// One compound file and a stack of entered storages (the root at the bottom). Every operation
// but Close gives true on success and false on a failing HRESULT.
class CZRStructuredStorageFile {
 public:
  CZRStructuredStorageFile() = default;
  virtual ~CZRStructuredStorageFile();
  CZRStructuredStorageFile(const CZRStructuredStorageFile&) = delete;
  CZRStructuredStorageFile& operator=(const CZRStructuredStorageFile&) = delete;

  // Close first, then StgOpenStorage / StgCreateDocfile.
  bool Open(LPCSTR path, DWORD mode);
  bool Create(LPCSTR path, DWORD mode);
  // Leaves every entered storage and releases the root. Nothing is committed here.
  void Close();
  // Commits the root (the whole file) when open.
  bool Commit();

  bool IsOpen() const { return m_bOpen; }
  CString GetFileName() const { return m_strFileName; }
  // The storage on top of the stack (null while closed).
  IStorage* GetCurrentStorage() const;
  bool IsAtRoot() const { return m_stack.size() <= 1; }

  // Leaves the current storage; false at the root.
  bool ExitStorage();
  bool CreateStorage(LPCSTR name, bool enter, DWORD mode);
  bool OpenStorage(LPCSTR name, DWORD mode);
  bool DestroyElement(LPCSTR name);
  bool CreateStream(LPCSTR name, CZRStreamFile& stream, DWORD mode);
  bool OpenStream(LPCSTR name, CZRStreamFile& stream, DWORD mode);

 private:
  bool Adopt(HRESULT hr, IStorage* root, LPCSTR path);

  bool m_bOpen = false;
  CString m_strFileName;
  std::vector<IStorage*> m_stack;  // each holds one reference; [0] is the root
};

// File name -> stream name, file names compared without regard to case. No two files share a
// stream (stream names compared without regard to case too), so that no write of one file
// overwrites another.
class CZRFilesNamesCatalog : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  CZRFilesNamesCatalog() = default;
  ~CZRFilesNamesCatalog() override = default;

  // Each throws CZRException "Error:Invalid file ID" for an empty file name.
  bool Contains(LPCSTR fileName) const;
  // CZRException with an empty text when there is no entry.
  CString GetStreamName(LPCSTR fileName) const;
  // Enters a new stream name for the file name and returns it. A new name that equals another
  // entry's stream name (ignoring case) is never entered: CZRException "Error:Stream name
  // collision" after a few tries.
  CString AddFile(LPCSTR fileName);
  void Remove(LPCSTR fileName);
  void RemoveAll();
  void GetNames(CStringArray& names) const;
  int GetCount() const { return static_cast<int>(m_map.GetCount()); }

  // Storing: count and entries. Loading enters every pair as read, empty names too; a later pair
  // replaces an earlier one with an equal file name (whose spelling and place stay) and one
  // with the same stream.
  void Serialize(CArchive& ar) override;

 protected:
  // A new stream name: the first 12 characters of a new GUID's name (empty without a GUID).
  virtual CString NewStreamName();

 private:
  // Enters a pair, dropping the entry of another file that has the same stream.
  void Enter(const CString& fileName, const CString& streamName);
  bool StreamNameUsed(const CString& streamName) const;

  CZRStringMap<CString> m_map;
  // Folded stream name -> the key of the file that has it.
  std::unordered_map<std::u32string, CZRStringMapKey> m_streams;
};

// The files storage: a subject that notifies ZRMSG_FILES_STORAGE_CHANGED after each written or
// deleted file. Failures are CZRException with the texts given at each operation.
class CZRFilesStorage : public CRefCountImpl<ISubjectImpl> {
 public:
  CZRFilesStorage();
  // Closes (ignoring failures).
  ~CZRFilesStorage() override;

  // Creates the compound file with "FILES", "CATALOG" and an empty catalog when nothing exists
  // at the path ("could not Create Files Storage"); else, when closed, opens it ("could not open
  // Files Storage") and reads its catalog ("Error occurred while reading catalog": the file is
  // closed again).
  virtual void Open(LPCSTR path);
  // Writes the catalog, unless the file already holds it as it is, and closes ("Error occurred
  // while writing catalog" leaves it open).
  virtual void Close();
  // "Error occurred while writing specified file".
  virtual void WriteFile(IZRSerializable& object, LPCSTR fileName);
  // "Error occurred while reading specified file".
  virtual void ReadFile(IZRSerializable& object, LPCSTR fileName);
  // "Files storage is not opened".
  virtual void GetFileNames(CStringArray& names);
  // "Files storage is not opened", "Could not find specified file".
  virtual void DeleteFile(LPCSTR fileName);
  // "Files storage is not opened"; true when catalogued and its stream is in "FILES".
  virtual bool Exists(LPCSTR fileName);

  bool IsOpen() const { return m_file.IsOpen(); }
  CString GetPath() const { return m_strPath; }
  CZRFilesNamesCatalog* GetCatalog() const { return m_catalog.Get(); }

 protected:
  void EnterSubStorage(LPCSTR name);
  void ExitToRoot();
  void ListElements(CStringArray& names, bool streams);
  void WriteStreamFromFile(LPCSTR streamName, CFile& file);
  void ReadStreamToFile(LPCSTR streamName, CFile& file);
  void WriteCatalog();
  void ReadCatalog();
  // Writes the catalog and commits the file ("Error occurred while writing catalog").
  void CommitChange();
  void NotifyChanged();

  CZRStructuredStorageFile m_file;
  CString m_strPath;
  SmartPtr<CZRFilesNamesCatalog> m_catalog;
  // The file holds the catalog as it is in memory (read at opening, or committed with a change):
  // closing need not write it, which rewrites the whole file.
  bool m_bCatalogOnDisk = false;
};
