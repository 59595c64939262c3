#pragma once

// Screen output of the console programs. Texts are code page 437 bytes in
// memory and in every file; what goes to standard output (a terminal or a
// pipe) is converted to the locale's character set, and control bytes are
// dropped first so that text from a packet cannot send escape sequences to
// the terminal.

#include <string>
#include <string_view>

// The text without bytes below 32 (and without DEL).
std::string StripControlBytes(std::string_view text);
// Code page 437 to the character set of the locale's LC_CTYPE (the programs
// call setlocale first). The bytes come back unchanged when the locale
// cannot show every character of the text (the C locale and umlauts, say):
// nothing is dropped or replaced.
std::string Cp437ToLocale(std::string_view text);

// Writes one line to standard output: cleaned and converted.
void WriteConsoleLine(std::string_view text);
// Writes a piece without line end, cleaned and converted, in a colour (an
// attribute byte, DOS colours) when standard output is a terminal.
void WriteConsoleText(std::string_view text, int attribute = -1);
void ConsoleNewLine();
void ClearConsole();
