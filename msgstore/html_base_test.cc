/*
 * Checks the HTML message area through the files it leaves on disk. The fixture creates and opens
 * an area in a temporary "www" directory, Msg fills a reusable message, and Page returns the raw
 * content of a file there. Expected pages are spelled out as literal text, so a changed byte in
 * the layout shows up. Other tests place files in the directory themselves, as another program
 * would, or make writes fail through a scoped fault plan.
 */
#include "msgstore/html_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msgstore/mem_msg.h"
#include "platform/fault_plan.h"
#include "platform/test_temp_dir.h"

namespace fs = std::filesystem;
namespace plat = zelmor::platform;

namespace {

// Opens both a message page and each block of the index, so a change to the shared head lines must
// be made here too.
const char kHead[] =
    "<HTML>\r\n<HEAD>\r\n"
    "   <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">\r\n"
    "   <META NAME=\"GENERATOR\" CONTENT=\"Zelmor\">\r\n"
    "</HEAD>\r\n";

class HtmlTest : public ::testing::Test {
 protected:
  // Create makes the directory; Open then scans it, so a test starts with an empty, numbered area.
  void SetUp() override {
    base_.SetPath(temp_.path() + "/www");
    ASSERT_EQ(base_.Create(0, 0), 0);
    ASSERT_EQ(base_.Open(), 0);
  }

  static MEMMSG* Msg(MEMMSG& m, const std::string& from, const std::string& subject,
                     const std::string& text) {
    m.Clear(kKindEchomail);
    m.header().FromName = from;
    m.header().ToName = "All";
    m.header().Subject = subject;
    m.SetText(text);
    return &m;
  }
  std::string Page(const std::string& name) const { return temp_.Read("www/" + name); }

