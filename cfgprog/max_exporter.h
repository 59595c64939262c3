#pragma once

// The Maximus 3.0 message-area block of one area, as written into
// "ZLMMAREA.CTL" (lines ended by CR LF).

#include <string>

class Area;

std::string MaximusAreaBlock(const Area& area);
