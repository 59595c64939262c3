// End-to-end area-manager requests through the real zlm: MGR and NOTIFY.

#include <gtest/gtest.h>

#include "engine/area_manager_test_support.h"

namespace {

using namespace mgrtest;

// A padded tag as the replies show it, with its closing blank.
std::string PadLine(const std::string& tag) {
  // The dots fill the tag and its blank up to 40 characters: NEW.ECHO has 8, plus the blank makes
  // 9, so 31 dots follow. A tag of 39 characters or more gets no dots.
  std::string s = tag + " ";
  while (s.size() < 40) s += '.';
  return s + " ";
}

// Each test gets a fresh TossSetup with its own links and areas. Tests that need other files write
// them again before they run the program.
class AreaManagerTest : public ::testing::Test {
 protected:
  // One area that link 1 may order and three that it may not: FOREIGN.ECHO for its group,
  // HIGH.ECHO for its read level and NET.AREA for its kind.
  void SetUp() override {
    WriteMgrLinks(z_);
    std::string foreign = z_.Area("FOREIGN.ECHO", "E", "foreign", {});
    // This relies on Area() writing "Group=A". If that text were absent, find would return npos
    // and replace would throw std::out_of_range, failing every test of the fixture.
    foreign.replace(foreign.find("Group=A"), 7, "Group=B");
    z_.WriteAreas(z_.Area("NEW.ECHO", "E", "new", {}, "Desc=Neue Area\n") + foreign +
                  z_.Area("HIGH.ECHO", "E", "high", {}, "ReadLevel=200\n") +
                  z_.Area("NET.AREA", "N", "netarea", {}));
  }
  // Netmails and settings must be written before this call, as the program reads them while it
  // runs.
  RunResult Mgr() { return z_.Run({"mgr"}); }

