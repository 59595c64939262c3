#pragma once

// Symbols of libzlmlib.so; everything not marked stays hidden.
#if defined(ZLMLIB_BUILDING)
#define ZLMLIB_API __attribute__((visibility("default")))
#else
#define ZLMLIB_API
#endif
