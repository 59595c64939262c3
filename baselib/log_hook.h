#pragma once

// The output hook every module (each program and each shared library) holds
// for itself: hidden visibility keeps the libraries' copies apart from the
// program's. Programs install their own hook at start-up.

#include <cstdint>
#include <cstdio>
#include <string_view>

using LogHookProc = void (*)(int16_t level, std::string_view text, uint16_t detail);

// The initial hook: the text and a line end on standard output.
inline void WriteStdoutLine(int16_t /*level*/, std::string_view text, uint16_t /*detail*/) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

inline LogHookProc LogHook = &WriteStdoutLine;
