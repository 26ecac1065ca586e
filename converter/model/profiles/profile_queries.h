// Selections from a list of profile infos (in the database's sorted order): by category, by a
// short text query, and the list of categories. The profile pane builds its menus with them.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include <vector>

#include "model/profiles/profile.h"

// Every info whose Category equals the category without regard to case, in input order.
void SelectProfilesByCategory(const std::vector<SmartPtr<CQVProfProfileInfo>>& infos,
                              std::vector<SmartPtr<CQVProfProfileInfo>>& selected, LPCSTR category);
// Each category once (without regard to case), spelled and ordered as it first appears.
void ListCategories(const std::vector<SmartPtr<CQVProfProfileInfo>>& infos, CStringArray& categories);
// Indexes of the infos that match the query: "main" or "main\nrequired" or "main\n!excluded";
// texts occur as case-sensitive substrings of the DisplayName or the Description.
void SearchProfiles(const std::vector<SmartPtr<CQVProfProfileInfo>>& infos, std::vector<int>& indexes,
                    LPCSTR query);
