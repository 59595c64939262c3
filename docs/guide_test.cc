// The sysop's guide and its sample node. Every file the guide shows is the
// file under docs/sample; the sample node, laid out as the guide says and
// run through its event script, tosses, forwards, answers its links' area
// manager requests and packs its netmail.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/zllib.h"
#include "config/settings.h"
#include "engine/sample_packets.h"
#include "engine/toss_test_support.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"
#include "msgstore/pkt_base.h"
#include "platform/path_map.h"

namespace {

namespace fs = std::filesystem;

const std::string kDocs = std::string(ZELMOR_SOURCE_DIR) + "/docs/";

constexpr FtnAddress kUs{2, 240, 5810, 0};
constexpr FtnAddress kUplink{2, 240, 5800, 0};
constexpr FtnAddress kNora{2, 240, 5811, 0};
constexpr FtnAddress kPaul{2, 240, 5810, 1};

using tosstest::ReadFile;
using tosstest::WriteFile;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size())) {
    text.replace(p, from.size(), to);
  }
  return text;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The blocks of the guide that stand for a file: a line
// "<!-- file: etc/zelmor.ini -->" (or "<!-- run: name -->" for commands the
// test runs) and the fenced block right after it.
struct GuideBlock {
  std::string page;
  std::string text;
};

std::map<std::string, std::vector<GuideBlock>> GuideBlocks(const std::string& kind) {
  std::map<std::string, std::vector<GuideBlock>> blocks;
  const std::string mark = "<!-- " + kind + ": ";
  for (const auto& e : fs::directory_iterator(kDocs + "guide")) {
    if (e.path().extension() != ".md") continue;
    std::istringstream in(ReadFile(e.path()));
    std::string name;
    bool inside = false;
    std::string text;
    for (std::string line; std::getline(in, line);) {
      if (inside) {
        if (line.rfind("```", 0) == 0) {
          blocks[name].push_back({e.path().filename().string(), text});
          inside = false;
          name.clear();
        } else {
          text += line + "\n";
        }
      } else if (line.rfind(mark, 0) == 0) {
        name = line.substr(mark.size(), line.find(" -->") - mark.size());
      } else if (!name.empty() && line.rfind("```", 0) == 0) {
        inside = true;
        text.clear();
      }
    }
  }
  return blocks;
}

std::vector<std::string> SampleFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(kDocs + "sample")) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), kDocs + "sample").string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(GuideTest, EveryShownFileIsTheSampleFileAndEverySampleFileIsShown) {
  const auto shown = GuideBlocks("file");
  for (const auto& [name, blocks] : shown) {
    const fs::path file = kDocs + "sample/" + name;
    ASSERT_TRUE(fs::is_regular_file(file)) << name << " shown in " << blocks[0].page;
    for (const GuideBlock& b : blocks) {
      EXPECT_EQ(b.text, ReadFile(file)) << name << " as shown in " << b.page;
    }
  }
  for (const std::string& name : SampleFiles()) {
    EXPECT_TRUE(shown.count(name)) << "docs/sample/" << name << " is shown nowhere in the guide";
  }
}

// Every key of zelmor.ini that the programs read has its row in the
// reference.
TEST(GuideTest, ReferenceNamesEveryKeyOfTheMainSettings) {
  const std::string reference = Upper(ReadFile(kDocs + "guide/reference.md"));
  std::vector<std::string> keys;
  for (const SettingRow& row : SettingRows()) keys.emplace_back(row.key);
  for (const char* k : {"MAINAKA", "AKA", "MAILER", "MAILERPATH", "MAILBOX", "MAILBOXPATH",
                        "BASETYP", "PATH", "DEFAULTZONE", "SENTAREA", "MSGDIR", "IMPORTLOG",
                        "DEBUG", "NOZIP", "AREAMGRMSGFROM", "TEMPLATE", "NAME", "FILENAME"}) {
    keys.emplace_back(k);
  }
  for (const std::string& key : keys) {
    EXPECT_NE(reference.find("`" + key + "`"), std::string::npos) << key;
  }
}

