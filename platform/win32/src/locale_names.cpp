// Locale texts: language names and codes of locale identifiers, and the default locales.
#include <cstring>
#include <string>

#include "win32/errors.h"
#include "win32/sysinfo.h"
#include "win32/text.h"

namespace {

// primary is the low ten bits of a language identifier, shared by all its regional variants.
// LocaleText keeps the last match, so each value should be listed once.
struct LocaleLanguage {
  WORD primary;
  const char* name;
  const char* iso;
};

// Primary language identifiers and their English names.
const LocaleLanguage kLocaleLanguages[] = {
    {0x01, "Arabic", "ar"},     {0x02, "Bulgarian", "bg"}, {0x03, "Catalan", "ca"},   {0x04, "Chinese", "zh"},
    {0x05, "Czech", "cs"},      {0x06, "Danish", "da"},    {0x07, "German", "de"},    {0x08, "Greek", "el"},
    {0x09, "English", "en"},    {0x0A, "Spanish", "es"},   {0x0B, "Finnish", "fi"},   {0x0C, "French", "fr"},
    {0x0D, "Hebrew", "he"},     {0x0E, "Hungarian", "hu"}, {0x0F, "Icelandic", "is"}, {0x10, "Italian", "it"},
    {0x11, "Japanese", "ja"},   {0x12, "Korean", "ko"},    {0x13, "Dutch", "nl"},     {0x14, "Norwegian", "no"},
    {0x15, "Polish", "pl"},     {0x16, "Portuguese", "pt"}, {0x18, "Romanian", "ro"}, {0x19, "Russian", "ru"},
    {0x1A, "Croatian", "hr"},   {0x1B, "Slovak", "sk"},    {0x1C, "Albanian", "sq"},  {0x1D, "Swedish", "sv"},
    {0x1E, "Thai", "th"},       {0x1F, "Turkish", "tr"},   {0x20, "Urdu", "ur"},      {0x21, "Indonesian", "id"},
    {0x22, "Ukrainian", "uk"},  {0x23, "Belarusian", "be"}, {0x24, "Slovenian", "sl"}, {0x25, "Estonian", "et"},
    {0x26, "Latvian", "lv"},    {0x27, "Lithuanian", "lt"}, {0x29, "Persian", "fa"},  {0x2A, "Vietnamese", "vi"},
    {0x2D, "Basque", "eu"},     {0x2F, "Macedonian", "mk"}, {0x36, "Afrikaans", "af"}, {0x39, "Hindi", "hi"},
    {0x3E, "Malay", "ms"},      {0x41, "Swahili", "sw"},   {0x56, "Galician", "gl"},
};

// langId is the full 16-bit identifier, sub-language included. LocaleText appends a country for
// each match without stopping, so a repeated identifier would add two.
struct LocaleCountry {
  WORD langId;
  const char* country;
};

// Sub-languages named with their country.
const LocaleCountry kLocaleCountries[] = {
    {0x0409, "United States"}, {0x0809, "United Kingdom"}, {0x0C09, "Australia"}, {0x1009, "Canada"},
    {0x0407, "Germany"},       {0x0807, "Switzerland"},    {0x0C07, "Austria"},   {0x040C, "France"},
    {0x080C, "Belgium"},       {0x0C0C, "Canada"},         {0x100C, "Switzerland"}, {0x0410, "Italy"},
    {0x0C0A, "Spain"},         {0x080A, "Mexico"},         {0x0416, "Brazil"},    {0x0816, "Portugal"},
    {0x0413, "Netherlands"},   {0x0813, "Belgium"},        {0x0404, "Taiwan"},    {0x0804, "PRC"},
    {0x0411, "Japan"},         {0x0412, "Korea"},          {0x0419, "Russia"},    {0x0415, "Poland"},
};

// The default placeholders and 0 become US English, the same locale that GetUserDefaultLCID and
// GetSystemDefaultLCID report.
LCID LocaleOf(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == 0) return 0x0409;
  return locale;
}

// The text of the type for the locale; false when either is unknown.
bool LocaleText(LCID locale, LCTYPE type, std::string& out) {
  // The high word, which holds the sort order, is dropped: 0x00010407 is treated as 0x0407,
  // German. The mask below then leaves the primary language, so 0x0C0C gives 0x0C, French.
  const WORD langId = WORD(LocaleOf(locale) & 0xFFFF);
  const WORD primary = langId & 0x3FF;
  const LocaleLanguage* lang = nullptr;
  for (const LocaleLanguage& l : kLocaleLanguages)
    if (l.primary == primary) lang = &l;
  if (lang == nullptr) return false;
  switch (type & 0xFFFF) {  // LOCALE_NOUSEROVERRIDE and the like in the high bits change nothing
    case LOCALE_SENGLANGUAGE: out = lang->name; return true;
    case LOCALE_SISO639LANGNAME: out = lang->iso; return true;
    // The country is added only if the exact identifier is listed: 0x0C0C gives "French (Canada)",
    // while 0x041D gives plain "Swedish".
    case LOCALE_SLANGUAGE:
      out = lang->name;
      for (const LocaleCountry& c : kLocaleCountries)
        if (c.langId == langId) out = out + " (" + c.country + ")";
      return true;
    default: return false;
  }
}

// Follows the GetLocaleInfo contract: sizes are in characters and include the terminator. Returns
// the number of characters written, or needed when size is 0, and 0 with the last error set on
// failure.
template <typename Char>
int CopyLocaleText(const std::basic_string<Char>& text, Char* buffer, int size) {
  const int need = int(text.size()) + 1;
  if (size < 0 || (size > 0 && buffer == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A size of 0 only asks for the length, and buffer may then be null: "English" returns 8.
  if (size == 0) return need;
  // Nothing is cut to fit: "English" with size 7 fails and leaves the buffer untouched.
  if (size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // need counts the terminator, which c_str() supplies, so one copy moves both.
  std::memcpy(buffer, text.c_str(), sizeof(Char) * size_t(need));
  return need;
}

}  // namespace

// An unknown language and an unsupported LCType are reported alike, as an invalid parameter.
int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  std::string text;
  if (!LocaleText(Locale, LCType, text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyLocaleText(text, lpLCData, cchData);
}

int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  std::string text;
  if (!LocaleText(Locale, LCType, text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The table texts are ASCII, so the conversion keeps their length and both versions return the
  // same counts.
  return CopyLocaleText(win32::Utf8ToUtf16(text), lpLCData, cchData);
}

LCID GetUserDefaultLCID() { return 0x0409; }
LCID GetSystemDefaultLCID() { return 0x0409; }
