// Base64 of the XML settings files: a byte-at-a-time state machine with line breaks.
#include "zr_persist.h"

namespace {

// Converts in two calls, the first measuring the size. The length is explicit, so no terminating
// zero is counted, and a failed conversion gives an empty string.
std::string Ansi(const char16_t* text, size_t n) {
  if (!text || n == 0) return {};
  int len = WideCharToMultiByte(CP_ACP, 0, text, int(n), nullptr, 0, nullptr, nullptr);
  std::string r(size_t(len > 0 ? len : 0), '\0');
  if (len > 0) WideCharToMultiByte(CP_ACP, 0, text, int(n), r.data(), len, nullptr, nullptr);
  return r;
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void CZRBase64Encoder::Reset() {
  step_ = 0;
  prev_ = 0;
  onLine_ = 0;
}

void CZRBase64Encoder::Emit(int value, std::string& out) {
  out.push_back(kAlphabet[value & 63]);
  ++onLine_;
}

// step_ is the position in the group of four characters and prev_ holds the last byte, whose low
// bits are still to be written. Both outlive the call, so data may arrive in pieces of any size.
void CZRBase64Encoder::Encode(const uint8_t* data, size_t n, std::string& out) {
  size_t i = 0;
  // The fourth character needs no new byte, so step 3 runs even when the input is used up.
  while (i < n || step_ == 3) {
    switch (step_) {
      case 0:
        prev_ = data[i++];
        Emit(prev_ >> 2, out);
        break;
      case 1: {
        uint8_t b = data[i++];
        Emit(((prev_ & 3) << 4) | (b >> 4), out);
        prev_ = b;
        break;
      }
      case 2: {
        uint8_t b = data[i++];
        Emit(((prev_ & 15) << 2) | (b >> 6), out);
        prev_ = b;
        break;
      }
      case 3:
        Emit(prev_ & 63, out);
        // Lines are checked only at the end of a group, so a length that is not a multiple of 4 is
        // rounded up to one.
        if (onLine_ >= lineLength_) {
          out.push_back('\n');
          onLine_ = 0;
        }
        break;
    }
    step_ = (step_ + 1) & 3;
  }
}

// Must follow the last Encode, or the leftover bits are lost. The single byte 77 gave T (77 >> 2 =
// 19); here (77 & 3) << 4 = 16 gives Q, and the padding makes TQ==.
void CZRBase64Encoder::Finish(std::string& out) {
  switch (step_) {
    case 1:
      Emit((prev_ & 3) << 4, out);
      out += "==";
      onLine_ += 2;
      break;
    case 2:
      Emit((prev_ & 15) << 2, out);
      out += "=";
      onLine_ += 1;
      break;
    case 3:
      Emit(prev_ & 63, out);
      break;
    default:
      break;
  }
  if (step_ != 0 && onLine_ >= lineLength_) {
    out.push_back('\n');
    onLine_ = 0;
  }
  step_ = 0;
}

// Each character after the first of a group completes one byte. TWFu has the values 19, 22, 5, 46
// and gives 77, 97, 110. A lone last character yields nothing.
ptrdiff_t CZRBase64Encoder::Decode(const char* text, size_t n, uint8_t* out, size_t cap) {
  size_t written = 0;
  int have = 0;
  int prev = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') continue;
    int v = Value(c);
    if (v < 0) break;  // '=' or anything else ends the text
    if (have > 0) {
      // Bytes decoded before the space ran out are already in the buffer when -1 is returned.
      if (written >= cap) return -1;
      if (have == 1) out[written++] = uint8_t((prev << 2) | (v >> 4));
      if (have == 2) out[written++] = uint8_t(((prev & 15) << 4) | (v >> 2));
      if (have == 3) out[written++] = uint8_t(((prev & 3) << 6) | v);
    }
    prev = v;
    have = (have + 1) & 3;
  }
  return ptrdiff_t(written);
}

void CZRBase64Encoder::EncodeWide(const char16_t* text, size_t n, std::string& out) {
  std::string a = Ansi(text, n);
  Encode(reinterpret_cast<const uint8_t*>(a.data()), a.size(), out);
}

ptrdiff_t CZRBase64Encoder::DecodeWide(const char16_t* text, size_t n, uint8_t* out, size_t cap) {
  std::string a = Ansi(text, n);
  return Decode(a.data(), a.size(), out, cap);
}
