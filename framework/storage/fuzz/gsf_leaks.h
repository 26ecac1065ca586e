// For the libFuzzer targets that open compound files through libgsf, in one source file of each.
// libgsf's OLE reader (gsf_infile_msole_new) leaks the directory entries it drops from some
// damaged directories; nothing of ours holds them. The library has no frame pointers: only the
// slow unwinder sees its frames, which the suppression names, so the targets run with it.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:gsf_infile_msole_new\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
