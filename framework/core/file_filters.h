// Filter lists of the file dialogs: zero-terminated pairs of display text and pattern, closed
// by an empty string ("AVI Files (*.avi)\0*.avi\0\0").
#pragma once

#include <afx.h>

// The number of (display text, pattern) pairs.
int CountMultiSzPairs(LPCSTR list);
// Pair n (from 0); false, outputs untouched, when n is negative or the list ends before it.
bool GetMultiSzPair(int n, LPCSTR list, CString& displayText, CString& pattern);
// Appends the extensions of a pattern ("*.mpg;*.mpeg" gives mpg, mpeg); true when the list
// holds at least one string afterwards; false at once for an empty pattern.
bool ParseFilterExtensions(LPCSTR pattern, CStringArray& extensions);