  TossSetup z_;
};

TEST_F(AreaManagerTest, RequestConnectsAndDisconnects) {
  // The first line has a remark after the tag, which must not become part of it. The msgid is set
  // so that the reply can be checked for pointing back to it.
  PutNetmail(z_,
             {.lines = {"+NEW.ECHO ; bitte", "-TEST.ECHO", "UNKNOWN.ECHO", "---", "-OTHER.ECHO"},
              .msgid = "2:240/1 12345678"});
  RunResult r = Mgr();
  // The tests expect exit code 1, not 0, from a run that has handled requests.
  ASSERT_EQ(r.exit_code, 1) << r.out << z_.Log();
  EXPECT_NE(AreaSection(z_, "NEW.ECHO").find("Link=2:240/1"), std::string::npos)
      << AreaSection(z_, "NEW.ECHO");
  const std::string test = AreaSection(z_, "TEST.ECHO");
  EXPECT_EQ(test.find("Link=2:240/1"), std::string::npos) << test;
  // Only the sender's own link line may go; the other subscriber of the area has to stay.
  EXPECT_NE(test.find("Link=2:240/2"), std::string::npos) << test;
  // The line after "---" is not carried out.
  EXPECT_NE(AreaSection(z_, "OTHER.ECHO").find("Link=2:240/1"), std::string::npos);
  // An order for an unknown tag must not create a section in the area file.
  EXPECT_EQ(AreaSection(z_, "UNKNOWN.ECHO"), "");

  const std::vector<Stored> replies = MailTo(z_, kLink1);
  // All three answers share one netmail. ASSERT is needed here because replies[0] is read next.
  ASSERT_EQ(replies.size(), 1u) << AllText(replies);
  const Stored& reply = replies[0];
  EXPECT_EQ(reply.header.ToName, "Anna Eins");
  EXPECT_TRUE(SAMEADDR(reply.header.OrigAddr, kUs));
  EXPECT_TRUE(reply.header.Attributes & MsgFlags::Local);
  EXPECT_TRUE(reply.header.Attributes & MsgFlags::Private);
  EXPECT_NE(reply.text.find("\x01REPLY: 2:240/1 12345678"), std::string::npos) << reply.text;
  EXPECT_NE(reply.text.find(PadLine("NEW.ECHO") + " - bestellt\r"), std::string::npos)
      << reply.text;
  EXPECT_NE(reply.text.find(PadLine("TEST.ECHO") + " - abbestellt\r"), std::string::npos);
  EXPECT_NE(reply.text.find(PadLine("UNKNOWN.ECHO") + " - Area unbekannt\r"), std::string::npos);
  EXPECT_NE(reply.text.find("\r--- Zelmor v2.50\r"), std::string::npos);

  // The request is marked received and not answered twice.
  const std::vector<Stored> requests = MailTo(z_, kUs);
  // The request stays in the base, so the second run meets the same netmail again. An unchanged
  // count of one reply shows that it was passed over.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].header.Attributes & MsgFlags::Received);
  (void)Mgr();
  EXPECT_EQ(MailTo(z_, kLink1).size(), 1u);
}

TEST_F(AreaManagerTest, RefusedRequestsChangeNothing) {
  // Fields that a case leaves out keep the defaults of NetmailSpec, the ones other tests use for a
  // valid request from link 1. Each case therefore spoils only what it names.
  struct Case {
    const char* name;
    NetmailSpec request;
    const char* answer;
  };
  // The last two cases send the same request, since each case checks just one piece of the answer.
  const Case cases[] = {
      {"wrong password",
       {.subject = "FALSCH", .lines = {"+NEW.ECHO"}},
       "Falsches Areamgr-Passwort: FALSCH"},
      // Link 2 has no area-manager password: an empty subject must not do.
      {"link without password",
       {.from = "Bert Zwei", .orig = kLink2, .subject = "", .lines = {"+NEW.ECHO"}},
       "Falsches Areamgr-Passwort: "},
      {"unknown system",
       {.from = "Anna Eins", .orig = kStranger, .lines = {"+NEW.ECHO"}},
       "Ihr System ist hier nicht als Link eingetragen."},
      // ...and told which link carries its sysop's name.
      {"unknown system hint",
       {.from = "Anna Eins", .orig = kStranger, .lines = {"+NEW.ECHO"}},
       "Adresse: 2:240/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A setup for each case, apart from z_, so that every one can expect exactly one reply and an
    // area that starts without links.
    TossSetup z;
    WriteMgrLinks(z);
    z.WriteAreas(z.Area("NEW.ECHO", "E", "new", {}));
    PutNetmail(z, c.request);
    RunResult r = z.Run({"mgr"});
    // Searches for "Link=" without an address: nobody at all may have been connected, not just the
    // sender.
    EXPECT_EQ(AreaSection(z, "NEW.ECHO").find("Link="), std::string::npos)
        << AreaSection(z, "NEW.ECHO");
    // The answer goes to the address the request came from, even when that system is not a link.
    const std::vector<Stored> replies = MailTo(z, c.request.orig);
    ASSERT_EQ(replies.size(), 1u) << r.out << z.Log();
    EXPECT_NE(replies[0].text.find(c.answer), std::string::npos) << replies[0].text;
    // "abbestellt" and "ist bereits bestellt" contain this word too, so the one check rules out
    // all three answers.
    EXPECT_EQ(replies[0].text.find("bestellt"), std::string::npos) << replies[0].text;
  }
}

TEST_F(AreaManagerTest, TagsOfForbiddenCharactersAndOtherKindsAreRefused) {
  // One tag for each reason to refuse: a forbidden character, an area of another kind, the
  // bad-mail area, a foreign group and a level that is too high.
  PutNetmail(z_, {.lines = {"+BAD\"TAG", "+NET.AREA", "+BADMAIL", "+FOREIGN.ECHO", "+HIGH.ECHO"}});
  RunResult r = Mgr();
  const std::vector<Stored> replies = MailTo(z_, kLink1);
  ASSERT_EQ(replies.size(), 1u) << r.out << z_.Log();
  const std::string& t = replies[0].text;
  // The quote is dropped from the tag before it is looked up and shown, so the answer names
  // BADTAG.
  EXPECT_NE(t.find(PadLine("BADTAG") + " - Area unbekannt"), std::string::npos) << t;
  EXPECT_NE(t.find(PadLine("NET.AREA") + " - Area unbekannt"), std::string::npos) << t;
  EXPECT_NE(t.find(PadLine("BADMAIL") + " - Area unbekannt"), std::string::npos) << t;
  EXPECT_NE(t.find("FOREIGN.ECHO"), std::string::npos) << t;
  // The refusal for a foreign group names that group, unlike the plain "Area unbekannt" above.
  EXPECT_NE(t.find("Gruppe B"), std::string::npos) << t;
  EXPECT_NE(t.find("HIGH.ECHO"), std::string::npos) << t;
  // Checked apart from the answers, since a refusal in the text alone would not prove that the
  // area file was left alone.
  for (const char* tag : {"NET.AREA", "BADMAIL", "FOREIGN.ECHO", "HIGH.ECHO"}) {
    EXPECT_EQ(AreaSection(z_, tag).find("Link=2:240/1"), std::string::npos) << tag;
  }
  EXPECT_EQ(AreaSection(z_, "BAD\"TAG"), "");
}

TEST_F(AreaManagerTest, ListAndQueryAnswerInNetmailsOfTheirOwn) {
  // The subject holds the password and then two switches: -L asks for the list and -Q for the
  // query. The text adds one order, so three netmails are due.
  PutNetmail(z_, {.subject = std::string(kPassword) + " -L -Q", .lines = {"+NEW.ECHO"}});
  // This is the whole text of the area file, kept to show at the end that the run has rewritten
  // it.
  const std::string order_before = ReadFile(z_.cfg() + "zlmarea.ini");
  RunResult r = Mgr();
  const std::vector<Stored> replies = MailTo(z_, kLink1);
  // The short answers, the list and the query.
  ASSERT_EQ(replies.size(), 3u) << AllText(replies) << r.out << z_.Log();
  // Found by subject, so the test does not depend on the order in which the replies are stored.
  // The pointers refer into replies, which must not change while they are in use.
  const Stored* list = nullptr;
  const Stored* query = nullptr;
  for (const Stored& m : replies) {
    if (m.header.Subject.find("Areamgr: Verf") == 0) list = &m;
    if (m.header.Subject == "Areamgr: Bestellte Areas") query = &m;
  }
  // Stops the test here, before a missing reply is read through a null pointer.
  ASSERT_NE(list, nullptr) << AllText(replies);
  ASSERT_NE(query, nullptr) << AllText(replies);
  // Subject words run before the text: NEW.ECHO was not ordered yet.
  EXPECT_NE(list->text.find("*" + PAD("TEST.ECHO", 25) + " "), std::string::npos) << list->text;
  EXPECT_NE(list->text.find(" " + PAD("NEW.ECHO", 25) + " Neue Area"), std::string::npos)
      << list->text;
  EXPECT_NE(list->text.find("> Gruppe A"), std::string::npos);
  // These must be absent altogether, not just unmarked: the list names only what the link could
  // order.
  for (const char* hidden : {"FOREIGN.ECHO", "HIGH.ECHO", "NET.AREA", "BADMAIL", "DUPES"}) {
    EXPECT_EQ(list->text.find(hidden), std::string::npos) << hidden << "\n" << list->text;
  }
  // NEW.ECHO, OTHER.ECHO and TEST.ECHO are available. The last two were already ordered, which
  // gives the 2 in the next check.
  EXPECT_NE(list->text.find("> 3 Areas verfuegbar"), std::string::npos) << list->text;
  EXPECT_NE(list->text.find("> 2 Areas bestellt"), std::string::npos) << list->text;
  // The list comes in tag order: NEW before OTHER before TEST.
  EXPECT_LT(list->text.find("NEW.ECHO"), list->text.find("OTHER.ECHO"));
  EXPECT_LT(list->text.find("OTHER.ECHO"), list->text.find("TEST.ECHO"));
  EXPECT_NE(query->text.find("TEST.ECHO"), std::string::npos);
  EXPECT_NE(query->text.find("> 2 Areas bestellt"), std::string::npos) << query->text;
  // The area file keeps its own order although the lists were sorted.
  const std::string after = ReadFile(z_.cfg() + "zlmarea.ini");
  // The file order TEST, OTHER, NEW is the exact reverse of the tag order. If sorting touched the
  // real area list instead of a view of it, the saved file would show it.
  EXPECT_LT(after.find("[TEST.ECHO]"), after.find("[OTHER.ECHO]"));
  EXPECT_LT(after.find("[OTHER.ECHO]"), after.find("[NEW.ECHO]"));
  // Without a rewrite, the order checks above would only see the file as the setup left it.
  EXPECT_NE(order_before, after);  // NEW.ECHO was ordered
}

TEST_F(AreaManagerTest, RescanSendsOnlyConnectedEchoAreas) {
  // The areas that must be sent hold 2, 3 and 4 messages. The refused ones hold messages too, so
  // that a wrong rescan would show up in the outbound mail.
  PutEchomail(z_.cfg() + "bases/new", "NEW.ECHO", 2);
  PutEchomail(z_.cfg() + "bases/test", "TEST.ECHO", 3);
  PutEchomail(z_.cfg() + "bases/foreign", "FOREIGN.ECHO", 2);
  PutEchomail(z_.cfg() + "bases/bad", "BADMAIL", 2);
  PutEchomail(z_.cfg() + "bases/other", "OTHER.ECHO", 4);
  // %RESCAN comes first and covers the orders after it. OTHER.ECHO is cancelled and ordered again
  // in the same netmail, with R=1 limiting its rescan.
  PutNetmail(z_, {.lines = {"%RESCAN", "+NEW.ECHO", "+TEST.ECHO", "+BADMAIL", "+FOREIGN.ECHO",
                            "-OTHER.ECHO", "+OTHER.ECHO R=1", "+HIGH.ECHO"}});
  RunResult r = Mgr();
  ASSERT_EQ(r.exit_code, 1) << r.out << z_.Log();
  const std::vector<Stored> out = z_.OutboundFor(kLink1);
  std::map<std::string, int> per_area;
  for (const Stored& m : out) {
    // The first line of a packed echomail is its AREA line, so the text up to the first carriage
    // return serves as the key for counting.
    const size_t nl = m.text.find('\r');
    per_area[m.text.substr(0, nl)]++;
    EXPECT_NE(m.text.find("\x01RESCANNED 2:240/5810\r"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("SEEN-BY: 240/1"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("\x01PATH: 240/5810"), std::string::npos) << m.text;
  }
  EXPECT_EQ(per_area["AREA:NEW.ECHO"], 2) << z_.Log();
  // Already ordered: answered so, and rescanned all the same.
  EXPECT_EQ(per_area["AREA:TEST.ECHO"], 3);
  // Re-ordered with R=1: from the highest number less one.
  EXPECT_EQ(per_area["AREA:OTHER.ECHO"], 2);
  // Uses count() because operator[] would insert an entry with 0 for a missing key.
  EXPECT_EQ(per_area.count("AREA:BADMAIL"), 0u);
  EXPECT_EQ(per_area.count("AREA:FOREIGN.ECHO"), 0u);
  // 2 + 3 + 2. The sum also catches messages under a tag that is not checked by name.
  EXPECT_EQ(out.size(), 7u);
  // Link 2 must get nothing: a rescan goes to the link that asked, not to every subscriber.
  EXPECT_TRUE(z_.OutboundFor(kLink2).empty());
  const std::vector<Stored> replies = MailTo(z_, kLink1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_NE(replies[0].text.find(PadLine("TEST.ECHO") + " - ist bereits bestellt"),
            std::string::npos)
      << replies[0].text;
  // One closing line for each area rescanned: NEW.ECHO, TEST.ECHO and OTHER.ECHO. The refused tags
  // add none.
  EXPECT_EQ(Count(replies[0].text, "Rescan beendet."), 3u) << replies[0].text;
}

TEST_F(AreaManagerTest, PasswordChangesNeedTheFlagAndAFittingLength) {
  // Replaces the link file from SetUp, this time with the flag that permits password changes.
  WriteMgrLinks(z_, "ChangePwdOk=1\n");
  // Two characters are too few and sixteen too many, while five are accepted. The packet password
  // is given with an equals sign instead of a blank, so both spellings are covered.
  PutNetmail(z_, {.lines = {"%PWD AB", "%PWD 1234567890123456", "%PKTPWD=PKT1", "%PWD NEUES"}});
  RunResult r = Mgr();
  const std::vector<Stored> replies = MailTo(z_, kLink1);
  ASSERT_EQ(replies.size(), 1u) << r.out << z_.Log();
  const std::string& t = replies[0].text;
  EXPECT_NE(t.find("Areamgr-Passwort zu kurz"), std::string::npos) << t;
  EXPECT_NE(t.find("Areamgr-Passwort zu lang"), std::string::npos) << t;
  EXPECT_NE(t.find("Paket-Passwort ge"), std::string::npos) << t;
  // The replies alone would not show that the new values were saved, so the link file is read
  // back.
  const std::string links = ReadFile(z_.cfg() + "zlmlink.ini");
  EXPECT_NE(links.find("mgrpwd=NEUES"), std::string::npos) << links;
  EXPECT_NE(links.find("pktpwd=PKT1"), std::string::npos) << links;

  // The second half repeats a valid change without the flag. It needs its own setup because the
  // link file in z_ has been changed by now.
  TossSetup z;
  WriteMgrLinks(z);
  PutNetmail(z, {.lines = {"%PWD NEUES"}});
  (void)z.Run({"mgr"});
  const std::vector<Stored> refused = MailTo(z, kLink1);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].text.find("nicht freigegeben"), std::string::npos) << refused[0].text;
  // The refusal must leave the old password in the file.
  EXPECT_NE(ReadFile(z.cfg() + "zlmlink.ini").find("mgrpwd=GEHEIM"), std::string::npos);
}

TEST_F(AreaManagerTest, NotifySendsEachNotifyLinkItsStatus) {
  // Links 1 and 3 have Notify set and link 2 has not. Only link 3 has a packet limit, so both
  // forms of the size line occur.
  WriteMgrLinks(z_, "Notify=1\n",
                "[2:240/3]\nsysop=Carl Drei\nmgrpwd=DREI\nlevel=10\ngroup=A\nNotify=1\n"
                "MaxPktSize=2048000\n\n");
  // The star stands for all links with Notify set; further down a single address is given instead.
  RunResult r = z_.Run({"notify", "*"});
  EXPECT_EQ(r.exit_code, 1) << r.out << z_.Log();
  const std::vector<Stored> one = MailTo(z_, kLink1);
  const std::vector<Stored> three = MailTo(z_, FtnAddress{2, 240, 3, 0});
  ASSERT_EQ(one.size(), 1u) << z_.Log();
  ASSERT_EQ(three.size(), 1u) << z_.Log();
  EXPECT_TRUE(MailTo(z_, kLink2).empty());
  EXPECT_EQ(three[0].header.Subject, "Areamgr: Status");
  // 2048000 / 1024 = 2000.
  EXPECT_NE(three[0].text.find("2000 kB"), std::string::npos) << three[0].text;
  EXPECT_NE(one[0].text.find(" no Limit"), std::string::npos) << one[0].text;
  // The request itself is never stored.
  EXPECT_TRUE(MailTo(z_, kUs).empty());

  // With a command after the address, the link gets the answer to that command instead of its
  // status.
  RunResult list = z_.Run({"notify", "2:240/1", "%query"});
  const std::vector<Stored> after = MailTo(z_, kLink1);
  // The status from the first run is still in the base, so the query is the second netmail.
  ASSERT_EQ(after.size(), 2u) << list.out << z_.Log();
  EXPECT_EQ(after[1].header.Subject, "Areamgr: Bestellte Areas");
}

TEST_F(AreaManagerTest, HelpRuleFileAndKilledRequest) {
  // Each setting has its check below: the request is deleted, the replies carry KillSent, a start
  // message is sent for the new area, and the sender's name is the configured one.
  z_.WriteIni("",
              "[AREAMGR]\nKILLAREAMGRREQ=1\nKILLAREAMGRMSG=1\nSENDSTARTMSG=1\n"
              "AreaMgrMsgFrom=Areafix Robot\n");
  WriteFile(z_.cfg() + "AREAFIX.HLP", "Hilfe Zeile eins\r\nHilfe Zeile zwei\r\n");
  WriteFile(z_.cfg() + "new.rul", "Regel eins\r\n");
  z_.WriteAreas(z_.Area("NEW.ECHO", "E", "new", {},
                        "RuleFile=" + z_.cfg() + "new.rul\nOrigin=Der Ursprung\n"));
  PutNetmail(z_, {.lines = {"%HELP", "+NEW.ECHO"}});
  RunResult r = Mgr();
  // Here the request has to be gone, where the default only marks it received.
  EXPECT_TRUE(MailTo(z_, kUs).empty()) << "request not deleted\n" << z_.Log();
  const std::vector<Stored> replies = MailTo(z_, kLink1);
  // The help text and the answer to the order come as separate netmails, the help first.
  ASSERT_EQ(replies.size(), 2u) << AllText(replies) << r.out << z_.Log();
  EXPECT_EQ(replies[0].header.Subject, "Areamgr-Hilfe");
  // The file ends its lines with CR LF, but the message has only the CR.
  EXPECT_NE(replies[0].text.find("Hilfe Zeile eins\rHilfe Zeile zwei\r"), std::string::npos)
      << replies[0].text;
  for (const Stored& m : replies) {
    EXPECT_EQ(m.header.FromName, "Areafix Robot");
    EXPECT_TRUE(m.header.Attributes & MsgFlags::KillSent);
  }
  const std::vector<Stored> out = z_.OutboundFor(kLink1);
  // The rule file goes out as echomail in the ordered area, not as another netmail.
  ASSERT_EQ(out.size(), 1u) << z_.Log();
  EXPECT_EQ(out[0].header.Subject, "Area-Rule / Startmsg");
  // With start position 0, rfind can match only at the very beginning, which makes it a prefix
  // test.
  EXPECT_EQ(out[0].text.rfind("AREA:NEW.ECHO\r", 0), 0u) << out[0].text;
  EXPECT_NE(out[0].text.find("Regel eins\r"), std::string::npos) << out[0].text;
  EXPECT_NE(out[0].text.find(" * Origin: Der Ursprung (2:240/5810)"), std::string::npos)
      << out[0].text;
}

TEST_F(AreaManagerTest, PatternsOrderAndCancelManyAreas) {
  std::string areas;
  // XFIDO and GER.INFO are the counterexamples: both contain the text of a pattern, but not at the
  // end where the pattern is fixed. FIDO* must begin the tag and *.GER must close it.
  for (const char* tag : {"FIDO.ONE", "FIDO.TWO", "XFIDO", "TALK.GER", "CHAT.GER", "GER.INFO"}) {
    areas += z_.Area(tag, "E", "", {});
  }
  // Already connected and mandatory, so that the cancel pattern below has one match it may not
  // carry out.
  z_.WriteAreas(areas + z_.Area("KEEP.GER", "E", "", {"2:240/1"}, "Mandatory=1\n"));
  PutNetmail(z_, {.lines = {"+FIDO*", "+*.GER", "%PAUSE", "%NEWAREAINFO-"}});
  RunResult r = Mgr();
  for (const char* tag : {"FIDO.ONE", "FIDO.TWO", "TALK.GER", "CHAT.GER"}) {
    EXPECT_NE(AreaSection(z_, tag).find("Link=2:240/1"), std::string::npos) << tag << z_.Log();
  }
  for (const char* tag : {"XFIDO", "GER.INFO"}) {
    EXPECT_EQ(AreaSection(z_, tag).find("Link=2:240/1"), std::string::npos) << tag;
  }
  const std::string links = ReadFile(z_.cfg() + "zlmlink.ini");
  // Cuts the file at the heading of link 2, so that flags of other links can't satisfy the checks.
  // This relies on link 1 standing first.
  const std::string link1 = links.substr(0, links.find("[2:240/2]"));
  EXPECT_NE(link1.find("Passive=1"), std::string::npos) << link1;
  EXPECT_EQ(link1.find("NewAreaInfo=1"), std::string::npos) << link1;

  // A new netmail for a second run. The pattern meets TALK.GER, CHAT.GER and KEEP.GER, and only
  // the last may remain.
  PutNetmail(z_, {.lines = {"-*.GER", "%RESUME"}});
  r = Mgr();
  for (const char* tag : {"TALK.GER", "CHAT.GER"}) {
    EXPECT_EQ(AreaSection(z_, tag).find("Link=2:240/1"), std::string::npos) << tag << z_.Log();
  }
  // A mandatory area stays and says so.
  EXPECT_NE(AreaSection(z_, "KEEP.GER").find("Link=2:240/1"), std::string::npos);
  // Not matched by *.GER, so the order from the first run must still stand.
  EXPECT_NE(AreaSection(z_, "FIDO.ONE").find("Link=2:240/1"), std::string::npos);
  const std::vector<Stored> replies = MailTo(z_, kLink1);
  // The base holds the replies of both runs by now, so all of them are searched together.
  EXPECT_NE(AllText(replies).find("Area KEEP.GER ist eine Pflicht-Area"), std::string::npos)
      << AllText(replies);
  EXPECT_EQ(ReadFile(z_.cfg() + "zlmlink.ini").find("Passive=1"), std::string::npos);
}

TEST_F(AreaManagerTest, LongReplyIsSplitAfterFiveHundredLines) {
  std::string areas;
  for (int i = 0; i < 520; ++i) {
    // The numbers run from 1000 to 1519, so every tag starts with AREA1. The 60 characters of
    // description exceed the one-line limit and make two reply lines for each area: 1040 in all,
    // enough for three parts of 500 lines.
    areas += TossSetup::AreaLines("AREA" + std::to_string(1000 + i), "E", "", {},
                                  "Desc=" + std::string(60, 'd') + "\n");
  }
  z_.WriteAreas(areas);
  PutNetmail(z_, {.lines = {"%LIST"}});
  RunResult r = Mgr();
  const std::vector<Stored> replies = MailTo(z_, kLink1);
  ASSERT_GE(replies.size(), 3u) << r.out << z_.Log();
  size_t listed = 0;
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i].header.Subject.find("Areamgr: Verf"), 0u);
    // Every part except the last has to announce that another follows.
    const bool continued = replies[i].text.find("Fortsetzung in der n") != std::string::npos;
    EXPECT_EQ(continued, i + 1 < replies.size()) << i;
    // The blank before the tag is the mark of an area that is not ordered. Each area matches once,
    // because its second line holds only description.
    listed += Count(replies[i].text, "\r AREA1");
  }
  // No area is lost across the parts.
  EXPECT_EQ(listed, 520u);
  // With TEST.ECHO and OTHER.ECHO of the setup.
  EXPECT_NE(replies.back().text.find("> 522 Areas verfuegbar"), std::string::npos);
}

