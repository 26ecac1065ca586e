/*
 * Filters profile infos in single passes over the input, keeping no state between calls. Each
 * function empties its output first and then appends in input order, so results are never added to
 * earlier ones.
 */
#include "model/profiles/profile_queries.h"

void SelectProfilesByCategory(const std::vector<SmartPtr<CQVProfProfileInfo>>& infos,
                              std::vector<SmartPtr<CQVProfProfileInfo>>& selected, LPCSTR category) {
  // The output must not be the input vector itself, since this would empty it before the loop. A
  // null category selects the infos whose category is empty.
  selected.clear();
  for (const auto& info : infos)
    if (info->GetCategory().CompareNoCase(category ? category : "") == 0) selected.push_back(info);
}

void ListCategories(const std::vector<SmartPtr<CQVProfProfileInfo>>& infos, CStringArray& categories) {
  categories.RemoveAll();
  for (const auto& info : infos) {
    CString category = info->GetCategory();
    bool known = false;
    // The scan stops at the first match, so the earliest spelling stays: "Phone", "PHONE" gives
    // "Phone".
    for (INT_PTR i = 0; i < categories.GetSize() && !known; ++i) known = categories[i].CompareNoCase(category) == 0;
    if (!known) categories.Add(category);
  }
}

namespace {

bool Occurs(const CString& text, CQVProfProfileInfo* info) {
  return info->GetDisplayName().Find(text) >= 0 || info->GetDescription().Find(text) >= 0;
}

}  // namespace

void SearchProfiles(const std::vector<SmartPtr<CQVProfProfileInfo>>& infos, std::vector<int>& indexes,
                    LPCSTR query) {
  indexes.clear();
  CString main(query ? query : ""), required, excluded;
  bool hasRequired = false, hasExcluded = false;
  int newline = main.Find('\n');
  if (newline > 0) {
    CString rest = main.Mid(newline + 1);
    main = main.Left(newline);
    int second = rest.Find('\n');
    // Text after a second newline is dropped: "sd\nPAL\nx" searches for "sd" and requires "PAL".
    required = second >= 0 ? rest.Left(second) : rest;
    hasRequired = true;
    if (!required.IsEmpty() && required[0] == '!') {
      excluded = required.Mid(1);
      hasExcluded = true;
      hasRequired = false;
    }
  }
  for (size_t i = 0; i < infos.size(); ++i) {
    CQVProfProfileInfo* info = infos[i];
    if (!Occurs(main, info)) continue;
    if (hasRequired && !Occurs(required, info)) continue;
    if (hasExcluded && info->GetDisplayName().Find(excluded) >= 0 && info->GetDescription().Find(excluded) >= 0)
      continue;
    indexes.push_back(static_cast<int>(i));
  }
}
