/*
 * Holds the state of the de-interlace, frame-rate and resize options and moves it to and from a
 * CArchive. A setter that takes a value stores it before calling Send, so an observer reading the
 * option back sees the new state. Loading uses the same setters, so their limits apply to stored
 * data and observers hear of it. Fixed tables supply labels, rates and sizes; the constructors
 * copy rates and sizes into maps and bind enumeration containers to setters, getters and fill
 * methods. Positions in the rate and size tables double as stored enumeration values, so
 * reordering them would change the meaning of saved profiles.
 */
#include "model/profiles/profile_options.h"

#include "core/exception.h"

// The ids are handed out during start-up, so these variables cannot be case labels, and a static
// initialiser in another source file may still see 0 here.
int ProfileDeInterlaceEnabledChanged = NextMessageId();
int ProfileFrameRateEnabledChanged = NextMessageId();
int ProfileFrameRateModeChanged = NextMessageId();
int ProfileFrameRateStandardChanged = NextMessageId();
int ProfileFrameRateCustomChanged = NextMessageId();
int ProfileResizeEnabledChanged = NextMessageId();
int ProfileResizeModeChanged = NextMessageId();
int ProfileResizeKeepAspectChanged = NextMessageId();
int ProfileResizeMethodChanged = NextMessageId();
int ProfileResizeSecondModeChanged = NextMessageId();
int ProfileResizeStandardSizeChanged = NextMessageId();
int ProfileResizeCustomSizeChanged = NextMessageId();
int ProfileResizeSizeListChanged = NextMessageId();

const CZRStringDepository FrameRateLabels{
    {0, "23.976 fps - NTSC encapsulated film rate"},
    {1, "24.00 fps - Standard international cinema film rate"},
    {2, "25.00 fps - PAL (625/50) video frame rate"},
    {3, "29.97 fps - NTSC video frame rate"},
    {4, "30.00 fps - NTSC drop-frame (525/60) video frame rate"},
};

// The value 3 has no entry, so labels are looked up by enumeration value and not by position.
const CZRStringDepository ResizeMethodLabels{
    {0, "Normal"},
    {1, "Bresenham"},
    {2, "Resample"},
    {4, "Bicubic"},
};

namespace {

struct StandardSize {
  INT32 width, height;
  char separator;  // the label's "x" or "X"
};

// ENUM_SIZE value = index.
constexpr StandardSize kStandardSizes[CQVProfOptionsResizeInfo::kStandardSizeCount] = {
    {640, 480, 'x'}, {640, 360, 'x'}, {480, 480, 'x'}, {480, 360, 'x'}, {480, 272, 'x'},
    {480, 260, 'x'}, {400, 192, 'x'}, {368, 208, 'x'}, {352, 288, 'x'}, {320, 240, 'x'},
    {320, 180, 'x'}, {176, 220, 'x'}, {220, 130, 'x'}, {176, 144, 'x'}, {160, 128, 'x'},
    {160, 120, 'x'}, {160, 112, 'x'}, {128, 96, 'x'},  {720, 480, 'X'}, {704, 480, 'X'},
    {352, 480, 'X'}, {352, 240, 'X'}, {720, 576, 'X'}, {704, 576, 'X'}, {352, 576, 'X'},
};

// The index becomes the key: entry 0 gives "640 x 480", entry 18 gives "720 X 480".
std::vector<CZRStringDepositoryEntry> SizeLabelEntries() {
  std::vector<CZRStringDepositoryEntry> entries;
  for (int i = 0; i < CQVProfOptionsResizeInfo::kStandardSizeCount; ++i) {
    CString label;
    label.Format("%d %c %d", kStandardSizes[i].width, kStandardSizes[i].separator, kStandardSizes[i].height);
    entries.emplace_back(i, label);
  }
  return entries;
}

// The position is the ENUM_RAMERATE value: kRates[3] is 29.97, matching the label with key 3.
constexpr double kRates[] = {23.976, 24.0, 25.0, 29.97, 30.0};
// This is only the order of listing; Resample (2) stands before Bresenham (1), and the stored
// values do not depend on it.
constexpr ResizeMethod kMethodOrder[] = {ResizeMethod_Normal, ResizeMethod_Resample, ResizeMethod_Bresenham,
                                         ResizeMethod_Bicubic};

// BOOL is an int, so 1 and 2 are both true yet unequal. Comparing truth values keeps such a pair
// from counting as a change.
inline bool OptionTruth(BOOL value) { return value != 0; }

// CArchive throws when its data run out, so the initial 0 never stands in for a missing value.
DWORD ReadOptionDword(CArchive& ar) {
  DWORD value = 0;
  ar >> value;
  return value;
}

}  // namespace