TEST_F(AreaManagerTest, StatusShowsRoutesAndAvailListsUplinkFiles) {
  // A comment line, a route for link 1 with a remark behind it, and one for link 2 that must not
  // be shown.
  WriteFile(z_.cfg() + "zlmroute.cfg", "; Routing\r\n2:240/1 2:*   ; alles\r\n2:240/2 3:*\r\n");
  // The empty line and the indented one test that blank lines are dropped and the others trimmed.
  WriteFile(z_.cfg() + "up.lst", "UP.ECHO   Beim Uplink\r\n\r\n   UP.TWO\r\n");
  WriteFile(z_.cfg() + "zlmuplnk.ini",
            "[UpLink1]\nZONE=2\nAKA=2:240/2\nGROUP=A\nECHOLISTFILE=up.lst\n"
            "[UpLink2]\nZONE=2\nAKA=2:240/2\nGROUP=B\nECHOLISTFILE=b.lst\n");
  PutNetmail(z_, {.lines = {"%STATUS", "%AVAIL", "+NEW.ECHO"}});
  RunResult r = Mgr();
  const std::vector<Stored> replies = MailTo(z_, kLink1);
  ASSERT_EQ(replies.size(), 3u) << AllText(replies) << r.out << z_.Log();
  // The uplink list is closed: the next answer comes in a netmail of its own.
  EXPECT_EQ(replies[1].text.find("NEW.ECHO"), std::string::npos) << replies[1].text;
  EXPECT_NE(replies[2].text.find(PadLine("NEW.ECHO")), std::string::npos) << replies[2].text;
  EXPECT_EQ(replies[0].header.Subject, "Areamgr: Status");
  const std::string& status = replies[0].text;
  EXPECT_NE(status.find("Ihr Link ist aktiv"), std::string::npos) << status;
  // The carriage return right after the star shows that both the remark and the blanks before it
  // were cut off.
  EXPECT_NE(status.find("   2:240/1 2:*\r"), std::string::npos) << status;
  EXPECT_EQ(status.find("3:*"), std::string::npos) << status;
  EXPECT_NE(status.find("A - "), std::string::npos) << status;
  EXPECT_EQ(replies[1].header.Subject, "Areas beim Uplink der Gruppe A");
  // The gap inside the first line is kept, while the empty line and the indent of the second are
  // gone.
  EXPECT_NE(replies[1].text.find("UP.ECHO   Beim Uplink\rUP.TWO\r"), std::string::npos)
      << replies[1].text;

  // Without an uplink file for the link's groups the own list is sent.
  TossSetup z;
  WriteMgrLinks(z);
  // This file exists, so only the group of its uplink can be the reason that it is not sent.
  WriteFile(z.cfg() + "b.lst", "B.ECHO\r\n");
  WriteFile(z.cfg() + "zlmuplnk.ini",
            "[UpLink1]\nZONE=2\nAKA=2:240/2\nGROUP=B\nECHOLISTFILE=b.lst\n");
  PutNetmail(z, {.lines = {"%AVAIL"}});
  (void)z.Run({"mgr"});
  const std::vector<Stored> own = MailTo(z, kLink1);
  // One netmail with the notice, then the list as another.
  ASSERT_EQ(own.size(), 2u) << AllText(own) << z.Log();
  EXPECT_EQ(own[0].header.Subject, "Areamgr: Areas");
  EXPECT_NE(own[0].text.find("Keine Area-Liste eines Uplinks"), std::string::npos);
  EXPECT_NE(own[1].text.find("*" + PAD("TEST.ECHO", 25)), std::string::npos) << own[1].text;
}