// The reference's example of a DOS path: drive F on /var/spool (here a
// temporary directory), any case, and a drive without its variable.
TEST(GuideTest, DosPathsMapAsTheReferenceSays) {
  char tmpl[] = "/tmp/zelmor_drive_XXXXXX";
  const std::string spool = mkdtemp(tmpl);
  fs::create_directories(spool + "/ftn/inb");
  ASSERT_EQ(setenv("ZELMOR_DRIVE_F", spool.c_str(), 1), 0);
  unsetenv("ZELMOR_DRIVE_Q");
  EXPECT_EQ(zelmor::platform::MapPath("f:\\ftn\\inb\\").native, spool + "/ftn/inb/");
  EXPECT_EQ(zelmor::platform::MapPath("F:\\FTN\\INB").native, spool + "/ftn/inb");
  EXPECT_NE(zelmor::platform::MapPath("Q:\\FTN").error, 0);
  unsetenv("ZELMOR_DRIVE_F");
  fs::remove_all(spool);
}

// The messages of a packet or a base, as the toss tests read them.
using Message = tosstest::Stored;

std::vector<Message> ReadPacketFile(const std::string& path) { return tosstest::ReadPacket(path); }

std::vector<Message> ReadBase(char type, const std::string& path) {
  return tosstest::ReadBase(path, type);
}

std::vector<std::string> Subjects(const std::vector<Message>& msgs) {
  std::vector<std::string> s;
  for (const Message& m : msgs) s.push_back(m.header.Subject);
  std::sort(s.begin(), s.end());
  return s;
}

size_t Count(const std::vector<std::string>& all, const std::string& one) {
  return static_cast<size_t>(std::count(all.begin(), all.end(), one));
}

// The sample node laid out under a temporary root in place of /var/spool/ftn,
// with the programs of this build in place of /opt/zelmor/bin.
class SampleNode {
 public:
  SampleNode() {
    const char* bin = std::getenv("ZELMOR_BIN");
    build_bin_ = std::string(bin != nullptr ? bin : ZELMOR_BINARY_DIR "/bin");
    char tmpl[] = "/tmp/zelmor_guide_XXXXXX";
    root_ = std::string(mkdtemp(tmpl)) + "/";
  }
  ~SampleNode() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  SampleNode(const SampleNode&) = delete;
  SampleNode& operator=(const SampleNode&) = delete;

  // The guide's paths in this layout: the build's programs, the programs'
  // directory and the node's root.
  std::string Local(const std::string& text) const {
    std::string local = Replace(text, "build/bin", build_bin_);
    local = Replace(local, "/opt/zelmor/bin", root_ + "opt/zelmor/bin");
    return Replace(local, "/var/spool/ftn/", root_);
  }

  // Runs a command block of the guide.
  int RunGuideBlock(const std::string& name) const {
    const auto blocks = GuideBlocks("run");
    auto it = blocks.find(name);
    if (it == blocks.end()) return -1;
    WriteFile(root_ + name + ".sh", Local(it->second.front().text));
    return Shell("sh " + root_ + name + ".sh");
  }

  // Copies the sample's files to their places.
  void CopySample() const {
    for (const std::string& name : SampleFiles()) {
      const fs::path from = kDocs + "sample/" + name;
      const fs::path to = root_ + name;
      fs::create_directories(to.parent_path());
      WriteFile(to, Local(ReadFile(from)));
      fs::permissions(to, fs::status(from).permissions());
    }
  }

