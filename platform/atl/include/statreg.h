// The registrar: registry scripts applied to the registry.
//
// Script syntax (what modules write for their classes):
//
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove %CLSID% = s '%NAME%'
//       {
//         InprocServer32 = s '%MODULE%'
//         {
//           val ThreadingModel = s 'Both'
//         }
//       }
//     }
//   }
//
// Roots: HKCR, HKCU, HKLM, HKU (or their HKEY_ names). A key is a name (bare or in single quotes,
// '' for a quote), optionally preceded by ForceRemove (the key and its subtree are removed before
// it is written), NoRemove (kept at unregistration) or Delete (removed at registration), then
// optionally "= <type> <value>" for its default value and a braced body of keys and "val <name>
// = <type> <value>" lines. Types: s (REG_SZ), e (REG_EXPAND_SZ), d (REG_DWORD: decimal or 0x
// hexadecimal), b (REG_BINARY: hexadecimal digit pairs), m (REG_MULTI_SZ: strings separated by
// \0). %NAME% is replaced by the value given for NAME (names compared without regard to case),
// %% by %; an unknown name fails the script. Key names hold no backslash.
//
// Unregistration runs the script in reverse: a key without NoRemove is deleted with everything
// under it (a key holding a NoRemove key only when that leaves it empty), values named by "val"
// are deleted, NoRemove keys stay.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>

namespace zr::atl {

using Replacements = std::vector<std::pair<std::u16string, std::u16string>>;

// The text with every single quote doubled, for use inside a quoted script string.
std::u16string QuoteForScript(const std::u16string& s);

struct ScriptValue {
  std::u16string name;  // empty: the default value
  DWORD type = REG_SZ;
  std::vector<BYTE> data;  // as RegSetValueEx takes it
};

struct ScriptKey {
  enum Flag { kNone, kForceRemove, kNoRemove, kDelete };
  std::u16string name;
  Flag flag = kNone;
  std::vector<ScriptValue> values;  // the default value (if any) first
  std::vector<ScriptKey> keys;
};

struct ScriptRoot {
  HKEY root = nullptr;
  std::vector<ScriptKey> keys;
};

struct Script {
  std::vector<ScriptRoot> roots;
};

// Parses a script after replacement; DISP_E_EXCEPTION for a syntax error or an unknown
// replacement name, E_INVALIDARG for a script beyond the limits (1 MiB of text after
// replacement, keys nested 64 deep).
HRESULT ParseRegistryScript(std::u16string_view text, const Replacements& replacements, Script* out);

// Registers (or unregisters) what the parsed script describes.
HRESULT ApplyRegistryScript(const Script& script, bool registering);

// Both in one.
HRESULT RunRegistryScript(const char16_t* text, bool registering, const Replacements& replacements);

}  // namespace zr::atl

namespace ATL {

// The registrar object of ATL's interface, over the functions above.
class CRegObject {
 public:
  HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item) {
    if (!key || !item) return E_INVALIDARG;
    m_replacements.push_back({key, item});
    return S_OK;
  }
  HRESULT ClearReplacements() {
    m_replacements.clear();
    return S_OK;
  }
  HRESULT StringRegister(LPCOLESTR script) { return zr::atl::RunRegistryScript(script, true, m_replacements); }
  HRESULT StringUnregister(LPCOLESTR script) { return zr::atl::RunRegistryScript(script, false, m_replacements); }

 private:
  zr::atl::Replacements m_replacements;
};

}  // namespace ATL
