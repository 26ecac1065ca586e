// The system message table of this platform: the texts FormatMessage answers for
// FORMAT_MESSAGE_FROM_SYSTEM. Every text ends in "\r\n", as system messages do.
#include <windows.h>

#include <unordered_map>

namespace win32::detail {

namespace {

// Looks up the fixed English text of a system error id, for plain Win32 codes and for HRESULTs
// alike. The pairs sit in two constant arrays, which the first lookup merges into one hash map;
// later lookups share that map and nothing changes it afterwards. An id passes through a single
// reduction step before the search, so a Win32 error wrapped in an HRESULT finds the same entry as
// the bare code. The caller gets a pointer to the stored literal, or null for an id that neither
// array lists.
struct SystemMessage {
  // The key exactly as the lookup searches for it. Win32 errors must be listed by their bare code:
  // an entry written as 0x80070005 could not be reached, because SystemMessageText turns that id
  // into 5 before it searches. HRESULTs of other facilities are listed with all 32 bits, and their
  // set top bit keeps them apart from the small Win32 codes.
  DWORD id;
  // Points to a string literal, so it stays valid for the whole run and nobody frees it. The text
  // is stored raw: the entry for 317 contains the insert marks %1 and %2, and they are handed out
  // unexpanded. It must not be null in an entry, since a null result of the lookup means that the
  // id is unknown.
  const char* text;
};

// Win32 error codes. HRESULTs of FACILITY_WIN32 are answered from here by their code.
const SystemMessage kWin32Messages[] = {
    {0, "The operation succeeded.\r\n"},
    {1, "The function is not valid for this object.\r\n"},
    {2, "The file could not be found.\r\n"},
    {3, "The path could not be found.\r\n"},
    {4, "Too many files are open at once.\r\n"},
    {5, "Access to the object was denied.\r\n"},
    {6, "The handle is not valid.\r\n"},
    {8, "There is not enough memory to carry out this command.\r\n"},
    {11, "The program does not have a valid format.\r\n"},
    {12, "The access code is not valid.\r\n"},
    {13, "The data is not valid.\r\n"},
    {14, "There is not enough memory to finish this operation.\r\n"},
    {15, "The drive could not be found.\r\n"},
    {17, "The file cannot be moved to a different disk drive.\r\n"},
    {18, "There are no more files.\r\n"},
    {19, "The medium is write-protected.\r\n"},
    {21, "The device is not ready.\r\n"},
    {23, "A data error occurred (cyclic redundancy check).\r\n"},
    {24, "The command has an incorrect length.\r\n"},
    {25, "The drive cannot find the requested area of the disk.\r\n"},
    {29, "The device could not be written to.\r\n"},
    {30, "The device could not be read from.\r\n"},
    {31, "A device attached to the system is not working.\r\n"},
    {32, "The file cannot be accessed because another process is using it.\r\n"},
    {33, "Part of the file cannot be accessed because another process has locked it.\r\n"},
    {38, "The end of the file has been reached.\r\n"},
    {39, "The disk is full.\r\n"},
    {50, "The request is not supported.\r\n"},
    {53, "The network path could not be found.\r\n"},
    {55, "The network resource or device is no longer available.\r\n"},
    {80, "The file already exists.\r\n"},
    {82, "The file or directory could not be created.\r\n"},
    {87, "A parameter is not valid.\r\n"},
    {109, "The pipe has been closed.\r\n"},
    {110, "The file or device could not be opened.\r\n"},
    {111, "The file name is too long.\r\n"},
    {112, "There is not enough space left on the disk.\r\n"},
    {120, "This function is not supported on this system.\r\n"},
    {121, "The semaphore time-out period has expired.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {123, "The syntax of the file name, directory name or volume label is not valid.\r\n"},
    {126, "The module could not be found.\r\n"},
    {127, "The procedure could not be found.\r\n"},
    {131, "The file pointer cannot be moved before the beginning of the file.\r\n"},
    {145, "The directory is not empty.\r\n"},
    {161, "The path is not valid.\r\n"},
    {170, "The requested resource is in use.\r\n"},
    {183, "The file cannot be created because it already exists.\r\n"},
    {193, "The file is not a valid application.\r\n"},
    {203, "The environment option could not be found.\r\n"},
    {206, "The file name or extension is too long.\r\n"},
    {223, "The file is too large to be processed.\r\n"},
    {231, "Every instance of the pipe is busy.\r\n"},
    {232, "The pipe is being closed.\r\n"},
    {234, "More data is available.\r\n"},
    {258, "The wait timed out.\r\n"},
    {259, "No more data is available.\r\n"},
    {267, "The directory name is not valid.\r\n"},
    {299, "Only part of a memory read or write request was carried out.\r\n"},
    {317, "No text exists for message number 0x%1 in the message file for %2.\r\n"},
    {487, "The address is not valid.\r\n"},
    {534, "The result of an arithmetic operation does not fit into 32 bits.\r\n"},
    {995, "The I/O operation was aborted because a thread ended or the application asked for it.\r\n"},
    {997, "An overlapped I/O operation is in progress.\r\n"},
    {998, "The memory location cannot be accessed.\r\n"},
    {1004, "The flags are not valid.\r\n"},
    {1005, "The volume does not hold a file system that the system recognizes.\r\n"},
    {1009, "The configuration registry database is corrupt.\r\n"},
    {1010, "The configuration registry key is not valid.\r\n"},
    {1011, "The configuration registry key could not be opened.\r\n"},
    {1012, "The configuration registry key could not be read.\r\n"},
    {1013, "The configuration registry key could not be written.\r\n"},
    {1015, "The registry is corrupt.\r\n"},
    {1016, "An I/O operation on the registry failed.\r\n"},
    {1018, "The registry key has been marked for deletion and cannot be changed.\r\n"},
    {1113, "The Unicode character has no mapping in the target code page.\r\n"},
    {1114, "The initialization routine of a dynamic link library failed.\r\n"},
    {1117, "The request could not be carried out because of an I/O device error.\r\n"},
    {1155,
     "No program is installed on this computer to open documents, folders and web pages. Install the "
     "package xdg-utils (the desktop's opener, xdg-open) and try again.\r\n"},
    {1168, "The element could not be found.\r\n"},
    {1223, "The user canceled the operation.\r\n"},
    {1235, "The request was aborted.\r\n"},
    {1300, "The caller has not been assigned every privilege or group referenced.\r\n"},
    {1314, "The client does not hold a privilege that is required.\r\n"},
    {1392, "The file or directory is corrupt and cannot be read.\r\n"},
    {1393, "The disk structure is corrupt and cannot be read.\r\n"},
    {1400, "The window handle is not valid.\r\n"},
    {1401, "The menu handle is not valid.\r\n"},
    {1407, "The window class could not be found.\r\n"},
    {1408, "The window belongs to another thread.\r\n"},
    {1410, "The class already exists.\r\n"},
    {1411, "The class does not exist.\r\n"},
    {1412, "The class still has windows open.\r\n"},
    {1413, "The index is not valid.\r\n"},
    {1460, "The operation ended because its time-out period expired.\r\n"},
    {1630, "The data type is not supported.\r\n"},
    {1812, "The image file has no resource section.\r\n"},
    {1813, "The resource type could not be found in the image file.\r\n"},
    {1814, "The resource name could not be found in the image file.\r\n"},
    {1815, "The image file has no resource in the requested language.\r\n"},
    {1921, "The system cannot resolve the name of the file: it is a symbolic link that is not followed "
           "there, or one of too many.\r\n"},
};

// HRESULTs of the other facilities.
const SystemMessage kHResultMessages[] = {
    // generic
    {0x8000FFFF, "An unexpected failure occurred.\r\n"},
    {0x80004001, "The operation is not implemented.\r\n"},
    {0x80004002, "The interface is not supported.\r\n"},
    {0x80004003, "The pointer is not valid.\r\n"},
    {0x80004004, "The operation was aborted.\r\n"},
    {0x80004005, "Unspecified failure.\r\n"},
    {0x8000000A, "The data needed to complete the operation is not available yet.\r\n"},
    {0x8000000B, "The operation reached outside the valid range of the data.\r\n"},
    // class objects and the registry of classes
    {0x80040110, "The class cannot be created as part of an aggregate.\r\n"},
    {0x80040111, "The class factory cannot supply the requested class.\r\n"},
    {0x80040150, "The registry entries of the object could not be read.\r\n"},
    {0x80040151, "The registry entries of the object could not be written.\r\n"},
    {0x80040152, "A registry key of the object is missing.\r\n"},
    {0x80040153, "A registry value of the object is not valid.\r\n"},
    {0x80040154, "The class is not registered.\r\n"},
    {0x80040155, "The interface is not registered.\r\n"},
    {0x800401F0, "The COM library has not been initialized.\r\n"},
    {0x800401F1, "The COM library is already initialized.\r\n"},
    {0x800401F3, "The class string is not valid.\r\n"},
    {0x800401F8, "The library of the class could not be found.\r\n"},
    {0x800401F9, "The library of the class contains an error.\r\n"},
    {0x80080005, "The server could not be started.\r\n"},
    // automation
    {0x80020001, "The interface is not known.\r\n"},
    {0x80020003, "The member could not be found.\r\n"},
    {0x80020004, "The parameter could not be found.\r\n"},
    {0x80020005, "The types do not match.\r\n"},
    {0x80020006, "The name is not known.\r\n"},
    {0x80020007, "Named arguments are not supported.\r\n"},
    {0x80020008, "The variable type is not valid.\r\n"},
    {0x80020009, "An exception occurred.\r\n"},
    {0x8002000A, "The value is out of the present range.\r\n"},
    {0x8002000B, "The index is not valid.\r\n"},
    {0x8002000C, "The language is not known.\r\n"},
    {0x8002000D, "The memory is locked.\r\n"},
    {0x8002000E, "The number of parameters is not valid.\r\n"},
    {0x8002000F, "A parameter that is not optional is missing.\r\n"},
    {0x80020010, "The callee is not valid.\r\n"},
    {0x80020011, "The object does not support a collection.\r\n"},
    {0x80020012, "A division by zero occurred.\r\n"},
    {0x8002801D, "The library is not registered.\r\n"},
    {0x8002802B, "The element could not be found.\r\n"},
    {0x80029C4A, "The type library or its library file could not be loaded.\r\n"},
    // structured storage
    {0x80030001, "The function could not be carried out on the storage.\r\n"},
    {0x80030002, "The storage file could not be found.\r\n"},
    {0x80030003, "The storage path could not be found.\r\n"},
    {0x80030004, "Too many storage files are open.\r\n"},
    {0x80030005, "Access to the storage was denied.\r\n"},
    {0x80030006, "The storage handle is not valid.\r\n"},
    {0x80030008, "There is not enough memory for the storage operation.\r\n"},
    {0x80030009, "A pointer passed to the storage is not valid.\r\n"},
    {0x80030012, "The storage holds no more entries.\r\n"},
    {0x80030013, "The disk is write-protected.\r\n"},
    {0x80030019, "A seek in the storage file failed.\r\n"},
    {0x8003001D, "Writing the storage file failed.\r\n"},
    {0x8003001E, "Reading the storage file failed.\r\n"},
    {0x80030020, "The storage file is in use by another process.\r\n"},
    {0x80030021, "Part of the storage file is locked by another process.\r\n"},
    {0x80030050, "The storage file already exists.\r\n"},
    {0x80030057, "A parameter of the storage operation is not valid.\r\n"},
    {0x80030070, "There is not enough space on the disk for the storage.\r\n"},
    {0x800300FA, "The storage operation ended abnormally.\r\n"},
    {0x800300FB, "The storage file is not a compound file or its header is damaged.\r\n"},
    {0x800300FC, "The storage name is not valid.\r\n"},
    {0x800300FD, "An unknown storage error occurred.\r\n"},
    {0x800300FE, "The storage function is not implemented.\r\n"},
    {0x800300FF, "A storage flag is not valid.\r\n"},
    {0x80030100, "The storage object is busy.\r\n"},
    {0x80030101, "The storage has changed since it was last committed.\r\n"},
    {0x80030102, "The storage object has been reverted and can no longer be used.\r\n"},
    {0x80030103, "The storage could not be saved.\r\n"},
    {0x80030104, "The storage file was written in an older format.\r\n"},
    {0x80030105, "The storage file was written by a newer version of the library.\r\n"},
    {0x80030106, "The storage needs sharing to be set.\r\n"},
    {0x80030107, "The storage is not kept in a file.\r\n"},
    {0x80030108, "The storage still has marshalled references.\r\n"},
    {0x80030109, "The storage file is corrupt.\r\n"},
    {0x80030201, "The storage data is incomplete.\r\n"},
    {0x80030202, "The storage operation was terminated.\r\n"},
};

// Merges both arrays into one map, so that a lookup needs one search and does not have to know
// which array an id belongs to. Only the pointers are copied, not the characters, so the map stays
// small and its values point to the same literals as the arrays. The order of the entries inside
// the arrays has no effect on the lookup.
std::unordered_map<DWORD, const char*> BuildTable() {
  // Keyed by DWORD, which is unsigned, so HRESULTs such as 0x80004005 are held and compared as
  // large positive numbers. A signed HRESULT converted to DWORD keeps its bits and therefore
  // matches the same key.
  std::unordered_map<DWORD, const char*> table;
  // emplace leaves an existing key alone, so if an id were listed twice, the first entry would win
  // and the second would be dropped without any error. To change a text, edit its entry; adding
  // another one with the same id further down has no effect.
  for (const SystemMessage& m : kWin32Messages) table.emplace(m.id, m.text);
  // The same map takes the second array without clashes, because the Win32 ids above end at 1921
  // while each id here has its top bit set. A new entry has to keep to that split: should an id
  // ever appear in both arrays, the Win32 text would be kept, since that array is inserted first.
  for (const SystemMessage& m : kHResultMessages) table.emplace(m.id, m.text);
  // Returned by value, which moves or elides the local map instead of copying its entries. The
  // caller becomes the sole owner, and the function keeps nothing between calls.
  return table;
}

}  // namespace

// Returns the text for an id, or null when there is none. For example, 0x80070057 has facility 7,
// which is FACILITY_WIN32, and its top bit is set, so it is reduced to 0x57, that is 87, and
// yields "A parameter is not valid." The similar 0x80030057 has facility 3, stays whole and yields
// the storage text instead. An id of 0x00070057 lacks the top bit, so it is not reduced either,
// and as no entry has that key the result is null.
const char* SystemMessageText(DWORD id) {
  // Built on the first call, not at program start, so code that runs during the initialization of
  // other globals can already ask for a text. C++ runs this initializer once even when several
  // threads arrive together; the others wait until the map is complete. If building it throws, for
  // instance for lack of memory, the variable counts as uninitialized and the next call tries
  // again. Because the map is const from then on, lookups need no lock.
  static const std::unordered_map<DWORD, const char*> table = BuildTable();
  // HRESULTs of FACILITY_WIN32 carry a Win32 code.
  if (HRESULT_FACILITY(id) == FACILITY_WIN32 && (id & 0x80000000u)) id = HRESULT_CODE(id);
  // This must come after the reduction above, since the map holds no key for a wrapped Win32
  // error. With 0x800700B7 the search is for 0xB7, that is 183, and finds the text about a file
  // that already exists. Using find instead of operator[] matters too: operator[] would insert a
  // null entry for an unknown id, and it does not compile on a const map.
  auto it = table.find(id);
  // Null is the only sign of an unknown id; neither a substitute text nor an error code is set
  // here, so the caller has to test the result before it reads it. Id 7, for example, is missing
  // from the array and gives null, while id 0 is a regular entry and gives the success text.
  return it == table.end() ? nullptr : it->second;
}

}  // namespace win32::detail
