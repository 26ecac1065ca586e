// Archive helpers of the framework's tests: store an object into bytes, load it from bytes,
// and hex texts for golden bytes.
#pragma once

#include <afx.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/serializable.h"

namespace fwtest {

inline std::vector<BYTE> StoreBytes(IZRSerializable& object) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    ar.Close();
  }
  std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

inline void LoadBytes(IZRSerializable& object, const std::vector<BYTE>& bytes) {
  CMemFile file;
  if (!bytes.empty()) file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  try {
    object.Serialize(ar);
  } catch (...) {
    ar.Abort();
    throw;
  }
  ar.Close();
}

// "0A ff 3" style: pairs of hex digits, blanks ignored.
inline std::vector<BYTE> FromHex(const std::string& hex) {
  std::vector<BYTE> out;
  std::string digits;
  for (char c : hex)
    if (c != ' ' && c != '\n') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const std::vector<BYTE>& bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
    out += buf;
  }
  return out;
}

// Runs f, expecting it to throw an MFC exception pointer of type E; deletes the exception.
template <class E, class F>
bool ThrowsMfc(F&& f) {
  try {
    f();
  } catch (E* e) {
    e->Delete();
    return true;
  } catch (CException* e) {
    e->Delete();
    return false;
  } catch (...) {
    return false;
  }
  return false;
}

}  // namespace fwtest
