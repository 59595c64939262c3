// zlmarea.ini / zlmlink.ini and their caches: round trips, the readers'
// rules, bad input, damaged caches and file modes.

#include "config/area_link_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "config/area_link_test_support.h"
#include "config/area_list.h"
#include "config/data_file_header.h"
#include "config/link_list.h"
#include "msgstore/byte_codec.h"
#include "msgstore/ini_file.h"
#include "platform/file_ops.h"

namespace {

// Ends each element with CR LF, the last one too, so an empty element gives a blank line. The
// expected file texts rely on that final line end.
std::string Crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

// The file without its "; created" line.
std::string Body(const std::string& text) {
  // The first line of a written file is cut off up to and including its CR LF, so expected texts
  // needn't know what stands there. Text without a CR LF comes back whole.
  const size_t at = text.find("\r\n");
  return at == std::string::npos ? text : text.substr(at + 2);
}

// Builds the expected 14 bytes: the signatures passed here have 10 characters, then come level 14
// and a zero, then the count with its low byte first. A count of 2 ends the header in 02 00.
std::string Head(std::string_view sig, uint16_t count) {
  std::string h(sig);
  h += static_cast<char>(14);
  h += '\0';
  h += static_cast<char>(count & 0xFF);
  h += static_cast<char>(count >> 8);
  return h;
}

// The length is passed explicitly because the cache bytes contain zeros, at which a plain C string
// would end.
std::string AsText(const std::vector<std::byte>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Returns the permission bits alone; the mask drops the file type. A file that can't be examined
// gives 0, which matches none of the modes the tests expect.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The first section fills nearly every key and the second gives just a name, so the round trip
// also shows what is written for values that were not set. The passwords are in lower case on
// purpose: the reader is expected to turn them into capitals.
const std::string kLinkIni = Crlf({
    "[2:240/5]",     "sysop=Hans Meier",  "comment=Test",        "useaka=2:240/1",
    "pktpwd=secret", "mgrpwd=areafix",    "level=300",           "packer=Z",
    "group=ABC",     "arcmailstatus=H",   "msgmailstatus=C",     "SendErrMsg=1",
    "ReadOnly=1",    "Capability=2+",     "MaxPktSize=200000",   "MaxZipSize=64000",
    "flow=1234",     "StatDate=01.02.24", "LastInDate=11.02.24", "",
    "[2:240/6.1]",   "sysop=Eva",
});

// Flags=0 comes with several switches set to 1 further down. The reader has to merge both into one
// flag word, which is why this text comes back with another Flags value. Both links must exist in
// the link list, or the reader drops them.
const std::string kAreaIni = Crlf({
    "[fido.test]",
    "Nr=7",
    "Path=/var/spool/fido/test",
    "Basetyp=J",
    "Group=A",
    "Typ=E",
    "Mainaka=2:240/1",
    "Uplink=2:240/5",
    "Flags=0",
    "Writelevel=10",
    "ReadLevel=11",
    "Maxmsgs=500",
    "Minmsgs=50",
    "Daysold=30",
    "Desc=Tests",
    "Origin=Origin text",
    "LastMsgRcvd=05.02.24",
    "Statdate=01.01.24",
    "Flow=99",
    "Todayflow=3",
    "RuleFile=rules.txt",
    "KillSeenBy=1",
    "ImportSeenBy=1",
    "ImportPath=1",
    "ReadOnly=1",
    "Linkcount=2",
    "Link=2:240/5",
    "Link=2:240/6.1",
});

// The tests write through dir_ and then load by bare file name, so the base fixture has to make
// both refer to the same directory.
class DataFilesTest : public DataModelTest {};

// Takes both lists from INI text through the cache bytes and back to INI text, checking the
// records in between. An error in one direction therefore can't be hidden by the opposite error in
// the other.
TEST_F(DataFilesTest, IniToCacheToIniRoundTrip) {
  dir_.Write("zlmlink.ini", kLinkIni);
  dir_.Write("zlmarea.ini", kAreaIni);
  // Links come first: the area reader looks up its Link and Uplink addresses in this list.
  std::unique_ptr<LinkList> links = LinkList::LoadIni("zlmlink.ini");
  ASSERT_EQ(links->count(), 2);
  std::unique_ptr<AreaList> areas = AreaList::LoadIni("zlmarea.ini", links.get());
  ASSERT_EQ(areas->count(), 1);
  // Filling a list while reading must not count as a change, or a run that altered nothing would
  // look as if it had something to save.
  EXPECT_FALSE(links->IsModified());
  EXPECT_FALSE(areas->IsModified());

  // The whole record is compared, so a field not named here must still hold its default. That
  // catches a reader that sets something it was not asked to.
  LinkRecord want;
  want.sysop = "Hans Meier";
  want.Address = {2, 240, 5, 0};
  want.useaka = {2, 240, 1, 0};
  want.pktpwd = "SECRET";
  want.mgrpwd = "AREAFIX";
  want.level = 300;
  want.packer = 'Z';
  want.group = "ABC";
  want.FlowStatus = 0x41;
  // The text "2+" is stored as 3, whereas a plain "2" is stored as 2, as the reader rules test
  // shows.
  want.Capability = 3;
  want.flags = 0x4005;
  want.flow = 1234;
  want.comment = "Test";
  want.MaxPktSize = 200000;
  want.MaxZipSize = 64000;
  want.StatDate = DMYTODATE(1, 2, 2024);
  want.LastInDate = DMYTODATE(11, 2, 2024);
  EXPECT_EQ(links->At(0)->record(), want);

  // The link cache: header, two 174-byte records, header.
  std::vector<std::byte> records;
  // The expected record comes from the encoder itself, so the comparison below proves where the
  // cache places the record, not the layout inside it.
  EncodeLinkRecord(want, &records);
  const std::string cache = AsText(BuildLinkCache(*links));
  // Two links give 14 + 348 + 14 = 376 bytes. The size is asserted first because substr throws
  // when it starts beyond the end.
  ASSERT_EQ(cache.size(), 14u + 2 * 174 + 14);
  EXPECT_EQ(cache.substr(0, 14), Head("ZLMLINKCFG", 2));
  EXPECT_EQ(cache.substr(14, 174), AsText(records));
  EXPECT_EQ(cache.substr(14 + 2 * 174), Head("ZLMLINKCFG", 2));

  // The area cache: header, the record with its two link addresses, header.
  const std::string acache = AsText(BuildAreaCache(*areas));
  // The area record is followed by two addresses of 8 bytes, so one area takes 14 + 398 + 16 + 14
  // = 442 bytes.
  ASSERT_EQ(acache.size(), 14u + 398 + 16 + 14);
  EXPECT_EQ(acache.substr(0, 14), Head("ZLMAREACFG", 1));
  // The name is stored as a length byte, 9, and then its characters, in capitals although the INI
  // file has it in lower case. The literal is split because F is a hex digit and would otherwise
  // be taken into the \x09 escape.
  EXPECT_EQ(acache.substr(14, 10), std::string("\x09"
                                               "FIDO.TEST"));
  // The flag word is at offset 162 of the record, low byte first: 61 02 00 00 is 0x261, or 609.
  // That is Flags=0 plus the switches, 0x40 of it coming from ImportPath.
  EXPECT_EQ(acache.substr(14 + 162, 4), std::string("\x61\x02\0\0", 4));
  // The link count fills the last two bytes of the record. A reader needs it to know how many
  // addresses follow before the next area begins.
  EXPECT_EQ(acache.substr(14 + 396, 2), std::string("\x02\0", 2));
  // An address is four 16-bit numbers, low byte first: 2, 240, 5, 0 for 2:240/5 and 2, 240, 6, 1
  // for 2:240/6.1. The length 16 keeps the zero bytes in the string.
  EXPECT_EQ(acache.substr(14 + 398, 16),
            std::string("\x02\0\xf0\0\x05\0\0\0\x02\0\xf0\0\x06\0\x01\0", 16));
  EXPECT_EQ(acache.substr(14 + 398 + 16), Head("ZLMAREACFG", 1));

  // Back from the caches and out as INI files again.
  dir_.Write("zlmlink.zlm", cache);
  dir_.Write("zlmarea.zlm", acache);
  LinkList links2(256, 50);
  // The area cache holds addresses, not link data, so the links must be loaded before the areas
  // can be connected to them.
  ASSERT_TRUE(links2.LoadCache("zlmlink.zlm"));
  AreaList areas2(1024, 100);
  ASSERT_EQ(ReadAreaCache("zlmarea.zlm", &links2, &areas2), AreaCacheStatus::kOk);
  EXPECT_EQ(areas2.At(0)->record(), areas->At(0)->record());
  // Neither output name exists yet, so the check against overwriting a file the list doesn't know
  // can't refuse these writes.
  ASSERT_TRUE(links2.SaveIni("out_link.ini"));
  ASSERT_TRUE(areas2.SaveIni("out_area.ini"));
  // Differs from the input in the capital passwords and in the second section, where defaults are
  // now spelled out. Flow and the two dates are left out there because they are unset, while the
  // sizes and useaka are written even when zero.
  EXPECT_EQ(Body(dir_.Read("out_link.ini")), "\r\n" + Crlf({"[2:240/5]",
                                                            "sysop=Hans Meier",
                                                            "comment=Test",
                                                            "useaka=2:240/1",
                                                            "pktpwd=SECRET",
                                                            "mgrpwd=AREAFIX",
                                                            "level=300",
                                                            "packer=Z",
                                                            "group=ABC",
                                                            "arcmailstatus=H",
                                                            "msgmailstatus=C",
                                                            "SendErrMsg=1",
                                                            "ReadOnly=1",
                                                            "Capability=2+",
                                                            "MaxPktSize=200000",
                                                            "MaxZipSize=64000",
                                                            "flow=1234",
                                                            "StatDate=01.02.24",
                                                            "LastInDate=11.02.24",
                                                            "",
                                                            "[2:240/6.1]",
                                                            "sysop=Eva",
                                                            "useaka=0:0/0",
                                                            "pktpwd=",
                                                            "mgrpwd=",
                                                            "level=0",
                                                            "packer= ",
                                                            "group=",
                                                            "arcmailstatus=N",
                                                            "msgmailstatus=N",
                                                            "Capability=*",
                                                            "MaxPktSize=0",
                                                            "MaxZipSize=0",
                                                            ""}));
  // Flags now reads 609 instead of 0, yet the separate switches are written as well. Reading the
  // file again gives the same word, since the switches set bits that are already there.
  EXPECT_EQ(Body(dir_.Read("out_area.ini")), "\r\n" + Crlf({"[FIDO.TEST]",
                                                            "Nr=7",
                                                            "Path=/var/spool/fido/test",
                                                            "Basetyp=J",
                                                            "Group=A",
                                                            "Typ=E",
                                                            "Mainaka=2:240/1",
                                                            "Uplink=2:240/5",
                                                            "Flags=609",
                                                            "Writelevel=10",
                                                            "ReadLevel=11",
                                                            "Maxmsgs=500",
                                                            "Minmsgs=50",
                                                            "Daysold=30",
                                                            "Desc=Tests",
                                                            "Origin=Origin text",
                                                            "LastMsgRcvd=05.02.24",
                                                            "Statdate=01.01.24",
                                                            "Flow=99",
                                                            "Todayflow=3",
                                                            "RuleFile=rules.txt",
                                                            "KillSeenBy=1",
                                                            "ImportSeenBy=1",
                                                            "ImportPath=1",
                                                            "ReadOnly=1",
                                                            "Linkcount=2",
                                                            "Link=2:240/5",
                                                            "Link=2:240/6.1",
                                                            ""}));
}

// Covers the link reader's corrections: lower limits for sizes, switches that accept just "1", key
// names in any case and a repeated address.
TEST_F(DataFilesTest, LinkReaderRules) {
  dir_.Write("zlmlink.ini",
             Crlf({"[9:876/54]", "useaka=", "MAXPKTSIZE=50000", "MAXZIPSIZE=1000", "PASSIVE=yes",
                   "CheckPktPWD=0", "Capability=2", "[9:876/55]", "MaxPktSize=0", "MaxZipSize=0",
                   "Passive=1", "Autocreate=1", "FLAGS=$10", "[9:876/54]", "sysop=second"}));
  std::unique_ptr<LinkList> links = LinkList::LoadIni("zlmlink.ini");
  ASSERT_EQ(links->count(), 2);
  const LinkRecord& a = links->At(0)->record();
  EXPECT_EQ(a.useaka, FtnAddress{});
  // Sizes below the minimum are raised: 50000 becomes 100000 and, on the next line, 1000 becomes
  // 64000. Zero is exempt and stays zero, as the second link shows.
  EXPECT_EQ(a.MaxPktSize, 100000);
  EXPECT_EQ(a.MaxZipSize, 64000);
  EXPECT_EQ(a.flags, LinkFlag::kActive);  // only "1" switches a flag on
  EXPECT_EQ(a.Capability, 2);
  EXPECT_EQ(a.sysop, "");  // the first section of an address wins
  EXPECT_TRUE(LogHas("Fehler: Link mehrfach vorhanden 9:876/54"));
  const LinkRecord& b = links->At(1)->record();
  EXPECT_EQ(b.MaxPktSize, 0);
  EXPECT_EQ(b.MaxZipSize, 0);
  // The value $10 is read as hexadecimal. Autocreate=1 stands before FLAGS in the text and still
  // shows in the result, so FLAGS doesn't wipe out the switches, whatever the order of the lines.
  EXPECT_EQ(b.flags, 0x10u | LinkFlag::kAutocreate);  // FLAGS, Passive cleared bit 1
}

// Bad values must not stop the load: the wrong section is skipped, the remaining two links are
// kept, and each problem is logged with its section and key.
TEST_F(DataFilesTest, BadInputIsLoggedWithoutValues) {
  dir_.Write("zlmlink.ini",
             Crlf({"[nonsense]", "sysop=x", "[2:240/5]", "level=abc", "pktpwd=TOPSECRET",
                   "mgrpwd=alsosecret", "Colour=red", "useaka=2:x/1", "[2:240/6]", "level=70000",
                   "StatDate=99.99.99"}));
  std::unique_ptr<LinkList> links = LinkList::LoadIni("zlmlink.ini");
  ASSERT_EQ(links->count(), 2);
  EXPECT_TRUE(LogHas("[nonsense]: ung\x81ltige Link-Adresse"));
  EXPECT_TRUE(LogHas("[2:240/5]: level: kein Zahlenwert"));
  EXPECT_TRUE(LogHas("[2:240/5]: unbekannter Schl\x81ssel Colour"));
  EXPECT_TRUE(LogHas("[2:240/5]: useaka: ung\x81ltige Adresse"));
  // The literal is split after \xE1 because the following e is a hex digit and would be taken into
  // the escape.
  EXPECT_TRUE(
      LogHas("[2:240/6]: level: Wert au\xE1"
             "erhalb des Bereichs 0..65535"));
  EXPECT_TRUE(LogHas("[2:240/6]: StatDate: ung\x81ltiges Datum"));
  // An unknown key is logged by name without its value. A misspelt password key would be unknown
  // too, and its value would otherwise end up in the log.
  for (const std::string& line : CapturedLog()) {
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_EQ(line.find("red"), std::string::npos) << line;
  }
  // Text that is no number leaves the field at 0, while a number above the range is cut to its
  // upper end: 70000 becomes 65535.
  EXPECT_EQ(links->At(0)->record().level, 0);
  EXPECT_EQ(links->At(1)->record().level, 65535);
}

// Area A has a FLAGS line and B has none, yet both must end with just the ImportPath bit, 0x40. C
// names a link that is not configured, D has an unknown uplink and a number out of range, and
// "[a]" repeats A because case doesn't count in tags.
TEST_F(DataFilesTest, AreaReaderRules) {
  dir_.Write("zlmlink.ini", Crlf({"[2:240/1]", "[2:240/3]"}));
  dir_.Write("zlmarea.ini",
             Crlf({"[A]", "FLAGS=0", "ImportPath=1", "[B]", "ImportPath=1", "Passive=yes", "[C]",
                   "Link=2:240/1", "Link=2:240/2", "Link=2:240/3", "Linkcount=3", "[D]", "Typ=I",
                   "LastRecvd=77", "Uplink=2:240/9", "Nr=99999", "[a]", "Desc=second A"}));
  std::unique_ptr<LinkList> links = LinkList::LoadIni("zlmlink.ini");
  std::unique_ptr<AreaList> areas = AreaList::LoadIni("zlmarea.ini", links.get());
  ASSERT_EQ(areas->count(), 4);
  EXPECT_EQ(areas->At(0)->record().Flags, 0x40u);
  EXPECT_EQ(areas->At(1)->record().Flags, 0x40u);
  EXPECT_EQ(areas->At(0)->record().Desc, "");  // the duplicate tag was refused
  EXPECT_TRUE(LogHas("Fehler: Area mehrfach vorhanden A"));
  Area* c = areas->At(2);
  // The unknown 2:240/2 is left out and the other two keep their order. Linkcount=3 then no longer
  // agrees with the 2 links found, which is logged but doesn't cost the area its remaining links.
  ASSERT_EQ(c->links().count(), 2);
  EXPECT_EQ(c->links().At(0)->address(), (FtnAddress{2, 240, 1, 0}));
  EXPECT_EQ(c->links().At(1)->address(), (FtnAddress{2, 240, 3, 0}));
  EXPECT_TRUE(LogHas("2:240/2 nicht mehr in Config"));
  EXPECT_TRUE(LogHas("Link-Anzahl Fehler in Area C"));
  EXPECT_TRUE(LogHas("ein oder mehrere Links wurden nicht gefunden C"));
  Area* d = areas->At(3);
  EXPECT_EQ(d->last_recvd(), 77);
  EXPECT_EQ(d->record().Nr, 65535);
  EXPECT_TRUE(LogHas("Uplink f\x81r Area D nicht vorhanden"));
  EXPECT_TRUE(
      LogHas("Nr: Wert au\xE1"
             "erhalb des Bereichs"));
  // LastRecvd survives the INI file, not the cache.
  IniFile ini = IniFile::Init("x.ini");
  d->WriteIni(ini);
  std::string v;
  // The 1 asks for the first LastRecvd in section D. The section was put into the IniFile object
  // by WriteIni, so no file has to be saved for this check.
  EXPECT_TRUE(ini.ReadNth("D", "LastRecvd", 1, v));
  EXPECT_EQ(v, "77");
}

TEST_F(DataFilesTest, FlowKbIsTheSameThroughIniAndCache) {
  dir_.Write("zlmlink.ini", Crlf({"[2:240/5]", "flowkb=10"}));
  // Each route gets its own list, so nothing that one save does to its list can affect the result
  // of the other.
  std::unique_ptr<LinkList> a = LinkList::LoadIni("zlmlink.ini");
  std::unique_ptr<LinkList> b = LinkList::LoadIni("zlmlink.ini");
  a->At(0)->set_byte_count(5000);
  b->At(0)->set_byte_count(5000);
  ASSERT_TRUE(a->SaveIni("via.ini"));
  ASSERT_TRUE(b->SaveCache("via.zlm"));
  std::unique_ptr<LinkList> from_ini = LinkList::LoadIni("via.ini");
  LinkList from_cache(10, 10);
  ASSERT_TRUE(from_cache.LoadCache("via.zlm"));
  // The 5000 bytes count as 5000 / 1024 = 4 full KB with the fraction dropped, so 10 becomes 14 on
  // both routes. Rounding up would give 15.
  EXPECT_EQ(from_ini->At(0)->record().flowkb, 14);
  EXPECT_EQ(from_cache.At(0)->record().flowkb, 14);
}

// Link files contain passwords, so new ones must be readable by their owner alone, whatever the
// process's default mode is.
TEST_F(DataFilesTest, LinkFilesAreKeptPrivate) {
  dir_.Write("zlmlink.ini", Crlf({"[2:240/5]", "pktpwd=X"}));
  std::unique_ptr<LinkList> links = LinkList::LoadIni("zlmlink.ini");
  ASSERT_TRUE(links->SaveCache("zlmlink.zlm"));
  EXPECT_EQ(ModeOf(Path("zlmlink.zlm")), 0600u);
  ASSERT_TRUE(links->SaveIni("new_link.ini"));
  EXPECT_EQ(ModeOf(Path("new_link.ini")), 0600u);
  // A rewrite keeps the mode the sysop gave; the backup is private.
  chmod(Path("zlmlink.ini").c_str(), 0640);
  // The file exists and its content is what the list read, so it may be rewritten. Its old content
  // goes to zlmlink.bak first.
  ASSERT_TRUE(links->SaveIni("zlmlink.ini"));
  EXPECT_EQ(ModeOf(Path("zlmlink.ini")), 0640u);
  // The backup doesn't inherit 0640 from its source: it holds the same passwords and gets 0600.
  EXPECT_EQ(ModeOf(Path("zlmlink.bak")), 0600u);
  // The backup holds the text as it was before the rewrite, byte for byte, not the list's own form
  // of it.
  EXPECT_EQ(dir_.Read("zlmlink.bak"), Crlf({"[2:240/5]", "pktpwd=X"}));
  EXPECT_FALSE(std::filesystem::exists(Path("zlmlink.ini.tmp")));
}

// One kind of damage and what each reader should make of it. The same function is applied to both
// caches, so it may use only positions counted from the start or the end, where the two formats
// agree.
struct BadCache {
  const char* name;
  std::string (*make)(const std::string& good);
  AreaCacheStatus area;
  bool link_ok;
};

// Changes the leading signature and leaves the trailer alone. The two then differ, but the
// expected status is a bad signature, so the header must be judged before it is compared with the
// trailer. The new name also has 10 characters, which keeps the offsets.
std::string Resign(const std::string& g) {
  std::string s = g;
  s.replace(0, 10, "ZLMDUPEREC");
  return s;
}
// Sets the level in the header at offset 10 and in the trailer, 4 bytes from the end. Both copies
// agree, so the level is the one thing wrong with the file.
std::string Level(const std::string& g, char level) {
  std::string s = g;
  s[10] = level;
  s[s.size() - 4] = level;
  return s;
}
// Removes the 14-byte trailer and the last 6 bytes of the data before it.
std::string CutShort(const std::string& g) { return g.substr(0, g.size() - 20); }
// Puts 9 into the low byte of the trailer's count while the header still says 2, so the records
// are intact and just the two counts disagree.
std::string TrailerCount(const std::string& g) {
  std::string s = g;
  s[s.size() - 2] = 9;
  return s;
}
// Leaves 9 bytes, less than the signature alone, so a reader must check the length before it looks
// at any header field.
std::string Tiny(const std::string& g) { return g.substr(0, 9); }

// Feeds each kind of damage to both readers and then tries to save. A list that was not fully read
// must not replace a file, because the entries it lacks would be lost.
TEST_F(DataFilesTest, DamagedCachesAreRefusedAndLeftAlone) {
  dir_.Write("zlmlink.ini", Crlf({"[2:240/5]", "[2:240/6]"}));
  dir_.Write("zlmarea.ini", Crlf({"[A]", "Link=2:240/5", "[B]"}));
  std::unique_ptr<LinkList> links = LinkList::LoadIni("zlmlink.ini");
  std::unique_ptr<AreaList> areas = AreaList::LoadIni("zlmarea.ini", links.get());
  const std::string good_link = AsText(BuildLinkCache(*links));
  const std::string good_area = AsText(BuildAreaCache(*areas));
  // Levels on both sides of 14 are refused, so the level must match exactly. A wrong count in the
  // trailer is fatal for the area cache but accepted by the link reader.
  const BadCache cases[] = {
      {"signature", &Resign, AreaCacheStatus::kBadSignature, false},
      {"level 15", [](const std::string& g) { return Level(g, 15); }, AreaCacheStatus::kBadLevel,
       false},
      {"level 13", [](const std::string& g) { return Level(g, 13); }, AreaCacheStatus::kBadLevel,
       false},
      {"cut short", &CutShort, AreaCacheStatus::kCorrupt, false},
      {"trailer count", &TrailerCount, AreaCacheStatus::kCorrupt, true},
      {"no header", &Tiny, AreaCacheStatus::kCorrupt, false},
  };
  for (const BadCache& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad_area = c.make(good_area);
    const std::string bad_link = c.make(good_link);
    dir_.Write("zlmarea.zlm", bad_area);
    dir_.Write("zlmlink.zlm", bad_link);
    LinkList l(10, 10);
    EXPECT_EQ(l.LoadCache("zlmlink.zlm"), c.link_ok);
    EXPECT_EQ(l.incomplete(), !c.link_ok);
    if (!c.link_ok) {
      // Neither the links nor areas read against them are written back.
      EXPECT_FALSE(l.SaveIni("zlmlink.ini"));
      EXPECT_FALSE(l.SaveCache("zlmlink.zlm"));
      // Areas loaded against an incomplete link list lose the links it lacks, even when their own
      // file is good. The area list must therefore take over the incomplete mark, or saving it
      // would remove those links for good.
      std::unique_ptr<AreaList> against = AreaList::LoadIni("zlmarea.ini", &l);
      EXPECT_TRUE(against->incomplete());
    }
    AreaList a(10, 10);
    // Uses the intact list from the INI file, not the one just damaged, so the status depends on
    // the area cache alone.
    EXPECT_EQ(ReadAreaCache("zlmarea.zlm", links.get(), &a), c.area);
    EXPECT_TRUE(a.incomplete());
    // Through the run object: status -999, and nothing is written back.
    run_->set_status(0);
    EXPECT_FALSE(run_->LoadAreaCache(links.get()));
    EXPECT_EQ(run_->status(), kStatusFatal);
    // Returns nothing to check. The comparison of the file bytes below shows that it wrote
    // nothing.
    run_->SaveAreaCache();
    EXPECT_FALSE(run_->area_list()->SaveIni("zlmarea.ini"));
    EXPECT_EQ(dir_.Read("zlmarea.zlm"), bad_area);
    EXPECT_EQ(dir_.Read("zlmlink.zlm"), bad_link);
  }
  EXPECT_TRUE(LogHas("Area Sign-error"));
  EXPECT_TRUE(LogHas("DatenStruktur-Versions-Fehler"));
  EXPECT_TRUE(LogHas("zlmarea.zlm korrupt"));
  EXPECT_TRUE(LogHas("Link Datenstruktur Versionsfehler"));
  EXPECT_TRUE(LogHas("zlmlink.zlm korrupt"));
  EXPECT_EQ(dir_.Read("zlmarea.ini"), Crlf({"[A]", "Link=2:240/5", "[B]"}));
  EXPECT_EQ(dir_.Read("zlmlink.ini"), Crlf({"[2:240/5]", "[2:240/6]"}));
}

// Tells "no cache yet" from "a cache that can't be read": both make the load return false, but
// only the second sets the fatal status.
TEST_F(DataFilesTest, MissingAndUnreadableAreaCache) {
  LinkList links(10, 10);
  run_->set_status(0);
  EXPECT_FALSE(run_->LoadAreaCache(&links));
  EXPECT_EQ(run_->status(), 0);  // no cache: not an error by itself
  // Even without a cache the run has a list, an empty one, so callers can go on and fill it from
  // the INI file.
  ASSERT_NE(run_->area_list(), nullptr);
  EXPECT_EQ(run_->area_list()->count(), 0);
  // A directory can be opened but not read as a file, and this holds for root too, where taking
  // away permissions would have no effect.
  std::filesystem::create_directory(Path("zlmarea.zlm"));  // exists, unreadable
  EXPECT_FALSE(run_->LoadAreaCache(&links));
  EXPECT_EQ(run_->status(), kStatusFatal);
  LinkList l(10, 10);
  EXPECT_FALSE(l.LoadCache("none.zlm"));
  EXPECT_TRUE(LogHas("zlmlink.zlm "));
}

TEST_F(DataFilesTest, RunObjectLoadsAndSavesTheLists) {
  dir_.Write("zlmlink.ini", kLinkIni);
  dir_.Write("zlmarea.ini", kAreaIni);
  run_->LoadLinkIni();
  ASSERT_NE(run_->link_list(), nullptr);
  run_->LoadAreaIni(run_->link_list());
  ASSERT_EQ(run_->area_list()->count(), 1);
  run_->SaveAreaCache();
  EXPECT_EQ(dir_.Read("zlmarea.zlm"), AsText(BuildAreaCache(*run_->area_list())));
  ASSERT_TRUE(run_->link_list()->SaveCache("zlmlink.zlm"));
  // The link list is loaded before the areas, which are then connected to the links of this newly
  // loaded list.
  ASSERT_TRUE(run_->LoadLinkCache());
  ASSERT_TRUE(run_->LoadAreaCache(run_->link_list()));
  Area* a = FindAreaByTag("fido.test", run_.get());
  ASSERT_NE(a, nullptr);
  // Compares pointers: the area refers to the run's own link object and not to a copy, so a change
  // to the link is seen through the area as well.
  EXPECT_EQ(a->links().At(0), run_->FindLink({2, 240, 5, 0}));
  EXPECT_EQ(run_->status(), 0);
}

// A failed assertion here leaves just this helper; the calling test is marked as failed but goes
// on.
void SetTime(const std::string& path, int64_t t) {
  ASSERT_EQ(zelmor::platform::SetFileTime(path, t), 0);
}

TEST_F(DataFilesTest, StartCompilesOnlyANewerIniFile) {
  // Caches whose contents differ from the INI files tell which was read.
  dir_.Write("zlmlink.ini", Crlf({"[2:240/5]", "sysop=from ini"}));
  dir_.Write("zlmarea.ini", Crlf({"[FROM.INI]", "Link=2:240/5"}));
  {
    std::unique_ptr<LinkList> l = LinkList::LoadIni("zlmlink.ini");
    // The change is made in memory and saved to the cache alone, so the INI file keeps "from ini"
    // and the name found later tells which file was read.
    l->At(0)->mutable_record().sysop = "from cache";
    ASSERT_TRUE(l->SaveCache("zlmlink.zlm"));
    std::unique_ptr<AreaList> a = AreaList::LoadIni("zlmarea.ini", l.get());
    a->At(0)->SetAreaName("FROM.CACHE");
    ASSERT_TRUE(WriteAreaCache("zlmarea.zlm", *a));
  }
  const int64_t t0 = 1700000000;
  // Times are set after all files are written, since writing would set them to now. The caches end
  // up 60 seconds newer than the INI files.
  for (const char* f : {"zlmlink.ini", "zlmarea.ini"}) SetTime(Path(f), t0);
  for (const char* f : {"zlmlink.zlm", "zlmarea.zlm"}) SetTime(Path(f), t0 + 60);
  const std::string dir = dir_.path() + "/";
  // The run object finds its data files through this variable, and the path ends with a slash.
  setenv("ZELMOR", dir.c_str(), 1);
  {
    // The inner block ends the run before the file times are changed, since a run may write its
    // lists when it ends.
    RunObjectPtr<TosserBase> run = MakeRunObject<TosserBase>(kQuietStart);
    ASSERT_NE(run->link_list(), nullptr);
    EXPECT_EQ(run->link_list()->At(0)->GetSysop(), "from cache");
    ASSERT_NE(run->area_list(), nullptr);
    EXPECT_NE(FindAreaByTag("FROM.CACHE", run.get()), nullptr);
  }
  // The INI files are now 60 seconds newer than the caches, so both must be compiled again.
  SetTime(Path("zlmlink.ini"), t0 + 120);
  SetTime(Path("zlmarea.ini"), t0 + 120);
  {
    RunObjectPtr<TosserBase> run = MakeRunObject<TosserBase>(kQuietStart);
    EXPECT_EQ(run->link_list()->At(0)->GetSysop(), "from ini");
    Area* a = FindAreaByTag("from.ini", run.get());
    ASSERT_NE(a, nullptr);
    // The area was compiled against the link list of the same start, so its link was found.
    EXPECT_EQ(a->links().count(), 1);
  }
  unsetenv("ZELMOR");
  // The compiled area list replaced its cache.
  AreaList back(10, 10);
  LinkList links(10, 10);
  ASSERT_TRUE(links.LoadCache("zlmlink.zlm"));
  EXPECT_EQ(ReadAreaCache("zlmarea.zlm", &links, &back), AreaCacheStatus::kOk);
  EXPECT_EQ(back.At(0)->GetAreaName(), "FROM.INI");
}

// Modification time to the nanosecond.
void SetTimeNs(const std::string& path, int64_t ns) {
  struct timespec times[2];
  // The first entry is the access time, and UTIME_OMIT leaves it as it is; the seconds are then
  // ignored.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(ns % 1000000000);
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// An edit of an INI file is compiled whenever the file is not older than
// its cache, to the nanosecond, or its size is not the one the cache was
// built from; only an older file of that very size keeps the cache.
TEST_F(DataFilesTest, StartCompilesEveryIniFileItsCacheDoesNotHold) {
  constexpr int64_t kSecond = 1000000000;
  // The fraction leaves room to move an INI file by half a second, to .6, and stay within the same
  // second.
  constexpr int64_t kCacheTime = int64_t{1700000000} * kSecond + 100000000;  // .1 s
  // Each row varies one condition, and compiled says whether the INI file should win. The rows
  // that are 60 seconds older would keep the cache by time alone, so there the size record
  // decides.
  const struct {
    const char* name;
    int64_t ini_time;  // relative to the caches'
    bool grow;         // a comment line more, same areas and links
    bool drop_size_record;
    bool compiled;
  } rows[] = {
      {"older, same size", -60 * kSecond, false, false, false},
      {"same second, later", 500000000, false, false, true},
      {"same instant", 0, false, false, true},
      {"older, other size", -60 * kSecond, true, false, true},
      {"older, no size record", -60 * kSecond, false, true, true},
  };
  const std::string dir = dir_.path() + "/";
  setenv("ZELMOR", dir.c_str(), 1);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string link_ini = Crlf({"[2:240/5]", "sysop=from ini"});
    std::string area_ini = Crlf({"[FROM.INI]", "Link=2:240/5"});
    // All files are made anew for each row, because the run of the row before may have rewritten
    // them.
    dir_.Write("zlmlink.ini", link_ini);
    dir_.Write("zlmarea.ini", area_ini);
    {
      std::unique_ptr<LinkList> l = LinkList::LoadIni("zlmlink.ini");
      std::unique_ptr<AreaList> a = AreaList::LoadIni("zlmarea.ini", l.get());
      l->At(0)->mutable_record().sysop = "from cache";
      a->At(0)->SetAreaName("FROM.CACHE");
      // Saving a cache also records the size of the INI file behind it, so this has to happen
      // before the INI file grows.
      ASSERT_TRUE(l->SaveCache("zlmlink.zlm"));
      ASSERT_TRUE(WriteAreaCache("zlmarea.zlm", *a));
    }
    if (r.grow) {
      // The comment line adds 10 bytes with its CR LF and changes no link, so the size is the one
      // sign that the file was edited.
      dir_.Write("zlmlink.ini", "; edited\r\n" + link_ini);
      dir_.Write("zlmarea.ini", "; edited\r\n" + area_ini);
    }
    if (r.drop_size_record) {
      std::filesystem::remove(Path("zlmlink.siz"));
      std::filesystem::remove(Path("zlmarea.siz"));
    }
    // Set after the last write, which would otherwise replace these times with the current one.
    for (const char* f : {"zlmlink.zlm", "zlmarea.zlm"}) SetTimeNs(Path(f), kCacheTime);
    for (const char* f : {"zlmlink.ini", "zlmarea.ini"}) {
      SetTimeNs(Path(f), kCacheTime + r.ini_time);
    }
    RunObjectPtr<TosserBase> run = MakeRunObject<TosserBase>(kQuietStart);
    ASSERT_NE(run->link_list(), nullptr);
    ASSERT_NE(run->area_list(), nullptr);
    EXPECT_EQ(run->link_list()->At(0)->GetSysop(), r.compiled ? "from ini" : "from cache");
    EXPECT_NE(FindAreaByTag(r.compiled ? "FROM.INI" : "FROM.CACHE", run.get()), nullptr);
  }
  unsetenv("ZELMOR");
}

// A list is written over an INI file only while the file is as the list
// knew it (read, compiled or written by it); the sysop's edit made in the
// meantime stays, and the refusal is logged.
TEST_F(DataFilesTest, IniFileChangedSinceItWasReadIsNotOverwritten) {
  const std::string sysop_area = Crlf({"[SYSOP.NEW]", "Basetyp=P", "Typ=E"});
  const std::string sysop_link = Crlf({"[2:240/9]", "sysop=Neu"});
  dir_.Write("zlmlink.ini", kLinkIni);
  dir_.Write("zlmarea.ini", kAreaIni);
  std::unique_ptr<LinkList> links = LinkList::LoadIni("zlmlink.ini");
  std::unique_ptr<AreaList> areas = AreaList::LoadIni("zlmarea.ini", links.get());
  // The list's own rewrites go on: the file is as the last write left it.
  ASSERT_TRUE(links->SaveIni("zlmlink.ini"));
  ASSERT_TRUE(links->SaveIni("zlmlink.ini"));
  ASSERT_TRUE(areas->SaveIni("copy.ini"));
  ASSERT_TRUE(areas->SaveIni("copy.ini"));
  // Now the sysop edits both files.
  dir_.Write("zlmlink.ini", dir_.Read("zlmlink.ini") + sysop_link);
  dir_.Write("zlmarea.ini", kAreaIni + sysop_area);
  // Cleared so that the messages checked below can come only from the refused saves.
  CapturedLog().clear();
  EXPECT_FALSE(links->SaveIni("zlmlink.ini"));
  EXPECT_FALSE(areas->SaveIni("zlmarea.ini"));
  EXPECT_NE(dir_.Read("zlmlink.ini").find("[2:240/9]"), std::string::npos);
  EXPECT_EQ(dir_.Read("zlmarea.ini"), kAreaIni + sysop_area);
  EXPECT_TRUE(LogHas("zlmarea.ini wurde seit dem Einlesen ge\x84ndert"));
  EXPECT_TRUE(LogHas("zlmlink.ini wurde seit dem Einlesen ge\x84ndert"));
  // A file the list never knew is not overwritten either; a new one is made.
  dir_.Write("other.ini", sysop_area);
  // The file exists but was neither read nor written by this list, so its content is unknown to it
  // and stays.
  EXPECT_FALSE(areas->SaveIni("other.ini"));
  EXPECT_EQ(dir_.Read("other.ini"), sysop_area);
  EXPECT_TRUE(areas->SaveIni("new.ini"));
  // Read again, the sysop's content is the list's.
  std::unique_ptr<AreaList> again = AreaList::LoadIni("zlmarea.ini", links.get());
  EXPECT_TRUE(again->SaveIni("zlmarea.ini"));
  EXPECT_NE(dir_.Read("zlmarea.ini").find("[SYSOP.NEW]"), std::string::npos);
}

// The whole story: a run is going on when the sysop adds an area; at its
// end the run would write its (changed) list; the sysop's area stays and
// the next start has it, however close in time the edit was.
TEST_F(DataFilesTest, SysopsEditDuringARunReachesTheNextStart) {
  dir_.Write("zlmlink.ini", kLinkIni);
  dir_.Write("zlmarea.ini", kAreaIni);
  const std::string dir = dir_.path() + "/";
  setenv("ZELMOR", dir.c_str(), 1);
  for (int round = 0; round < 2; ++round) {
    RunObjectPtr<TosserBase> run = MakeRunObject<TosserBase>(kQuietStart);
    ASSERT_NE(run->area_list(), nullptr);
    ASSERT_NE(FindAreaByTag("FIDO.TEST", run.get()), nullptr);
    if (round == 1) {
      EXPECT_NE(FindAreaByTag("SYSOP.NEW", run.get()), nullptr);
      // Leaving the loop ends this run too, while the variable that leads to its files is still
      // set.
      break;
    }
    dir_.Write("zlmarea.ini",
               dir_.Read("zlmarea.ini") + Crlf({"[SYSOP.NEW]", "Basetyp=P", "Typ=E"}));
    // Marked as changed so that the end of the run, at the closing brace, has a reason to write
    // both lists. The link file was not edited, so the refusal concerns the area file.
    run->area_list()->set_modified(true);
    run->link_list()->set_modified(true);
  }
  unsetenv("ZELMOR");
  EXPECT_NE(dir_.Read("zlmarea.ini").find("[SYSOP.NEW]"), std::string::npos);
}

}  // namespace
