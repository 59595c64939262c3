/*
 * Turns sample messages held in memory into a finished type 2+ packet on disk. WriteSamplePacket
 * creates the packet, then fills one reused message object per sample, while MessageText lays out
 * the control lines, body and trailer that its kind needs. A failed create or write ends the work
 * with an empty name, and the packet's name is returned only after it has closed without error.
 */
#include "engine/sample_packets.h"

#include <memory>

#include "msgstore/mem_msg.h"
#include "msgstore/pkt_base.h"

namespace {

std::string MessageText(const SampleMessage& m) {
  std::string text;
  if (!m.netmail) text += "AREA:" + m.area + "\r";
  if (m.netmail) {
    FtnAddress d = m.dest, o = m.orig;
    // INTL lines carry no points, so 2:240/5810.9 becomes 2:240/5810; the sample itself is
    // unchanged because d and o are copies.
    d.point = o.point = 0;
    text += "\x01INTL " + ADDRTOADDRSTR(d) + " " + ADDRTOADDRSTR(o) + "\r";
  }
  if (!m.msgid.empty()) text += "\x01MSGID: " + m.msgid + "\r";
  for (const std::string& line : m.body) text += line + "\r";
  if (!m.netmail) {
    text += "--- Beispiel\r * Origin: Beispiel-System (" + ADDRTOADDRSTR(m.orig) + ")\r";
    for (const std::string& s : m.seen_by) text += "SEEN-BY: " + s + "\r";
    for (const std::string& p : m.path) text += "\x01PATH: " + p + "\r";
  }
  return text;
}

}  // namespace

std::string SampleMsgId(const FtnAddress& orig, uint32_t n) {
  return ADDRTOADDRSTR(orig) + " " + STLOCASE(HEXL(n));
}

std::string WriteSamplePacket(const std::string& dir, const FtnAddress& orig,
                              const FtnAddress& dest, const std::string& password,
                              const std::vector<SampleMessage>& messages) {
  PktBase packet;
  std::string name;
  if (packet.CreateNewPkt(name, kPktKindType2Plus, dir, orig, dest, password) != 0) return {};
  MEMMSG msg;
  for (const SampleMessage& m : messages) {
    // Clearing comes first because the object still holds the previous sample.
    msg.Clear(m.netmail ? kKindNetmail : kKindEchomail);
    MsgHeader& h = msg.header();
    h.OrigAddr = m.orig;
    // Echomail is addressed to the packet's receiver; the sample's own dest is used for netmail
    // alone.
    h.DestAddr = m.netmail ? m.dest : dest;
    h.FromName = m.from;
    h.ToName = m.to;
    h.Subject = m.subject;
    h.Attributes = m.attributes;
    if (m.written.year != 0) h.DateWritten = m.written;
    msg.SetText(MessageText(m));
    if (packet.WriteMsg(&msg) != 0) return {};
  }
  return packet.Close() == 0 ? name : std::string();
}