  int Shell(const std::string& command) const {
    const std::string line = "cd " + root_ + " && " + command + " >>" + root_ + "run.out 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int Event(const std::string& what) const { return Shell("sh bin/zlm-event.sh " + what); }

  std::string Log() const { return ReadFile(root_ + "log/ZELMOR.LOG"); }
  std::string Output() const { return ReadFile(root_ + "run.out"); }
  const std::string& root() const { return root_; }

  // The names a flow file lists, without their prefixes.
  std::vector<std::string> FlowEntries(const std::string& flow, std::string* prefixes) const {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(root_ + flow));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (line[0] == '#' || line[0] == '^') {
        *prefixes += line[0];
        line.erase(0, 1);
      }
      out.push_back(line);
    }
    return out;
  }

  // Every message the mailer would send to a link: the packets of the
  // bundles its flow file lists, and its netmail packet.
  std::vector<Message> OutboundFor(const std::string& node, std::string* prefixes) const {
    std::vector<Message> out;
    for (const std::string& bundle : FlowEntries("outb/" + node + ".flo", prefixes)) {
      const std::string dir = root_ + "unpacked/";
      fs::remove_all(dir);
      fs::create_directories(dir);
      if (std::system(("unzip -j -o -qq " + bundle + " -d " + dir).c_str()) != 0) continue;
      for (const auto& e : fs::directory_iterator(dir)) {
        for (Message& m : ReadPacketFile(e.path().string())) out.push_back(std::move(m));
      }
    }
    for (Message& m : ReadPacketFile(root_ + "outb/" + node + ".out")) out.push_back(std::move(m));
    return out;
  }

  std::vector<Message> Base(const std::string& name) const {
    return ReadBase('J', root_ + "bases/" + name);
  }
  std::vector<Message> Netmail() const { return ReadBase('N', root_ + "netmail/"); }

 private:
  std::string build_bin_, root_;
};

SampleMessage Echo(const std::string& area, const FtnAddress& from, const std::string& name,
                   uint32_t n, const std::string& subject) {
  SampleMessage m;
  m.area = area;
  m.orig = from;
  m.from = name;
  m.subject = subject;
  m.msgid = SampleMsgId(from, n);
  m.body = {"Hallo zusammen,", "", subject + ".", "", "Gruss"};
  m.seen_by = {std::to_string(from.net) + "/" + std::to_string(from.node)};
  m.path = m.seen_by;
  return m;
}

SampleMessage Netmail(const FtnAddress& from, const std::string& from_name,
                      const std::string& to, const std::string& subject,
                      const std::vector<std::string>& body) {
  SampleMessage m;
  m.netmail = true;
  m.orig = from;
  m.dest = kUs;
  m.from = from_name;
  m.to = to;
  m.subject = subject;
  m.msgid = SampleMsgId(from, 99);
  m.body = body;
  return m;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// The lines that hold more than blanks.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(text)) {
    if (l.find_first_not_of(' ') != std::string::npos) out.push_back(l);
  }
  return out;
}

// The request the guide shows: "From:", "To:" and "Subject:" lines, an
// empty line, the text.
SampleMessage GuideRequest(const std::string& name, const FtnAddress& from) {
  SampleMessage m = Netmail(from, "", "", "", {});
  const auto blocks = GuideBlocks("request");
  if (!blocks.count(name)) return m;
  bool body = false;
  for (const std::string& line : Lines(blocks.at(name).front().text)) {
    if (body) {
      m.body.push_back(line);
      continue;
    }
    if (line.empty()) body = true;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
    if (key == "From") m.from = value.substr(0, value.find(','));
    if (key == "To") m.to = value.substr(0, value.find(','));
    if (key == "Subject") m.subject = value;
  }
  return m;
}

// binkd takes the guide's configuration as it stands, with the node's
// directories and the event script hooked to incoming mail.
TEST(GuideTest, BinkdReadsTheSampleConfiguration) {
  if (!fs::exists("/usr/sbin/binkd")) GTEST_SKIP() << "binkd not installed (apt-get install binkd)";
  SampleNode node;
  ASSERT_EQ(node.RunGuideBlock("layout"), 0) << node.Output();
  node.CopySample();
  ASSERT_EQ(node.Shell("/usr/sbin/binkd -d binkd/binkd.cfg"), 0) << node.Output();
  const std::string dump = node.Output();
  EXPECT_NE(dump.find("inbound                  \"" + node.root() + "inb\""), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("fidonet " + node.root() + "outb 2"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"" + node.root() + "bin/zlm-event.sh session\" on \"*.pkt\""),
            std::string::npos)
      << dump;
}