// The lambda runs once during static initialisation. It can rely on kStandardSizes, which is
// constexpr and therefore ready before any code runs.
const CZRStringDepository FrameSizeLabels = [] {
  std::vector<CZRStringDepositoryEntry> entries = SizeLabelEntries();
  return CZRStringDepository(static_cast<int>(entries.size()), entries.data());
}();

// ---- CQVProfOptionsInfo ----

void CQVProfOptionsInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_bEnabled);
  } else {
    // SetEnabled is virtual, so for a derived option this call reaches the override and already
    // notifies, before the derived part of the archive has been read.
    SetEnabled(static_cast<BOOL>(ReadOptionDword(ar)));
  }
}

// Sends nothing itself; the overrides call this first and then Send their own message.
void CQVProfOptionsInfo::SetEnabled(BOOL enabled) {
  if (OptionTruth(enabled) != OptionTruth(m_bEnabled)) m_bEnabled = enabled;
}

void CQVProfOptionsSubject::Send(int message) {
  CZRMessage msg(message);
  msg.AddRef();  // lives on the stack: no observer may delete it
  // The message ends with this function, so an observer must not keep a pointer to it after being
  // notified.
  Notify(nullptr, &msg);
}

// ---- de-interlace ----

void CQVProfOptionsDeInterlaceInfo::Serialize(CArchive& ar) {
  CQVProfOptionsInfo::Serialize(ar);
  if (ar.IsStoring()) {
    // The flag goes out a second time after the base part. Both copies belong to the layout, and
    // dropping one would shift everything read later. On loading the second copy decides: 1
    // followed by 0 leaves the option off, with a message sent for each.
    ar << static_cast<DWORD>(m_bEnabled);
  } else {
    SetEnabled(static_cast<BOOL>(ReadOptionDword(ar)));
  }
}

void CQVProfOptionsDeInterlaceInfo::SetEnabled(BOOL enabled) {
  CQVProfOptionsInfo::SetEnabled(enabled);
  Send(ProfileDeInterlaceEnabledChanged);
}

// ---- frame rate ----

CQVProfOptionsFrameRateInfo::CQVProfOptionsFrameRateInfo() {
  for (int i = 0; i < 5; ++i) m_rateTable[static_cast<ENUM_RAMERATE>(i)] = kRates[i];
  // The container receives this object's pointer, so it is made in the constructor body, when the
  // members are initialised and the rate table is filled. GetStandardRate is overloaded; the
  // container's parameter type picks the one that is bound.
  m_rates = new CZREnumContainer<CQVProfOptionsFrameRateInfo, ENUM_RAMERATE>(
      this, &CQVProfOptionsFrameRateInfo::SetStandardRate, &CQVProfOptionsFrameRateInfo::GetStandardRate,
      &CQVProfOptionsFrameRateInfo::FillRates, TRUE);
}

CQVProfOptionsFrameRateInfo::~CQVProfOptionsFrameRateInfo() {
  // The container was given a pointer to this object, so the reference to it is dropped before the
  // members it works on go away.
  m_rates = nullptr;
  m_rateTable.clear();
}

void CQVProfOptionsFrameRateInfo::Serialize(CArchive& ar) {
  CQVProfOptionsInfo::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_bEnabled) << static_cast<DWORD>(m_nMode) << static_cast<DWORD>(m_eStandardRate)
       << m_dCustomRate;
    return;
  }
  // Declarators are evaluated from left to right, so the three reads follow the stored order; as
  // arguments of one call they would have no fixed order.
  DWORD enabled = ReadOptionDword(ar), mode = ReadOptionDword(ar), rate = ReadOptionDword(ar);
  double custom = 0.0;
  ar >> custom;
  // Nothing below runs until the last value is in. If the archive ends early, mode and rates keep
  // their old values, though the base part may already have changed the enabled flag.
  SetEnabled(static_cast<BOOL>(enabled));
  SetMode(static_cast<INT32>(mode));
  // The number is not checked against the table: a stored 7 is kept as 7, and GetRateValue then
  // returns 0.0.
  SetStandardRate(static_cast<ENUM_RAMERATE>(rate));
  SetCustomRate(custom);
}

void CQVProfOptionsFrameRateInfo::SetEnabled(BOOL enabled) {
  CQVProfOptionsInfo::SetEnabled(enabled);
  Send(ProfileFrameRateEnabledChanged);
}

void CQVProfOptionsFrameRateInfo::SetMode(INT32 mode) {
  m_nMode = mode;
  Send(ProfileFrameRateModeChanged);
}

