#pragma once

// ZLMPOST: posts a text file as one echomail or netmail message.
//
// Echomail is never stored into the area's base: it goes as a type 2+
// packet into the local inbound, where ZLM's next TOSS takes it like any
// locally made mail. Netmail goes straight into the netmail folder. A run
// object is built only for the time of one posting, to read the
// configuration.

#include <string>

#include "baselib/zllib.h"

struct PosterParams {
  std::string Target;  // second parameter, upper case: a tag or NETMAIL[,...]
  std::string FromName;
  std::string ToName;
  std::string Subject;
  FtnAddress OrigAddr{};
  FtnAddress DestAddr{};
  bool FileAttach = false;
  bool IsNetmail = false;
  std::string InputFile;
  // Second comma word of the second parameter as typed: group letters, or
  // "@" and the name of an address list file.
  std::string Recipients;
};

// An address counts as given when its zone plus its net is not 0.
bool AddressGiven(const FtnAddress& address);

// The program: usage, parameters, then one or more postings. Always 0.
int PosterMain();
void PrintPosterUsage();
// Fills p from the command line; false (logged): do not post.
bool ParsePosterParameters(PosterParams& p);
void PostEchomail(PosterParams p);
void PostNetmail(PosterParams p);
// One netmail per good address line of the list file named in
// p.Recipients (after its "@").
void PostToAddressList(PosterParams p);
