#pragma once

// The inbound passes of TOSS and the pieces of the toss commands that are
// not commands themselves.

#include <cstdint>
#include <string>
#include <vector>

struct GlobalSettings;
class TossEngine;
class Tosser;

// One pass of TOSS: its directories (tossed as one list), the kind of its
// packets and the language texts of its heading.
struct TossPass {
  std::vector<const std::string*> dirs;
  int16_t kind = 0;
  std::vector<int> headings;
};

// Local inbound (kind 1), temporary inbound and inbound (0), unsecure
// inbound (-1), in this order.
std::vector<TossPass> TossPasses(const GlobalSettings& settings);
void RunTossPass(Tosser& run, const TossPass& pass);

// The DUPER events, sysop notes and notices for the links that sent dupes.
void ReportDupeSenders(TossEngine& engine);