// What the guide shows of a link's replies stands in them line by line
// (blank lines aside).
void ExpectShownReplies(const std::string& name, const std::string& replies) {
  const std::vector<std::string> reply_lines = TextLines(replies);
  const auto shown_replies = GuideBlocks("reply");
  ASSERT_TRUE(shown_replies.count(name)) << name;
  for (const GuideBlock& b : shown_replies.at(name)) {
    const std::vector<std::string> shown = TextLines(b.text);
    EXPECT_NE(std::search(reply_lines.begin(), reply_lines.end(), shown.begin(), shown.end()),
              reply_lines.end())
        << b.text << "as shown in " << b.page << " is not in\n" << replies;
  }
}

// One day of the sample node: a session brings mail from all three links,
// the sysop writes an echomail and a netmail, and a second session finds
// nothing new.
TEST(GuideTest, SampleNodeTossesForwardsAnswersAndPacks) {
  SampleNode node;
  // The programs run from where the guide installs them.
  ASSERT_EQ(node.RunGuideBlock("install"), 0) << node.Output();
  ASSERT_EQ(node.RunGuideBlock("layout"), 0) << node.Output();
  node.CopySample();
  const std::string in = node.root() + "inb/";
  ASSERT_FALSE(WriteSamplePacket(
                   in, kUplink, kUs, "UPLINK1",
                   {Echo("FIDO.GERMAN", kUplink, "Uwe Uplink", 1, "Hallo aus dem Uplink"),
                    Echo("FIDO.TECH", kUplink, "Uwe Uplink", 2, "Technikfrage"),
                    Echo("FIDO.NEU", kUplink, "Uwe Uplink", 3, "Ein neues Echo"),
                    Netmail(kUplink, "Uwe Uplink", "Sam Sysop", "Willkommen",
                            {"Hallo Sam,", "", "die Verbindung steht."})})
                   .empty());
  ASSERT_FALSE(WriteSamplePacket(in, kNora, kUs, "NORA1",
                                 {Echo("FIDO.GERMAN", kNora, "Nora Nachbar", 1, "Gruss von Nora"),
                                  GuideRequest("nora", kNora)})
                   .empty());
  ASSERT_FALSE(WriteSamplePacket(in, kPaul, kUs, "PAUL1", {GuideRequest("paul", kPaul)}).empty());
  // A bundle no archiver can unpack is set aside as well.
  WriteFile(in + "0000ffff.mo0", "kein Archiv");
  // A packet with a wrong password is set aside, none of its mail tossed.
  ASSERT_FALSE(WriteSamplePacket(in, kNora, kUs, "FALSCH",
                                 {Echo("FIDO.GERMAN", kNora, "Nora Nachbar", 2, "Falsches PW")})
                   .empty());

  ASSERT_EQ(node.Event("session"), 0) << node.Output();
  const std::string log = node.Log();
  ASSERT_NE(log.find("BEFEHL    > TOSS"), std::string::npos) << log;
  EXPECT_NE(log.find("Paket-Passwort falsch"), std::string::npos) << log;
  EXPECT_EQ(fs::exists(node.root() + "etc/zelmor.bsy"), false) << "the lock outlived the run";
  // The link cache holds the passwords: for its owner only.
  const fs::perms others = fs::perms::group_all | fs::perms::others_all;
  EXPECT_EQ(fs::status(node.root() + "etc/zlmlink.zlm").permissions() & others, fs::perms::none);
  EXPECT_EQ(fs::status(node.root() + "etc/zlmlink.bak").permissions() & others, fs::perms::none);
  EXPECT_NE(ReadFile(node.root() + "log/event.log").find("new netmail"), std::string::npos);

  // Stored: the echomail in its bases, the netmail for the sysop in the
  // folder; the refused packet waits renamed in the inbound.
  EXPECT_EQ(Subjects(node.Base("fido_german")),
            (std::vector<std::string>{"Gruss von Nora", "Hallo aus dem Uplink"}));
  EXPECT_EQ(Subjects(node.Base("fido_tech")), (std::vector<std::string>{"Technikfrage"}));
  std::vector<std::string> pwd, pkt;
  for (const auto& e : fs::directory_iterator(in)) {
    if (e.path().extension() == ".pwd") pwd.push_back(e.path().string());
    if (e.path().extension() == ".pkt") pkt.push_back(e.path().string());
  }
  ASSERT_EQ(pwd.size(), 1u) << log;
  EXPECT_TRUE(fs::exists(in + "0000ffff.err")) << log;
  EXPECT_NE(log.find("ARCmail-Archiv fehlerhaft"), std::string::npos) << log;
  EXPECT_NE(log.find("UnZip Error"), std::string::npos) << log;
  EXPECT_TRUE(pkt.empty());
  EXPECT_EQ(Subjects(ReadPacketFile(pwd[0])), (std::vector<std::string>{"Falsches PW"}));
  bool welcome = false;
  for (const Message& m : node.Netmail()) welcome |= m.header.Subject == "Willkommen";
  EXPECT_TRUE(welcome);

  // Forwarded: every link gets what the others sent in its areas, in a
  // bundle its flow file lists for truncation after sending.
  std::string prefixes;
  const std::vector<Message> to_uplink_all = node.OutboundFor("00f016a8", &prefixes);
  std::vector<Message> to_uplink;  // its echomail
  for (const Message& m : to_uplink_all) {
    if (m.header.Kind != kKindNetmail) to_uplink.push_back(m);
  }
  std::vector<Message> to_nora;  // her echomail
  for (Message& m : node.OutboundFor("00f016b3", &prefixes)) {
    if (m.header.Kind != kKindNetmail) to_nora.push_back(std::move(m));
  }
  const std::vector<Message> to_paul = node.OutboundFor("00f016b2.pnt/00000001", &prefixes);
  EXPECT_EQ(Subjects(to_uplink), (std::vector<std::string>{"Gruss von Nora"}));
  EXPECT_EQ(Subjects(to_nora), (std::vector<std::string>{"Hallo aus dem Uplink", "Technikfrage"}));
  EXPECT_EQ(prefixes.find_first_not_of('#'), std::string::npos) << prefixes;
  EXPECT_EQ(prefixes.size(), 3u) << prefixes;
  for (const Message& m : to_nora) EXPECT_TRUE(SAMEADDR(m.header.DestAddr, kNora));

  // Created: the uplink's new echo, with its group's base type and path.
  const std::string made = ReadFile(node.root() + "etc/zlmarea.ini");
  const size_t neu = made.find("[FIDO.NEU]");
  ASSERT_NE(neu, std::string::npos) << made << node.Log();
  const std::string section = made.substr(neu, made.find("\n[", neu + 1) - neu);
  EXPECT_NE(section.find("Group=A"), std::string::npos) << section;
  EXPECT_NE(section.find("Basetyp=J"), std::string::npos) << section;
  EXPECT_NE(section.find("Path=" + node.root() + "bases/"), std::string::npos) << section;
  EXPECT_NE(section.find("Link=2:240/5800"), std::string::npos) << section;

  // Answered: Paul has FIDO.TECH now and his reply waits as netmail packet
  // of his point directory.
  const std::string areas = ReadFile(node.root() + "etc/zlmarea.ini");
  const size_t tech = areas.find("[FIDO.TECH]");
  ASSERT_NE(tech, std::string::npos) << areas;
  EXPECT_NE(areas.substr(tech, areas.find("[", tech + 1) - tech).find("Link=2:240/5810.1"),
            std::string::npos)
      << areas;
  std::string reply;
  for (const Message& m : to_paul) {
    if (m.header.FromName == "Zelmor Areamanager") reply += m.text;
  }
  const size_t line = reply.find("\rFIDO.TECH ");
  ASSERT_NE(line, std::string::npos) << reply;
  EXPECT_EQ(reply.substr(line + 1, reply.find('\r', line + 1) - line - 1).find(" - bestellt"),
            reply.find('\r', line + 1) - line - 1 - std::string(" - bestellt").size())
      << reply;
  ExpectShownReplies("paul", reply);

  // Nora's order of an area that is not here went on to the uplink; the
  // area is made, with the uplink and Nora.
  std::string nora_reply;
  for (const Message& m : ReadPacketFile(node.root() + "outb/00f016b3.out")) {
    if (m.header.FromName == "Zelmor Areamanager") nora_reply += m.text;
  }
  ExpectShownReplies("nora", nora_reply);
  std::string request;
  for (const Message& m : to_uplink_all) {
    if (m.header.ToName == "AreaFix") request += m.header.Subject + "\r" + m.text;
  }
  EXPECT_EQ(request.rfind("UPMGR1\r", 0), 0u) << request;
  EXPECT_NE(request.find("\rFIDO.RARE\r"), std::string::npos) << request;
  const std::string rare = ReadFile(node.root() + "etc/zlmarea.ini");
  const size_t at = rare.find("[FIDO.RARE]");
  ASSERT_NE(at, std::string::npos) << rare;
  const std::string rare_section = rare.substr(at, rare.find("\n[", at + 1) - at);
  EXPECT_NE(rare_section.find("Link=2:240/5800"), std::string::npos) << rare_section;
  EXPECT_NE(rare_section.find("Link=2:240/5811"), std::string::npos) << rare_section;
  EXPECT_EQ(Count(Subjects(to_paul), "Hallo aus dem Uplink"), 1u);

  // The sysop writes: an echomail into FIDO.TECH with an editor, a netmail
  // for a node that is no link. SCAN sends the first to all three links
  // of the area, PACK routes the second through the uplink.
  {
    std::unique_ptr<MsgBase> base = OpenMsgBase('J', node.root() + "bases/fido_tech", 0);
    ASSERT_NE(base, nullptr);
    MEMMSG m;
    m.Clear(kKindEchomail);
    m.SetOrigAddr(kUs);
    m.SetFromName("Sam Sysop");
    m.SetToName("All");
    m.SetSubject("Antwort vom Sysop");
    m.SetText("Das geht so.\r");
    m.header().Attributes = MsgFlags::Local;
    ASSERT_EQ(base->WriteMsg(&m), 0);
    (void)CloseMsgBase(base);
    std::unique_ptr<MsgBase> folder = OpenMsgBase('N', node.root() + "netmail/", 0);
    ASSERT_NE(folder, nullptr);
    MEMMSG n;
    n.Clear(kKindNetmail);
    n.SetOrigAddr(kUs);
    n.SetDestAddr(FtnAddress{2, 240, 1234, 0});
    n.SetFromName("Sam Sysop");
    n.SetToName("Otto Fern");
    n.SetSubject("Gruss in die Ferne");
    n.SetText("Hallo Otto.\r");
    n.header().Attributes = MsgFlags::Local | MsgFlags::Private;
    ASSERT_EQ(folder->WriteMsg(&n), 0);
    (void)CloseMsgBase(folder);
  }
  ASSERT_EQ(node.Event("written"), 0) << node.Output();
  prefixes.clear();
  std::vector<Message> uplink_now = node.OutboundFor("00f016a8", &prefixes);
  EXPECT_EQ(Subjects(uplink_now), (std::vector<std::string>{"Antwort vom Sysop", "Gruss in die Ferne",
                                                            "Gruss von Nora", "UPMGR1"}))
      << node.Log();
  for (const Message& m : uplink_now) {
    if (m.header.Subject == "Gruss in die Ferne") {
      EXPECT_TRUE(SAMEADDR(m.header.DestAddr, (FtnAddress{2, 240, 1234, 0})));
    }
  }
  EXPECT_EQ(Count(Subjects(node.OutboundFor("00f016b3", &prefixes)), "Antwort vom Sysop"), 1u);
  EXPECT_EQ(Count(Subjects(node.OutboundFor("00f016b2.pnt/00000001", &prefixes)),
                  "Antwort vom Sysop"),
            1u);

  // A session with nothing new sends nothing twice.
  ASSERT_EQ(node.Event("session"), 0) << node.Output();
  ASSERT_EQ(node.Event("written"), 0) << node.Output();
  prefixes.clear();
  EXPECT_EQ(Subjects(node.OutboundFor("00f016a8", &prefixes)), Subjects(uplink_now));
  EXPECT_EQ(Count(Subjects(node.OutboundFor("00f016b3", &prefixes)), "Antwort vom Sysop"), 1u);

  // The command examples of the guide: a rule text posted to FIDO.GERMAN
  // reaches all three links with the next session, Nora gets her status,
  // and the area statistics name the areas of group A.
  // While binkd talks to Nora (her .bsy), her mail waits in the temporary
  // outbound and goes out with the next run.
  ASSERT_EQ(node.RunGuideBlock("post"), 0) << node.Output();
  WriteFile(node.root() + "outb/00f016b3.bsy", "");
  ASSERT_EQ(node.Event("session"), 0) << node.Output();
  EXPECT_EQ(Count(Subjects(node.OutboundFor("00f016b3", &prefixes)), "Regeln des Echos"), 0u);
  size_t waiting = 0;
  for (const auto& e : fs::directory_iterator(node.root() + "tmpout")) {
    waiting += e.path().extension() == ".pkt";
  }
  EXPECT_EQ(waiting, 1u);
  fs::remove(node.root() + "outb/00f016b3.bsy");
  ASSERT_EQ(node.Event("session"), 0) << node.Output();
  for (const char* link : {"00f016a8", "00f016b3", "00f016b2.pnt/00000001"}) {
    EXPECT_EQ(Count(Subjects(node.OutboundFor(link, &prefixes)), "Regeln des Echos"), 1u)
        << link << "\n" << node.Log();
  }
  EXPECT_EQ(Count(Subjects(node.Base("fido_german")), "Regeln des Echos"), 1u);
  // ZLM ends with its errorlevel: 1, a netmail was written.
  ASSERT_EQ(node.RunGuideBlock("notify") & ~6, 1) << node.Output();
  EXPECT_EQ(Count(Subjects(ReadPacketFile(node.root() + "outb/00f016b3.out")), "Areamgr: Status"),
            1u)
      << node.Log();
  ASSERT_EQ(node.RunGuideBlock("stat"), 0) << node.Output();
  const std::string stat = ReadFile(node.root() + "log/areastat.lst");
  EXPECT_NE(stat.find("FIDO.GERMAN"), std::string::npos) << stat << node.Output();
  EXPECT_NE(stat.find("FIDO.TECH"), std::string::npos) << stat;

  // The nightly run tells Nora of her refused packet and packs the bases.
  ASSERT_EQ(node.Event("daily"), 0) << node.Output();
  std::string notice;
  for (const Message& m : ReadPacketFile(node.root() + "outb/00f016b3.out")) {
    if (m.header.ToName == "Nora Nachbar") notice += m.header.Subject + "\n" + m.text;
  }
  EXPECT_NE(notice.find("2:240/5811"), std::string::npos) << node.Log();
  EXPECT_NE(node.Log().find("ZLMClean"), std::string::npos) << node.Log();
  EXPECT_EQ(Subjects(node.Base("fido_tech")),
            (std::vector<std::string>{"Antwort vom Sysop", "Technikfrage"}));
}

}  // namespace
