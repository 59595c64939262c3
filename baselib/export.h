#pragma once

// Symbols of libzllib.so; everything not marked stays hidden.
#if defined(ZLLIB_BUILDING)
#define ZLLIB_API __attribute__((visibility("default")))
#else
#define ZLLIB_API
#endif
