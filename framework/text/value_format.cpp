/*
 * Turns durations, byte counts and large numbers into short texts. The formatters split a value
 * with integer division, pick the largest unit that reaches one, and pass the parts to FormatUnit,
 * which fetches the format from a shared table by its number. FormatTimeHMS alone carries its own
 * format. The table is built once and only read afterwards.
 */
#include "text/value_format.h"

const CZRStringDepository& GetUnitFormatTable() {
  // The formatters refer to these identifiers by literal number, so renumbering an entry, or
  // changing the count or type of its placeholders, means changing the calls too.
  static const CZRStringDepository s_table{
      {0, "%d"},
      {1, ","},
      {2, "%.2f GB"},
      {3, "%.2f MB"},
      {4, "%.2f KB"},
      {10, " Bytes"},
      {13, " ("},
      {14, ")"},
      {15, "%d:%.2d:%.2d.%d hours"},
      {16, "%.2d:%.2d.%d minutes"},
      {17, "%d.%d secs"},
      {18, "%d.%d sec"},
      {19, "%d:%.2d:%.2d hours"},
      {20, "%.2d:%.2d minutes"},
      {21, "%d secs"},
      {22, "%d sec"},
      {23, "%d:%.2d:%.2d h"},
      {24, "%.2d:%.2d min"},
      {25, "%.2d sec"},
      {26, "%.1f sec"},
  };
  return s_table;
}

namespace {

// Built while the program starts, like every table.
[[maybe_unused]] const CZRStringDepository& g_unitFormatsAtStartup = GetUnitFormatTable();

CString Unit(INT32 id) { return GetUnitFormatTable().GetString(id); }

// The table's formats take int arguments.
int I(LONGLONG v) { return static_cast<int>(v); }

// The arguments must match the placeholders of the entry in number, type and order: int for %d,
// double for %f. The format is only known at run time, so the compiler cannot check this.
template <class... A>
CString FormatUnit(INT32 id, A... args) {
  CString format = Unit(id);
  CString text;
  text.Format(format, args...);
  return text;
}

}  // namespace

CString FormatElapsedMs(LONGLONG ms) {
  LONGLONG s = ms / 1000;
  LONGLONG t = (ms % 1000) / 100;
  // 3723456 ms gives s = 3723 and t = 4, then 1, 2 and 3, so "1:02:03.4 hours".
  if (s / 3600 >= 1) return FormatUnit(15, I(s / 3600), I((s % 3600) / 60), I(s % 60), I(t));
  if (s / 60 >= 1) return FormatUnit(16, I(s / 60), I(s % 60), I(t));
  return FormatUnit(s > 1 ? 17 : 18, I(s), I(t));
}

CString FormatDurationSecs(LONGLONG s) {
  if (s / 3600 >= 1) return FormatUnit(19, I(s / 3600), I((s % 3600) / 60), I(s % 60));
  if (s / 60 >= 1) return FormatUnit(20, I(s / 60), I(s % 60));
  return FormatUnit(s > 1 ? 21 : 22, I(s));
}

CString FormatDurationSecsF(double x) {
  LONGLONG s = static_cast<LONGLONG>(x);
  if (s / 3600 >= 1) return FormatUnit(23, I(s / 3600), I((s % 3600) / 60), I(s % 60));
  if (s / 60 >= 1) return FormatUnit(24, I(s / 60), I(s % 60));
  if (s > 0) return FormatUnit(25, I(s));
  // Reached when no whole second is left; x itself is passed because this format takes a double.
  return FormatUnit(26, x);
}

CString FormatTimeHMS(LONGLONG s) {
  CString text;
  text.Format("%.2d:%.2d:%.2d", I(s / 3600), I((s % 3600) / 60), I(s % 60));
  return text;
}

CString FormatWithThousandSeparators(ULONGLONG n) {
  // The loop below would not run for zero and would return an empty text.
  if (n == 0) return FormatUnit(0, 0);
  CString result;
  CString separator = Unit(1);
  while (n != 0) {
    ULONGLONG q = n / 1000;
    int r = static_cast<int>(n % 1000);
    CString group;
    // Groups come out lowest first. One with more digits above it is padded to three: 1001 gives
    // "001", then "1", joined as "1,001".
    group.Format(q != 0 ? "%.3d" : "%d", r);
    if (!result.IsEmpty()) result = separator + result;
    result = group + result;
    n = q;
  }
  return result;
}

CString FormatByteSize(LONGLONG n) {
  double v = static_cast<double>(n);
  const double gb = v / 1073741824.0, mb = v / 1048576.0, kb = v / 1024.0;
  // Tests the unrounded quotient, so a value just under a border keeps the smaller unit and can
  // print as 1024.00.
  if (gb >= 1) return FormatUnit(2, gb);
  if (mb >= 1) return FormatUnit(3, mb);
  if (kb >= 1) return FormatUnit(4, kb);
  return FormatWithThousandSeparators(static_cast<ULONGLONG>(n)) + Unit(10);
}

CString FormatByteSizeDetailed(ULONGLONG n) {
  return FormatByteSize(static_cast<LONGLONG>(n)) + Unit(13) + FormatWithThousandSeparators(n) + Unit(14) +
         Unit(10);
}
