#pragma once

// Netmail routing and PACK.
//
// RouteNetmail finds the link through which netmail for a destination
// travels: the destination itself when it is a link, its boss node, a rule
// of the route file "zlmroute.cfg", or the host of its net. PackNetmail
// walks the netmail folder and adds every unsent netmail that is routed to
// a link into that link's outbound packet, or (flow-file mailers) writes it
// into a netmail packet of the outbound (ConvertNetmail).

#include <cstdint>
#include <string_view>
#include <vector>

#include "baselib/zllib.h"

class Link;
class MailProcessor;
class MEMMSG;

inline constexpr std::string_view kRouteFileName = "zlmroute.cfg";

struct RouteRule {
  FtnAddress route_to{};
  FtnAddress lowest{};
  FtnAddress highest{};

  // Each of the four words lies between lowest and highest.
  bool Matches(const FtnAddress& dest) const;
  // Lowest and highest agree in zone, net and node.
  bool Exact() const;
};

// The rules of a route file's text, in file order.
std::vector<RouteRule> ParseRouteRules(std::string_view text);

// The link for netmail to dest, or null. Reads the route file on first use
// in a run (see FreeRouteRules).
Link* RouteNetmail(MailProcessor& run, const FtnAddress& dest);
// Forgets the rules read for the run object (at its end).
void FreeRouteRules(MailProcessor& run);

// Writes the netmail into the flow-file style netmail packet of its
// destination (or of the link) and flags it sent; true when done.
bool ConvertNetmail(MailProcessor& run, Link* link, MEMMSG* msg);

// An extension of three characters: a weekday ("SU".."SA", any case) and a
// digit or letter.
bool IsArcmailName(std::string_view name);

// The PACK command.
void PackNetmail(MailProcessor& run);
