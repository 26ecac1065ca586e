// Attachment fonts.
#include "mkv_fonts.h"

#include <win32/files.h>
#include <win32/module.h>

#include <cstring>
#include <new>

#include "mkv_file.h"

#ifndef FR_PRIVATE
// Installs the TrueType attachments of a Matroska file as private fonts and takes them out again
// when the installer is destroyed. Each font is read into memory, then registered through a
// temporary file, or from memory if that fails. The GDI and kernel functions are called through
// m_Entries, which is filled from the loaded modules on first use or given by the caller.
// m_FontFiles and m_MemFonts record what was registered, and RemoveFonts works from them.
#define FR_PRIVATE 0x10
#endif

namespace {

template <class T>
T Resolve(HMODULE module, const char* name) {
  return module ? reinterpret_cast<T>(GetProcAddress(module, name)) : nullptr;
}

const char kTrueTypeMime[] = "application/x-truetype-font";

}  // namespace

CFontInstaller::CFontInstaller() : m_Unresolved(true) {}

void CFontInstaller::ResolveEntries() {
  // The lookup is done once; an entry that is not found stays null, so each use tests its pointer
  // first.
  if (!m_Unresolved) return;
  m_Unresolved = false;
  HMODULE gdi = GetModuleHandleA("gdi32.dll");
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  m_Entries.AddFontMemResourceEx = Resolve<AddFontMemResourceExFn>(gdi, "AddFontMemResourceEx");
  m_Entries.AddFontResourceExA = Resolve<AddFontResourceExAFn>(gdi, "AddFontResourceExA");
  m_Entries.RemoveFontMemResourceEx = Resolve<RemoveFontMemResourceExFn>(gdi, "RemoveFontMemResourceEx");
  m_Entries.RemoveFontResourceExA = Resolve<RemoveFontResourceExAFn>(gdi, "RemoveFontResourceExA");
  m_Entries.MoveFileExA = Resolve<MoveFileExAFn>(kernel, "MoveFileExA");
}

CFontInstaller::CFontInstaller(const EntryPoints& entries) : m_Entries(entries) {}

CFontInstaller::~CFontInstaller() { RemoveFonts(); }

void CFontInstaller::InstallAttachedFonts(CMkvFile* pFile) {
  if (!pFile) return;
  uint64_t total = 0;
  for (const auto& list : pFile->m_Segment.Attachments) {
    for (const auto& a : list) {
      if (a.FileMimeType != kTrueTypeMime) continue;
      // Sizes come from the file: each font and all of them together are bounded, and the data
      // must lie inside the stream.
      uint64_t size = a.FileDataSize;
      if (size == 0 || size > kMaxFontBytes || total + size > kMaxTotalFontBytes) continue;
      // The first test keeps the subtraction in the second from wrapping below zero.
      if (a.FileDataPos > pFile->GetEnd() || size > pFile->GetEnd() - a.FileDataPos) continue;
      BYTE* data = new (std::nothrow) BYTE[size];
      if (!data) continue;
      pFile->SetPosition(a.FileDataPos);
      if (pFile->Read(data, size) == S_OK) {
        // The budget counts bytes read, whether or not the font then installs.
        total += size;
        // InstallFromFile must stand first: it resolves the entry points, and AddFontMemResourceEx
        // is tested only after it.
        if (!InstallFromFile(data, DWORD(size)) && m_Entries.AddFontMemResourceEx) {
          DWORD fonts = 0;
          HANDLE h = m_Entries.AddFontMemResourceEx(data, DWORD(size), nullptr, &fonts);
          if (h && fonts > 0) m_MemFonts.push_back(h);
        }
      }
      delete[] data;
    }
  }
}

bool CFontInstaller::InstallFromFile(const BYTE* pData, DWORD count) {
  ResolveEntries();
  if (!m_Entries.AddFontResourceExA) return false;
  char dir[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, dir);
  if (n == 0 || n >= MAX_PATH) return false;
  char name[MAX_PATH];
  // With 0 as its number GetTempFileNameA also creates the file, so each later way out that does
  // not register the font must delete it.
  if (GetTempFileNameA(dir, "g_font", 0, name) == 0) return false;
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  bool written = false;
  if (h != INVALID_HANDLE_VALUE) {
    DWORD done = 0;
    written = WriteFile(h, pData, count, &done, nullptr) && done == count;
    // Closed before the font is registered, so that GDI does not meet a file still open for
    // writing.
    CloseHandle(h);
  }
  if (written && m_Entries.AddFontResourceExA(name, FR_PRIVATE, nullptr) > 0) {
    m_FontFiles.push_back(name);
    return true;
  }
  DeleteFileA(name);
  return false;
}

void CFontInstaller::RemoveFonts() {
  if (m_Entries.RemoveFontMemResourceEx) {
    for (HANDLE h : m_MemFonts) m_Entries.RemoveFontMemResourceEx(h);
    m_MemFonts.clear();
  }
  if (m_Entries.RemoveFontResourceExA) {
    for (const std::string& name : m_FontFiles) {
      // The font is unregistered before its file is deleted, with the same flag it was added with,
      // as GDI requires. A file that still cannot be deleted is left for Windows to remove at the
      // next restart.
      m_Entries.RemoveFontResourceExA(name.c_str(), FR_PRIVATE, nullptr);
      if (!DeleteFileA(name.c_str()) && m_Entries.MoveFileExA)
        m_Entries.MoveFileExA(name.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    m_FontFiles.clear();
  }
}