  plat::TestTempDir temp_;
  HtmlBase base_;
};

TEST_F(HtmlTest, FirstPageAndIndexByTheLayout) {
  MEMMSG m;
  // The AREA, MSGID and PATH lines must be absent from the page expected below; only the two text
  // lines between them remain.
  ASSERT_EQ(base_.WriteMsg(Msg(m, "Joe Sysop", "Hello", "AREA:TEST\r\x01MSGID: 1:2/3 4\rLine one\rLine two\r\x01PATH: 2/3\r")),
            0);
  EXPECT_EQ(base_.GetCurrentMsgNum(), 1u);
  std::string page = std::string(kHead) +
                     "<BODY>\r\n"
                     "<B>From:</B> Joe Sysop&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; "
                     "<A HREF=\"areaidx.htm\">Back to Index</A> \r\n"
                     "<BR><B>To&nbsp;&nbsp;:</B> All\r\n"
                     "<HR WIDTH=\"100%\">\r\n"
                     "<BR><B>Subject: Hello</B>\r\n"
                     "<HR WIDTH=\"100%\">\r\n"
                     "<BR>Line one\r\n"
                     "<BR>Line two\r\n"
                     "<BR>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; <A HREF=\"htmidx.htm\">Back to Index</A> \r\n"
                     "</BODY>\r\n"
                     "</HTML>\r\n";
  EXPECT_EQ(Page("00000001.htm"), page);
  std::string block = std::string(kHead) +
                      "<BR><A HREF=\"00000001.htm\">00000001</A> Joe Sysop&nbsp;->Hello\r\n"
                      "</HTML>\r\n";
  EXPECT_EQ(Page("areaidx.htm"), block);
  ASSERT_EQ(base_.WriteMsg(Msg(m, "Ann", "Two", "x\r")), 0);
  EXPECT_TRUE(fs::exists(temp_.path() + "/www/00000002.htm"));
  std::string two = Page("areaidx.htm");
  // The index grows by appending: the first block must stay unchanged at the front, and the rest
  // must be exactly the second block.
  EXPECT_TRUE(two.starts_with(block));
  EXPECT_EQ(two.substr(block.size()),
            std::string(kHead) +
                "<BR><A HREF=\"00000002.htm\">00000002</A> Ann&nbsp;->Two\r\n</HTML>\r\n");
  EXPECT_EQ(base_.GetMsgCount(), 2u);
}

TEST_F(HtmlTest, EverythingFromTheMessageIsEscaped) {
  MEMMSG m;
  Msg(m, "<script>alert('x')</script>", "\"quoted\" <b>bold</b> & more",
      "<script>evil()</script>\r<img src=x onerror=\"y\">&amp;\r");
  m.header().ToName = "A & B <i>";
  ASSERT_EQ(base_.WriteMsg(&m), 0);
  std::string page = Page("00000001.htm");
  std::string index = Page("areaidx.htm");
  for (const std::string& s : {page, index}) {
    EXPECT_EQ(s.find("<script"), std::string::npos);
    // The pages' own tags are in capitals, so a lower-case "<b>" could only come from the message.
    EXPECT_EQ(s.find("<b>"), std::string::npos);
    EXPECT_EQ(s.find("\"quoted"), std::string::npos);
    EXPECT_NE(s.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(s.find("&quot;quoted&quot; &lt;b&gt;bold&lt;/b&gt; &amp; more"), std::string::npos);
  }
  EXPECT_NE(page.find("<BR>&lt;script&gt;evil()&lt;/script&gt;\r\n"), std::string::npos);
  // The "&amp;" in the message is plain text, so its ampersand is escaped again and shows as
  // "&amp;amp;".
  EXPECT_NE(page.find("<BR>&lt;img src=x onerror=&quot;y&quot;&gt;&amp;amp;\r\n"),
            std::string::npos);
  EXPECT_NE(page.find("<B>To&nbsp;&nbsp;:</B> A &amp; B &lt;i&gt;\r\n"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST_F(HtmlTest, LongBodyLinesContinueOnTheNextLine) {
  MEMMSG m;
  // 300 characters against a limit of 255 leave 45 for the second line.
  ASSERT_EQ(base_.WriteMsg(Msg(m, "A", "B", std::string(300, 'z') + "\r")), 0);
  std::string page = Page("00000001.htm");
  EXPECT_NE(page.find("<BR>" + std::string(255, 'z') + "\r\n<BR>" + std::string(45, 'z') + "\r\n"),
            std::string::npos);
}

TEST_F(HtmlTest, DeleteRemovesThePageButNotTheIndex) {
  MEMMSG m;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(base_.WriteMsg(Msg(m, "A", "S", "x\r")), 0);
  std::string index = Page("areaidx.htm");
  EXPECT_TRUE(base_.DeleteMsg(2));
  EXPECT_FALSE(fs::exists(temp_.path() + "/www/00000002.htm"));
  EXPECT_FALSE(base_.MsgExists(2));
  EXPECT_EQ(Page("areaidx.htm"), index);
  // Number 2 is gone, so the seek settles on the next higher page, 3.
  base_.SeekMsg(2);
  EXPECT_EQ(base_.GetCurrentMsgNum(), 3u);
  EXPECT_EQ(base_.GetMsgCount(), 2u);
}

TEST_F(HtmlTest, ReadingAPageBackGivesItsHtml) {
  MEMMSG m;
  ASSERT_EQ(base_.WriteMsg(Msg(m, "Joe", "Subj", "Body\r")), 0);
  base_.SeekMsg(1);
  ASSERT_TRUE(base_.MsgFound());
  MEMMSG back;
  ASSERT_EQ(base_.ReadMsg(&back), 0);
  EXPECT_TRUE(back.text().starts_with("<HTML>\r\n"));
  EXPECT_NE(back.text().find("<BR>Body\r\n"), std::string_view::npos);
  EXPECT_EQ(back.header().Attributes, MsgFlags::Sent | MsgFlags::Scanned);
  // ReadMsg gets no names from the page; they stand only in the HTML text.
  EXPECT_TRUE(back.header().FromName.empty());
  EXPECT_EQ(back.header().OrigAddr, FtnAddress{});
}

TEST_F(HtmlTest, NumberingFromTheDirectory) {
  // Only "<n:08>.htm" names are pages.
  temp_.Write("www/00000005.HTM", "x");
  // Too short for eight digits and an extension, like "abc.htm" below, while the upper-case ".HTM"
  // above is accepted.
  temp_.Write("www/12.htm", "x");
  temp_.Write("www/abc.htm", "x");
  temp_.Write("www/notes.txt", "keep");
  // These files were written after SetUp, so a new Open is needed to count them.
  ASSERT_EQ(base_.Open(), 0);
  EXPECT_EQ(base_.GetHighMsgNum(), 5u);
  EXPECT_EQ(base_.GetLowMsgNum(), 5u);
  EXPECT_EQ(base_.GetMsgCount(), 1u);
  // Another program took the next page meanwhile: it is passed over.
  temp_.Write("www/00000006.htm", "other");
  MEMMSG m;
  // The base still has 5 as its highest number and tries 6. It finds that page on disk, scans
  // again and takes 7.
  ASSERT_EQ(base_.WriteMsg(Msg(m, "A", "S", "x\r")), 0);
  EXPECT_EQ(base_.GetCurrentMsgNum(), 7u);
  EXPECT_EQ(Page("00000006.htm"), "other");
  base_.SetLastRead(3, 120);
  EXPECT_EQ(base_.GetLastRead(3), 120u);
  // Key 3 occupies bytes 6 and 7, which makes the file 8 bytes long.
  EXPECT_EQ(fs::file_size(temp_.path() + "/www/lastread"), 8u);
  // Erase removes numbered pages, the index and the last-read file; notes.txt has to survive.
  base_.Erase();
  EXPECT_EQ(Page("notes.txt"), "keep");
  EXPECT_FALSE(fs::exists(temp_.path() + "/www/areaidx.htm"));
  EXPECT_FALSE(fs::exists(temp_.path() + "/www/00000007.htm"));
  ASSERT_EQ(base_.Open(), 0);
  // The value for an empty area, the largest int32_t, whereas SeekLast gives 0.
  EXPECT_EQ(base_.GetLowMsgNum(), 2147483647u);
  EXPECT_EQ(base_.SeekLast(), 0u);
}

TEST_F(HtmlTest, MissingDirectoryAndFailedWrites) {
  HtmlBase none;
  none.SetPath(temp_.path() + "/nothere");
  EXPECT_EQ(none.Open(), MsgStatus::kNoDirectory);
  MEMMSG m;
  {
    plat::FaultPlan plan;
    // The fault hits the page alone, so a missing index shows that StoreMsg gave up before
    // reaching it.
    plan.path_contains = "00000001.htm";
    plan.disk_full = true;
    plat::ScopedFaultPlan scoped(plan);
    EXPECT_EQ(base_.WriteMsg(Msg(m, "A", "S", "x\r")), MsgStatus::kWriteError);
  }
  // No half page, no index line for it.
  EXPECT_FALSE(fs::exists(temp_.path() + "/www/00000001.htm"));
  EXPECT_FALSE(fs::exists(temp_.path() + "/www/areaidx.htm"));
  EXPECT_EQ(base_.GetMsgCount(), 0u);
  // The index page failing loses no message.
  {
    plat::FaultPlan plan;
    plan.path_contains = "areaidx";
    plan.disk_full = true;
    plat::ScopedFaultPlan scoped(plan);
    // The failed store used up no number, so this message becomes page 1.
    EXPECT_EQ(base_.WriteMsg(Msg(m, "A", "S", "x\r")), 0);
  }
  EXPECT_TRUE(fs::exists(temp_.path() + "/www/00000001.htm"));
}

}  // namespace
