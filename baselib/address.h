#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "baselib/export.h"

// A node or point of the network. Stored byte for byte (8 bytes, little-endian
// words, no padding) in the compiled caches. Zone 0 means "no address".
struct FtnAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;

  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
};
static_assert(sizeof(FtnAddress) == 8);
static_assert(std::is_standard_layout_v<FtnAddress>);

// Absolute address text ("2:240/5.1", "240/5", "5", ".1", with an optional
// "@domain" and trailing words ignored). Stores only the parts the text holds;
// the others keep the value `a` had, so that walking the entries of a SEEN-BY
// or PATH line into one record lets a bare node inherit the previous net.
// Never fails: always true.
ZLLIB_API bool ADDRSTRTOADDR(std::string_view s, FtnAddress& a);

// Address text relative to `def`: a missing zone, net or node is taken from
// `def`, a missing point is 0. False when the zone, net or node text is
// present but not a number; those parts keep their old value in `a`.
ZLLIB_API bool PARSEADDR(std::string_view s, const FtnAddress& def, FtnAddress& a);

// "zone:net/node" plus ".point" when point is not 0; unsigned words.
ZLLIB_API std::string ADDRTOADDRSTR(const FtnAddress& a);

// True when all four words are equal (a node and its point differ).
ZLLIB_API bool SAMEADDR(const FtnAddress& a, const FtnAddress& b);
