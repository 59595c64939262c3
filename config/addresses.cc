/*
 * Chooses an own address for a destination and splits lines of the AKA and alias files, keeping no
 * state between calls.
 */
#include "config/addresses.h"

#include "baselib/zllib.h"

bool SelectAkaFrom(const std::vector<FtnAddress>& akas, const FtnAddress& dest,
                   FtnAddress* result) {
  *result = FtnAddress{};
  bool found = false;
  for (const FtnAddress& a : akas) {
    if (a.zone != dest.zone) continue;
    if (result->zone == 0) {
      *result = a;
      found = true;
    } else if (a.net == dest.net && result->net != dest.net) {
      *result = a;
      found = true;
    }
  }
  return found;
}

std::optional<FtnAddress> ParseOldAkaLine(std::string_view line, bool* bad) {
  *bad = false;
  std::string text = TRIM(line.substr(0, line.find(';')));
  if (text.size() <= 4) return std::nullopt;
  std::string word = EXTRACTWORD(1, text, MakeCharSet(","));
  FtnAddress a{};
  (void)PARSEADDR(TRIM(word), FtnAddress{}, a);
  // The parser's return value is ignored; a zone left at 0 marks the line as bad.
  if (a.zone == 0) {
    *bad = true;
    return std::nullopt;
  }
  return a;
}

bool ParseAliasLine(std::string_view line, std::string* name,
                    std::string* target) {
  std::string text = STUPCASE(line.substr(0, line.find(';')));
  const CharSet comma = MakeCharSet(",");
  *name = TRIM(EXTRACTWORD(1, text, comma));
  *target = TRIM(EXTRACTWORD(2, text, comma));
  return name->size() > 2;
}