TEST_F(AreaManagerTest, ReplyFullBeforeFiveHundredLinesIsSplitToo) {
  std::string help;
  // 400 lines stay below the 500-line limit. Each has 205 characters and a line end, about 82000
  // in all, so a split can only come from the size of the text.
  for (int i = 0; i < 400; ++i)
    help += "H" + std::to_string(1000 + i) + std::string(200, 'x') + "\r\n";
  WriteFile(z_.cfg() + "AREAFIX.HLP", help);
  PutNetmail(z_, {.lines = {"%HELP"}});
  RunResult r = Mgr();
  const std::vector<Stored> replies = MailTo(z_, kLink1);
  ASSERT_GE(replies.size(), 2u) << r.out << z_.Log();
  size_t lines = 0;
  for (const Stored& m : replies) {
    EXPECT_EQ(m.header.Subject, "Areamgr-Hilfe");
    // Matches only a line that is whole up to its end, so a line cut in two at the split would be
    // missing from the sum.
    lines += Count(m.text, std::string(200, 'x') + "\r");
  }
  EXPECT_EQ(lines, 400u);
  // The last line is numbered 1000 + 399 and must come in the last part, so nothing was dropped at
  // the end.
  EXPECT_NE(replies.back().text.find("H1399"), std::string::npos);
}

}  // namespace
