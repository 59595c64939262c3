#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dupedb/export.h"

// ZLMLIB: the duplicate database. The library keeps the whole database as
// its own state between CRCINIT and CRCDONE; callers pass strings and
// numbers only. Not thread-safe: one caller per process, as the suite runs.
//
// Status codes left by the last operation (GETCRCSTATUS):
//    0  ok
//   -1  "Fileformat Error " + file name: no valid header, damaged records,
//       or a file that exists but cannot be read (it is then never replaced)
//   -2  "File uncomplete " + file name: trailer missing or wrong, the file
//       cut short, or the new file could not be written (old one kept)
//   -3  "internal error, CRC-Check, Area not found": out of memory
// A damaged file (-1 or -2 on reading) is renamed to the next free
// "zlmdupe.bad", "zlmdupe.b01" ... "zlmdupe.b99" before the new one is
// written; the write then leaves its status with ", damaged file kept as "
// and that name added to the text. With no free name nothing is written.

// Remembers the file name (a native path) and loads the file when the
// database is empty.
ZLMLIB_API void CRCINIT(std::string_view file_name);
// Saves the database when it changed, then frees it.
ZLMLIB_API void CRCDONE();
// True when the key (head followed by tail) was seen in the area before; a
// new key is stored. An empty tag or key is never a duplicate.
ZLMLIB_API bool DLLCRCDUPECHECK(std::string_view area_tag, std::string_view key_tail,
                                std::string_view key_head);
// Prunes, then rewrites the file when anything changed.
ZLMLIB_API void CRCWRITEDATA();
// Loads the file in place of what the database holds (a missing file leaves
// the database as it is).
ZLMLIB_API void CRCREADDATA();
ZLMLIB_API void CRCDELAREA(std::string_view area_tag);
// 0, 1: bytes in use; 2: keys stored; 3: areas; other kinds 0.
ZLMLIB_API int32_t CRCMEMCALC(uint8_t kind);
// Drops blocks past the age and size limits; true when anything was dropped.
ZLMLIB_API bool CRCCRUNCH();
ZLMLIB_API void SETCRCAGELIMIT(int32_t days);
ZLMLIB_API void SETCRCMAXAREAMSGS(int32_t count);
ZLMLIB_API int16_t GETCRCSTATUS();
ZLMLIB_API std::string GETCRCSTATUSTEXT();

extern "C" ZLMLIB_API int ZLMGETDLLVERSION();
