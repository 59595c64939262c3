#pragma once

// Screen output of the console programs. Texts are code page 437 bytes;
// only what reaches a terminal is converted to the locale's encoding, and
// control bytes are dropped first so that text from a packet cannot send
// escape sequences to the terminal.

#include <string>
#include <string_view>

// The text without bytes below 32 (and without DEL).
std::string StripControlBytes(std::string_view text);
// Code page 437 to the locale's character set; unchanged when no
// conversion is available.
std::string Cp437ToLocale(std::string_view text);

// Writes one line to standard output: cleaned, converted on a terminal.
void WriteConsoleLine(std::string_view text);
// Writes a piece without line end, in a colour (an attribute byte, DOS
// colours) when standard output is a terminal; plain otherwise.
void WriteConsoleText(std::string_view text, int attribute = -1);
void ConsoleNewLine();
void ClearConsole();
