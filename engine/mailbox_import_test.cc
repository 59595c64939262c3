// End-to-end IMPORT through the real zlm: received netmail for this system
// goes into the BBS netmail area.

#include <gtest/gtest.h>

#include "engine/area_manager_test_support.h"

namespace {

using namespace mgrtest;

// Only the first of the five messages may pass. The others each break one rule: written locally,
// already sent, addressed to the area manager, or meant for another node.
TEST(MailboxImportTest, ReceivedNetmailForUsIsImportedOnce) {
  TossSetup z;
  z.WriteAreas(z.Area("NET.AREA", "N", "netarea", {}));
  PutNetmail(z, {.from = "Anna Eins",
                 .to = "Sysop",
                 .subject = "Hallo Sysop",
                 .lines = {"Importiere mich"},
                 .attributes = MsgFlags::Received});
  PutNetmail(z, {.to = "Sysop", .subject = "lokal", .attributes = MsgFlags::Local});
  PutNetmail(z, {.to = "Sysop", .subject = "gesendet", .attributes = MsgFlags::Sent});
  PutNetmail(z, {.to = "AreaFix", .subject = "GEHEIM"});
  PutNetmail(z, {.to = "Sysop", .dest = FtnAddress{2, 240, 99, 0}, .subject = "transit"});
  RunResult r = z.Run({"import"});
  EXPECT_EQ(r.exit_code, 0) << r.out << z.Log();
  std::vector<Stored> area = z.Base("netarea");
  ASSERT_EQ(area.size(), 1u) << z.Log();
  EXPECT_EQ(area[0].header.Subject, "Hallo Sysop");
  EXPECT_NE(area[0].text.find("Importiere mich"), std::string::npos);
  EXPECT_TRUE(area[0].header.Attributes & MsgFlags::Scanned);
  EXPECT_TRUE(area[0].header.Attributes & MsgFlags::Private);
  EXPECT_FALSE(area[0].header.Attributes & (MsgFlags::Local | MsgFlags::Received));
  const std::vector<Stored> folder = z.NetmailFolder();
  // Without KillSentNm the originals stay, in the order written, so index 0 is the imported one
  // and index 3 the request.
  ASSERT_EQ(folder.size(), 5u);
  EXPECT_TRUE(folder[0].header.Attributes & MsgFlags::Sent);
  EXPECT_TRUE(folder[0].header.Attributes & MsgFlags::Scanned);
  EXPECT_FALSE(folder[3].header.Attributes & MsgFlags::Sent);  // the area-manager request
  EXPECT_NE(z.Log().find("IMPORT"), std::string::npos);

  (void)z.Run({"import"});
  // The second run finds the Sent flag on the original and adds no second copy.
  EXPECT_EQ(z.Base("netarea").size(), 1u);
}

TEST(MailboxImportTest, KillSentRemovesTheImportedNetmail) {
  TossSetup z;
  z.WriteIni("KillSentNm=1\n");
  z.WriteAreas(z.Area("NET.AREA", "N", "netarea", {}));
  PutNetmail(z, {.to = "Sysop", .subject = "weg damit"});
  RunResult r = z.Run({"import"});
  EXPECT_EQ(z.Base("netarea").size(), 1u) << r.out << z.Log();
  // With KillSentNm the original is deleted once the copy is written, instead of being marked
  // Sent.
  EXPECT_TRUE(z.NetmailFolder().empty());
}

// One message serves all the spellings, since a refused import must leave it unchanged.
TEST(MailboxImportTest, RefusesToImportTheFolderIntoItself) {
  TossSetup z;
  // No netmail area at all.
  PutNetmail(z, {.to = "Sysop", .subject = "bleibt"});
  (void)z.Run({"import"});
  EXPECT_NE(z.Log().find("Keine Netmail-Area"), std::string::npos) << z.Log();
  // A netmail area that is the folder itself, however its path is spelled
  // (zlm runs in the configuration directory here).
  std::filesystem::create_directory_symlink(z.cfg() + "netmail", z.cfg() + "nm");
  // The relative spellings resolve against the working directory, which belongs to the whole test
  // process and is put back at the end.
  const fs::path old = fs::current_path();
  fs::current_path(z.cfg());
  for (const std::string& spelling :
       {z.Netmail(), std::string("./netmail/netmail"), std::string("netmail//./NETMAIL"),
        z.cfg() + "bases/../netmail/netmail", std::string("nm/netmail")}) {
    // Removes the log of the round before, whose refusal line would otherwise satisfy the check
    // for this spelling.
    fs::remove(z.cfg() + "ZELMOR.LOG");
    z.WriteAreas(TossSetup::AreaLines("SELF", "N", spelling, {}));
    RunResult r = z.Run({"import"});
    EXPECT_NE(z.Log().find("Netmail-Folder selbst"), std::string::npos)
        << spelling << "\n" << r.out << z.Log();
    const std::vector<Stored> folder = z.NetmailFolder();
    // A count of 2 would mean that the folder had received a copy of its own message.
    ASSERT_EQ(folder.size(), 1u) << spelling;
    EXPECT_FALSE(folder[0].header.Attributes & MsgFlags::Sent) << spelling;
  }
  fs::current_path(old);
}

}  // namespace
