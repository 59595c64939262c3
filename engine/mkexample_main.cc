// zlmmkexample: lays out a fresh copy of the example setup with inbound
// packets from two links, ready for "zlm toss".
//
//   zlmmkexample <examples directory> <new directory>
//
// The copy gets two links and a few areas (when the example's link and
// area files hold none), and in its inbound one packet from each link:
// echomail in several areas, a duplicate, a message for an area nobody
// configured, and a netmail to the sysop.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sample_packets.h"

namespace {

namespace fs = std::filesystem;

// Builds a small working setup from an example directory, with mail that leads the tosser through
// its main cases. After checking both directories, main copies the tree, fills the link and area
// files if they hold no section, and then writes one packet per link. The addresses, names and
// passwords in the generated settings and in the packets belong together, so a change to one needs
// the same change in the other. The copy has to come before the filling, because the decision
// whether to fill depends on the copied files.
constexpr FtnAddress kUs{2, 240, 5810, 0};
constexpr FtnAddress kUplink{2, 240, 5800, 0};
constexpr FtnAddress kNeighbour{2, 240, 5811, 0};

// A file that can't be opened gives an empty string, so HasSection treats a missing file like an
// empty one.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool HasSection(const fs::path& p) {
  std::istringstream in(ReadAll(p));
  for (std::string line; std::getline(in, line);) {
    // Only a bracket in the first column counts. A file of comments such as "; [2:240/5800]"
    // therefore holds no section.
    if (!line.empty() && line[0] == '[') return true;
  }
  return false;
}

// Opening the stream truncates the file, so one that holds nothing but comments is replaced as a
// whole, not appended to.
void WriteIfEmpty(const fs::path& p, const std::string& text) {
  if (HasSection(p)) return;
  std::ofstream(p, std::ios::binary) << text;
}

// The uplink's pktpwd must equal the password WritePackets gives its packet. The neighbour has
// none, and its packet is written with an empty one.
constexpr char kLinks[] =
    "; Links of the example: the uplink and a neighbour.\r\n\r\n"
    "[2:240/5800]\r\nsysop=Uwe Uplink\r\npktpwd=UPLINK\r\nCheckPktPWD=1\r\nSendErrMsg=1\r\npacker=Z\r\n"
    "level=100\r\ngroup=A\r\nCapability=2+\r\n\r\n"
    "[2:240/5811]\r\nsysop=Nora Nachbar\r\npacker=Z\r\nlevel=100\r\ngroup=A\r\nCapability=2+\r\n\r\n";

std::string AreaSection(const std::string& tag, char typ, const std::string& base,
                        const std::vector<std::string>& links) {
  // Linkcount is taken from the same list as the Link lines below, so the two can't disagree. Both
  // echo areas get Linkcount=2 and two Link lines.
  std::string s = "[" + tag + "]\r\nBasetyp=J\r\nTyp=" + std::string(1, typ) +
                  "\r\nGroup=A\r\nMainaka=2:240/5810\r\nFlags=96\r\nPath=./bases/" + base +
                  "\r\nLinkcount=" + std::to_string(links.size()) + "\r\n";
  for (const std::string& l : links) s += "Link=" + l + "\r\n";
  return s + "\r\n";
}

// UNKNOWN.AREA is left out on purpose, since the neighbour's packet needs an area that is not
// configured.
std::string Areas() {
  const std::vector<std::string> both = {"2:240/5800", "2:240/5811"};
  return "; Areas of the example.\r\n\r\n" + AreaSection("FIDO.GERMAN", 'E', "german", both) +
         AreaSection("FIDO.TEST", 'E', "test", both) +
         AreaSection("SYSOP.MAIL", 'L', "sysop", {}) + AreaSection("BADMAIL", 'B', "bad", {}) +
         AreaSection("DUPES", 'D', "dupes", {});
}

// The number n goes into the MSGID, so it has to differ between messages of one sender. Sender
// names follow the node: 5800 is the uplink, and any other node gets the neighbour's name.
SampleMessage Echo(const std::string& area, const FtnAddress& from, uint32_t n,
                   const std::string& subject, const std::string& text) {
  SampleMessage m;
  m.area = area;
  m.orig = from;
  m.from = from.node == 5800 ? "Uwe Uplink" : "Nora Nachbar";
  m.subject = subject;
  m.msgid = SampleMsgId(from, n);
  m.body = {"Hallo zusammen,", "", text, "", "Gruss"};
  m.seen_by = {"240/" + std::to_string(from.node)};
  m.path = {"240/" + std::to_string(from.node)};
  return m;
}

// The directory must end in a slash, as main passes it. A packet that was not written shows as an
// empty result, and if the uplink's fails, the neighbour's is not attempted.
bool WritePackets(const std::string& inbound) {
  SampleMessage net;
  net.netmail = true;
  net.orig = kUplink;
  net.dest = kUs;
  net.from = "Uwe Uplink";
  net.to = "Sysop";
  net.subject = "Willkommen";
  net.msgid = SampleMsgId(kUplink, 1);
  net.body = {"Hallo Sysop,", "", "die Verbindung steht. Viel Spass mit den Echos!"};
  const SampleMessage first = Echo("FIDO.GERMAN", kUplink, 2, "Neues Echo-Jahr",
                                   "das erste Echo des Beispiels.");
  const std::vector<SampleMessage> from_uplink = {
      net, first,
      Echo("FIDO.GERMAN", kUplink, 3, "Re: Neues Echo-Jahr", "eine Antwort im selben Echo."),
      Echo("FIDO.TEST", kUplink, 4, "Test", "ein Test im Test-Echo.")};
  // The neighbour passes the first echomail on as well: a duplicate.
  SampleMessage dupe = first;
  // Only the path grows. Sender, subject and MSGID stay those of the first message, which are the
  // parts CrcDupeCheck compares.
  dupe.path.push_back("240/5811");
  const std::vector<SampleMessage> from_neighbour = {
      Echo("FIDO.TEST", kNeighbour, 10, "Noch ein Test", "vom Nachbarn."), dupe,
      Echo("UNKNOWN.AREA", kNeighbour, 11, "Wohin damit?", "ein Echo, das keiner fuehrt.")};
  return !WriteSamplePacket(inbound, kUplink, kUs, "UPLINK", from_uplink).empty() &&
         !WriteSamplePacket(inbound, kNeighbour, kUs, "", from_neighbour).empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zlmmkexample <examples directory> <new directory>\n");
    return 1;
  }
  const fs::path source = argv[1];
  const fs::path target = argv[2];
  std::error_code ec;
  if (!fs::is_regular_file(source / "zelmor.ini")) {
    std::fprintf(stderr, "%s holds no zelmor.ini\n", source.c_str());
    return 1;
  }
  // A new or an empty directory is accepted. A run that fails after the copy leaves its files
  // behind, so the next one needs another name or an emptied directory.
  if (fs::exists(target) && !fs::is_empty(target, ec)) {
    std::fprintf(stderr, "%s exists and is not empty\n", target.c_str());
    return 1;
  }
  fs::copy(source, target, fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "copy to %s failed: %s\n", target.c_str(), ec.message().c_str());
    return 1;
  }
  // The language source belongs beside the program, not in the setup.
  fs::remove(target / "zlmlng.cfg", ec);
  WriteIfEmpty(target / "zlmlink.ini", kLinks);
  WriteIfEmpty(target / "zlmarea.ini", Areas());
  if (!WritePackets((target / "in").string() + "/")) {
    std::fprintf(stderr, "packets not written into %s\n", (target / "in").c_str());
    return 1;
  }
  std::printf("example laid out in %s\n", target.c_str());
  return 0;
}
