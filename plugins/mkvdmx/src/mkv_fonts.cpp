// Attachment fonts.
#include "mkv_fonts.h"

#include "mkv_file.h"

CFontInstaller::CFontInstaller() {}
CFontInstaller::CFontInstaller(const EntryPoints& entries) : m_Entries(entries) {}
CFontInstaller::~CFontInstaller() { RemoveFonts(); }
void CFontInstaller::InstallAttachedFonts(CMkvFile*) {}
bool CFontInstaller::InstallFromFile(const BYTE*, DWORD) { return false; }
void CFontInstaller::RemoveFonts() {}