void CQVProfOptionsFrameRateInfo::SetStandardRate(ENUM_RAMERATE rate) {
  // Choosing the current rate again sends nothing, whereas SetMode notifies on every call.
  if (rate == m_eStandardRate) return;
  m_eStandardRate = rate;
  Send(ProfileFrameRateStandardChanged);
}

void CQVProfOptionsFrameRateInfo::SetCustomRate(double rate) {
  // A NaN (only from damaged data) counts as too low.
  if (rate > 100.0) rate = 100.0;
  // The negated test is what catches NaN, for which rate < 1.0 would be false. So 0.0 and NaN
  // become 1.0, while 250.0 was already cut to 100.0 above.
  if (!(rate >= 1.0)) rate = 1.0;
  m_dCustomRate = rate;
  Send(ProfileFrameRateCustomChanged);
}

double CQVProfOptionsFrameRateInfo::GetRateValue(ENUM_RAMERATE rate) const {
  // A lookup with find adds no entry for an unknown rate, as operator[] would.
  auto it = m_rateTable.find(rate);
  return it == m_rateTable.end() ? 0.0 : it->second;
}

void CQVProfOptionsFrameRateInfo::FillRates(IZREnumeration<ENUM_RAMERATE>& enumeration) {
  // Emptying first lets the list be filled repeatedly without doubling its entries.
  enumeration.RemoveAll();
  for (int i = 0; i < 5; ++i) enumeration.Add(static_cast<ENUM_RAMERATE>(i), FrameRateLabels.GetString(i));
}

// ---- resize ----

CQVProfOptionsResizeInfo::CQVProfOptionsResizeInfo() {
  for (int i = 0; i < kStandardSizeCount; ++i)
    m_sizeTable[static_cast<ENUM_SIZE>(i)] = {kStandardSizes[i].width, kStandardSizes[i].height};
  m_methods = new CZREnumContainer<CQVProfOptionsResizeInfo, ResizeMethod>(
      this, &CQVProfOptionsResizeInfo::SetMethod, &CQVProfOptionsResizeInfo::GetMethod,
      &CQVProfOptionsResizeInfo::FillMethods, TRUE);
  m_sizes = new CZREnumContainer<CQVProfOptionsResizeInfo, ENUM_SIZE>(
      this, &CQVProfOptionsResizeInfo::SetStandardSize, &CQVProfOptionsResizeInfo::GetStandardSize,
      &CQVProfOptionsResizeInfo::FillSizes, TRUE);
}

CQVProfOptionsResizeInfo::~CQVProfOptionsResizeInfo() {
  m_sizes = nullptr;
  m_methods = nullptr;
  m_sizeTable.clear();
}

void CQVProfOptionsResizeInfo::Serialize(CArchive& ar) {
  CQVProfOptionsInfo::Serialize(ar);
  if (ar.IsStoring()) {
    // The loading branch reads these by position, so a value added or moved here needs the same
    // change in the indexes of values below.
    ar << static_cast<DWORD>(m_bEnabled) << static_cast<DWORD>(m_nMode) << static_cast<DWORD>(m_bKeepAspectRatio)
       << static_cast<DWORD>(m_eMethod) << static_cast<DWORD>(m_nSecondMode) << static_cast<DWORD>(m_eStandardSize)
       << static_cast<DWORD>(m_nCustomWidth) << static_cast<DWORD>(m_nCustomHeight)
       << static_cast<DWORD>(m_sizeList.size());
    for (const auto& [width, height] : m_sizeList) ar << static_cast<DWORD>(width) << static_cast<DWORD>(height);
    return;
  }
  // Eight own values follow the base flag: 4 bytes of base, 32 of these and 4 of count make the 40
  // fixed bytes.
  DWORD values[8];
  for (DWORD& v : values) v = ReadOptionDword(ar);
  SetEnabled(static_cast<BOOL>(values[0]));
  SetMode(static_cast<INT32>(values[1]));
  SetKeepAspectRatio(static_cast<BOOL>(values[2]));
  SetMethod(static_cast<ResizeMethod>(values[3]));
  SetSecondMode(static_cast<INT32>(values[4]));
  SetStandardSize(static_cast<ENUM_SIZE>(values[5]));
  SetCustomWidth(static_cast<INT32>(values[6]));
  SetCustomHeight(static_cast<INT32>(values[7]));
  // The count is not trusted: each entry is read as it comes, so damaged data end with the
  // archive's end-of-file error rather than a large allocation.
  DWORD count = ReadOptionDword(ar);
  for (DWORD i = 0; i < count; ++i) {
    INT32 width = static_cast<INT32>(ReadOptionDword(ar));
    INT32 height = static_cast<INT32>(ReadOptionDword(ar));
    // Both numbers are read before the try, so a refused pair leaves the archive at the start of
    // the next one. With an empty list, the stored pairs 320x240, 8x8, 320x240 leave just the
    // first. Read errors arise outside the try and end the loading.
    try {
      AddListSize(width, height);
    } catch (const CZRException&) {
      // Out of range or a duplicate: skipped.
    }
  }
}

