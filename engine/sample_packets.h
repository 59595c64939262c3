#pragma once

// Inbound packets made up for examples, benchmarks and tests: echomail and
// netmail as another system would send them.

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/zllib.h"

struct SampleMessage {
  bool netmail = false;
  std::string area;  // echomail tag
  FtnAddress orig{};
  FtnAddress dest{};  // netmail
  std::string from = "Fritz Sender";
  std::string to = "All";
  std::string subject = "Hallo";
  std::string msgid;  // "" for none
  std::vector<std::string> body;
  std::vector<std::string> seen_by;  // without "SEEN-BY: "
  std::vector<std::string> path;     // without "\x01PATH: "
  DateTimeRec written{};             // year 0: now
  uint32_t attributes = 0;           // MsgFlags
};

// The MSGID value "<address> <8 hex digits>" of message n of a system.
std::string SampleMsgId(const FtnAddress& orig, uint32_t n);

// Writes a type 2+ packet with the messages into dir under a free
// "<8 hex digits>.pkt" name. Returns the full name, "" on failure.
std::string WriteSamplePacket(const std::string& dir, const FtnAddress& orig,
                              const FtnAddress& dest, const std::string& password,
                              const std::vector<SampleMessage>& messages);
