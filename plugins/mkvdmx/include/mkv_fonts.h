// Attachment fonts: the TrueType fonts attached to a Matroska file, made available to the
// process while the file is connected (memory fonts or private temporary font files) and taken
// away again. The font functions are looked up in modules already in the process, never loaded;
// each operation that needs an absent one is skipped.
#pragma once

#include <win32/types.h>

#include <cstdint>
#include <string>
#include <vector>

class CMkvFile;

class CFontInstaller {
 public:
  typedef HANDLE(WINAPI* AddFontMemResourceExFn)(PVOID pFileView, DWORD cjSize, PVOID pvResrved, DWORD* pNumFonts);
  typedef int(WINAPI* AddFontResourceExAFn)(LPCSTR name, DWORD fl, PVOID res);
  typedef BOOL(WINAPI* RemoveFontMemResourceExFn)(HANDLE h);
  typedef BOOL(WINAPI* RemoveFontResourceExAFn)(LPCSTR name, DWORD fl, PVOID pdv);
  typedef BOOL(WINAPI* MoveFileExAFn)(LPCSTR existing, LPCSTR newName, DWORD flags);

  struct EntryPoints {
    AddFontMemResourceExFn AddFontMemResourceEx = nullptr;
    AddFontResourceExAFn AddFontResourceExA = nullptr;
    RemoveFontMemResourceExFn RemoveFontMemResourceEx = nullptr;
    RemoveFontResourceExAFn RemoveFontResourceExA = nullptr;
    MoveFileExAFn MoveFileExA = nullptr;
  };

  // Resolves the entry points from "gdi32.dll" and "kernel32.dll" when they are in the process,
  // at the first font: finding "gdi32.dll" loads the window layer.
  CFontInstaller();
  // With the given entry points (any may be null).
  explicit CFontInstaller(const EntryPoints& entries);
  virtual ~CFontInstaller();
  CFontInstaller(const CFontInstaller&) = delete;
  CFontInstaller& operator=(const CFontInstaller&) = delete;

  void InstallAttachedFonts(CMkvFile* pFile);
  bool InstallFromFile(const BYTE* pData, DWORD count);
  void RemoveFonts();

  size_t MemoryFontCount() const { return m_MemFonts.size(); }
  const std::vector<std::string>& FontFiles() const { return m_FontFiles; }

  // Bounds on what one connection installs: bytes of one font, and bytes of all together.
  static constexpr uint64_t kMaxFontBytes = 64u << 20;
  static constexpr uint64_t kMaxTotalFontBytes = 256u << 20;

 private:
  void ResolveEntries();

  bool m_Unresolved = false;
  EntryPoints m_Entries;
  std::vector<HANDLE> m_MemFonts;
  std::vector<std::string> m_FontFiles;
};