void CQVProfOptionsResizeInfo::SetEnabled(BOOL enabled) {
  CQVProfOptionsInfo::SetEnabled(enabled);
  Send(ProfileResizeEnabledChanged);
}

void CQVProfOptionsResizeInfo::SetMode(INT32 mode) {
  m_nMode = mode;
  Send(ProfileResizeModeChanged);
}

void CQVProfOptionsResizeInfo::SetKeepAspectRatio(BOOL keep) {
  // The flag starts as 1, so loading a stored 1 into a new option sends no message.
  if (OptionTruth(keep) == OptionTruth(m_bKeepAspectRatio)) return;
  m_bKeepAspectRatio = keep;
  Send(ProfileResizeKeepAspectChanged);
}

void CQVProfOptionsResizeInfo::SetMethod(ResizeMethod method) {
  if (method == m_eMethod) return;
  m_eMethod = method;
  Send(ProfileResizeMethodChanged);
}

void CQVProfOptionsResizeInfo::SetSecondMode(INT32 mode) {
  m_nSecondMode = mode;
  Send(ProfileResizeSecondModeChanged);
}

void CQVProfOptionsResizeInfo::SetStandardSize(ENUM_SIZE size) {
  if (size == m_eStandardSize) return;
  m_eStandardSize = size;
  Send(ProfileResizeStandardSizeChanged);
}

void CQVProfOptionsResizeInfo::SetCustomWidth(INT32 width) {
  // Width and height share one message but are set apart. Going from 8x8 to 320x240, observers are
  // told first at 320x8 and then at 320x240.
  m_nCustomWidth = width;
  Send(ProfileResizeCustomSizeChanged);
}

void CQVProfOptionsResizeInfo::SetCustomHeight(INT32 height) {
  m_nCustomHeight = height;
  Send(ProfileResizeCustomSizeChanged);
}

std::pair<INT32, INT32> CQVProfOptionsResizeInfo::GetSizeValue(ENUM_SIZE size) const {
  auto it = m_sizeTable.find(size);
  return it == m_sizeTable.end() ? std::pair<INT32, INT32>{0, 0} : it->second;
}

void CQVProfOptionsResizeInfo::AddListSize(INT32 width, INT32 height) {
  // Both limits are allowed values: 16x2048 passes, 15x240 does not. The checks come before the
  // change, so a refused size leaves the list as it was and sends nothing.
  if (width < 16 || width > 2048 || height < 16 || height > 2048) throw CZRException("Size range from 16 to 2048");
  if (FindListSize(width, height) >= 0) throw CZRException("Size already exist");
  m_sizeList.emplace_back(width, height);
  Send(ProfileResizeSizeListChanged);
}

int CQVProfOptionsResizeInfo::FindListSize(INT32 width, INT32 height) const {
  // The order of the sides counts: 240x320 is not found when the list holds 320x240.
  for (size_t i = 0; i < m_sizeList.size(); ++i)
    if (m_sizeList[i].first == width && m_sizeList[i].second == height) return static_cast<int>(i);
  return -1;
}

void CQVProfOptionsResizeInfo::GetListSize(int index, INT32& width, INT32& height) const {
  // The check precedes both assignments, so width and height keep their values when it throws.
  if (index < 0 || index >= GetListSizeCount()) throw CZRException("Error: Index out of scope");
  width = m_sizeList[index].first;
  height = m_sizeList[index].second;
}

void CQVProfOptionsResizeInfo::FillMethods(IZREnumeration<ResizeMethod>& enumeration) {
  enumeration.RemoveAll();
  for (ResizeMethod m : kMethodOrder) enumeration.Add(m, ResizeMethodLabels.GetString(m));
}

void CQVProfOptionsResizeInfo::FillSizes(IZREnumeration<ENUM_SIZE>& enumeration) {
  enumeration.RemoveAll();
  // One index serves as enumeration value and label key, which holds because both come from
  // positions in kStandardSizes.
  for (int i = 0; i < kStandardSizeCount; ++i) enumeration.Add(static_cast<ENUM_SIZE>(i), FrameSizeLabels.GetString(i));
}
