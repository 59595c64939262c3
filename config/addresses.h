#pragma once

// Own addresses (AKAs) and aliases: the pure parts of their handling. The
// run object keeps the lists (TosserBase).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/address.h"

// The first own AKA in the destination's zone and net; without one, the
// first in its zone; without that, none (result 0:0/0.0, false).
bool SelectAkaFrom(const std::vector<FtnAddress>& akas, const FtnAddress& dest,
                   FtnAddress* result);

// One line of the old AKA file "ZLMAKA.CFG": cut at ";", trimmed, lines of
// 4 characters or fewer skipped (nullopt, *bad false); the first comma word
// parsed against 0:0/0; a zone of 0 is a bad line (*bad true).
std::optional<FtnAddress> ParseOldAkaLine(std::string_view line, bool* bad);

// One line of "zlmalias.cfg": cut at ";", upper-cased, name and target are
// the first two comma words, trimmed. False when the name has 2 characters
// or fewer.
bool ParseAliasLine(std::string_view line, std::string* name,
                    std::string* target);
