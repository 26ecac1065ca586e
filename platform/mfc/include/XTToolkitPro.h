// The list-and-tips toolkit: every class the program uses.
#pragma once

#include <XTButton.h>
#include <XTGlobal.h>
#include <XTHyperLink.h>
#include <XTListCtrl.h>
#include <XTMemDC.h>
#include <XTRegistryManager.h>
#include <XTTipWindow.h>
