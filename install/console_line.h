#pragma once

// Lines the importers show the operator besides the log: progress counts,
// the AKAs taken over, some of the foreign programs' own messages. Without
// the full screen they go to standard output; the full-screen installer
// sends them into its info window, where nothing is drawn across a dialog.

#include <string_view>

using ConsoleLineProc = void (*)(std::string_view text);

void WriteConsoleLineToStdout(std::string_view text);

inline ConsoleLineProc ConsoleLineHook = &WriteConsoleLineToStdout;

// One whole line, without its line end.
inline void ConsoleLine(std::string_view text) { ConsoleLineHook(text); }
