// The export menu's area configurations, AREAS.LST and the user-defined
// list, driven through their dialogs on a memory screen. Each file is
// compared with a golden text written from the formats, and every export
// is run a second time on its own output.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "baselib/dates.h"
#include "baselib/log_hook.h"
#include "cfgprog/cfg_test_support.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/config_exports.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "tui/application.h"
#include "tui/keys.h"
#include "tui/memory_backend.h"

namespace {

// Fills up to n columns but does not cut: a text longer than n comes back unchanged, so the golden
// lines keep overlong names.
std::string Pad(std::string s, size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

// The last line gets its CR LF as well, so an expected text matches a file only if that ends in a
// line break.
std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Gives each test a started editor with five areas of known content. The working directory is the
// setup's own, so file names without a path, such as the exports' defaults, land there.
class ConfigExportsTest : public ::testing::Test {
 protected:
  ConfigExportsTest() {
    // Set before the editor is made, so that its start can find the configuration of this setup.
    setenv("ZELMOR", setup_.cfg().c_str(), 1);
    editor_ = std::make_unique<ConfigEditor>();
    editor_->Start();
    EXPECT_EQ(editor_->status(), 0);
    old_cwd_ = cfgtest::fs::current_path();
    cfgtest::fs::current_path(setup_.cfg());
    GlobalSettings& s = editor_->settings();
    // These values appear in the golden texts: the netmail base and path as TimEd's "NetFolder"
    // line, the Hudson path in both GoldED headers. The two file names are what the export boxes
    // propose.
    s.NetmailBaseType = 'J';
    s.NetmailPath = "C:\\NET\\NETMAIL";
    s.HMBPath = "C:\\HMB\\";
    s.EzyMsgBase.clear();
    s.JamLog.clear();
    s.AreasBBS = "areas.bbs";
    s.SquishCfg = "squish.cfg";
    AreaList* list = editor_->area_list();
    // Drops the areas that came with the setup, so the golden texts need to know only the ones
    // added below.
    list->FreeAll();
    // List order on purpose unsorted.
    Add("PASS.ECHO", 0, 'P', 'E', "C:\\PASS", "", 'A', {"2:240/5"});
    // Together the five areas use the base letters P, S, J, N and H once each, so a filter on base
    // letters shows up as a missing line.
    Add("SQ.LOCAL", 0, 'S', 'L', "C:\\SQ\\LOCAL", "", 'A', {});
    Add("ECHO.JAM", 0, 'J', 'E', "C:\\JAM\\ECHO", "Jam Echo", 'A', {"2:240/5", "2:240/6"});
    Add("MSG.NET", 0, 'N', 'N', "C:\\MSG\\NET\\", "Netmail", 'A', {});
    Area* hudson = Add("HUDSON.ECHO", 12, 'H', 'E', "", "", 'B', {});
    // Add gave this area the usual main address; clearing it covers areas without one. In the
    // TimEd text its line ends at "-H", with no "-P" part.
    hudson->mutable_record().Mainaka = FtnAddress{};
    header_ = "; created by " + g_program_name + " " + std::string(kProgramVersion) + "   " +
              DATETOSTRING(TODAY());
  }
  ~ConfigExportsTest() override {
    // The old directory is restored before setup_ is destroyed, and the editor goes while ZELMOR
    // still names its configuration.
    cfgtest::fs::current_path(old_cwd_);
    editor_.reset();
    unsetenv("ZELMOR");
  }

  // Makes an area and hands it to the editor's list, which owns it from then on; the returned
  // pointer is for further changes. Each link address must already be known to the editor,
  // otherwise the test fails and the area stays without that link.
  Area* Add(const std::string& tag, uint16_t nr, char base, char typ, const std::string& path,
            const std::string& desc, char group, const std::vector<std::string>& links) {
    auto* a = new Area();
    a->SetAreaName(tag);
    a->SetNr(nr);
    AreaRecord& r = a->mutable_record();
    r.Basetyp = base;
    r.Typ = typ;
    r.Path = path;
    r.Desc = desc;
    r.Group = group;
    r.Mainaka = FtnAddress{2, 240, 5810, 0};
    for (const std::string& text : links) {
      FtnAddress address{};
      EXPECT_TRUE(ADDRSTRTOADDR(text, address));
      Link* link = editor_->FindLink(address);
      EXPECT_NE(link, nullptr) << text;
      if (link != nullptr) a->Connect(link, editor_->link_list());
    }
    EXPECT_TRUE(editor_->area_list()->Insert(a));
    return a;
  }

  // Runs an export twice and returns the file of the first run; the
  // second, on the first one's output, must give the same bytes. keys
  // scripts the dialogs; `again` is set for the second run.
  std::string RunTwice(const std::function<void(tui::MemoryBackend&, bool again)>& keys,
                       const std::function<void()>& run, const std::string& file) {
    std::string first;
    for (int pass = 0; pass < 2; ++pass) {
      // Each pass has its own screen and application, so no keys or windows carry over. The keys
      // are queued before run() because the dialogs take them while it executes.
      tui::MemoryBackend screen(80, 25);
      tui::Application app(&screen);
      keys(screen, pass == 1);
      run();
      // Keys left over mean that fewer dialogs appeared than the script answers, which the file
      // contents alone might not show.
      EXPECT_TRUE(screen.script_empty()) << "a dialog did not come";
      const std::string out = cfgtest::ReadFile(file);
      if (pass == 0) first = out;
      // Trivially true in the first pass; in the second it shows that an export depends neither on
      // its old output nor on an earlier run.
      EXPECT_EQ(out, first) << "the second run changed " << file;
    }
    return first;
  }

  cfgtest::CfgSetup setup_;
  std::unique_ptr<ConfigEditor> editor_;
  cfgtest::fs::path old_cwd_;
  std::string header_;
};

// Sort dialog: Down moves the choice to "Area Name", Enter is OK.
void SortByName(tui::MemoryBackend& s) {
  s.Key(tui::kbDown);
  s.Key(tui::kbEnter);
}

TEST_F(ConfigExportsTest, AreasBbsSortedByNameWithShortenedLinks) {
  const std::string out = RunTwice(
      [](tui::MemoryBackend& s, bool) {
        s.Key(tui::kbEnter);  // the file name box: the setting's name
        SortByName(s);
      },
      [&] { editor_->ExportAreasBbsDialog(); }, "areas.bbs");
  // Sorted by name, with MSG.NET, the netmail area, missing. The second link of ECHO.JAM is
  // shortened to "6" because zone and net repeat those of 2:240/5. HUDSON.ECHO is given by its
  // number 12 in place of a path, and PASS.ECHO has "P" there although a path is set.
  EXPECT_EQ(out, Lines({header_, ";", "=",
                        Pad("!C:\\JAM\\ECHO ECHO.JAM", 40) + "  2:240/5 6 ",
                        Pad("12 HUDSON.ECHO", 40) + "  ",
                        Pad("P PASS.ECHO", 40) + "  2:240/5 ",
                        Pad("$C:\\SQ\\LOCAL SQ.LOCAL", 40) + "  "}));
}

TEST_F(ConfigExportsTest, EditorConfigurationsKeepTheirBaseTypesInListOrder) {
  struct Case {
    const char* file;
    void (ConfigEditor::*dialog)();
    std::vector<std::string> lines;
  };
  const std::string aka = "2:240/5810";
  // PASS.ECHO is in neither text, since 'P' is not among the base letters of these exports. An
  // area without a description shows its name instead, as SQ.LOCAL does, and the path of MSG.NET
  // loses its closing backslash.
  const Case cases[] = {
      {"TimEDZLM.CFG",
       &ConfigEditor::ExportTimEdDialog,
       {header_, ";", "NetArea \"NetFolder\" NetFolder C:\\NET\\NETMAIL -J -Apk", ";",
        "LocalArea \"SQ.LOCAL\" SQ.LOCAL C:\\SQ\\LOCAL -$ -P" + aka,
        "EchoArea  \"Jam Echo\" ECHO.JAM C:\\JAM\\ECHO -J -P" + aka,
        "NetArea   \"Netmail\" MSG.NET C:\\MSG\\NET -P" + aka,
        "EchoArea  \"HUDSON.ECHO\" HUDSON.ECHO 12 -H"}},
      {"Gold-ZLM.CFG",
       &ConfigEditor::ExportGoldEdDialog,
       {header_, ";", "HUDSONPATH C:\\HMB\\",
        "AREA SQ.LOCAL \"SQ.LOCAL\" ME C:\\SQ\\LOCAL " + aka,
        "AREA ECHO.JAM \"Jam Echo\" JE C:\\JAM\\ECHO " + aka,
        "AREA MSG.NET \"Netmail\" FN C:\\MSG\\NET " + aka,
        "AREA HUDSON.ECHO \"HUDSON.ECHO\" HE  12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string out = RunTwice(
        [](tui::MemoryBackend& s, bool again) {
          s.Key(tui::kbEnter);        // the fixed default name
          // The first pass finds no file and gets no question. The second meets the file just
          // written, so it needs one more answer; without it the script would be one key short.
          if (again) s.Type("j");     // "vorhandene Datei überschreiben"
          s.Key(tui::kbEnter);        // the sort dialog: unsorted
        },
        [&] { (editor_.get()->*c.dialog)(); },
        c.file);
    EXPECT_EQ(out, Lines(c.lines));
  }
}

TEST_F(ConfigExportsTest, GoldEd25SortedByNumber) {
  const std::string aka = "2:240/5810";
  const std::string out = RunTwice(
      [](tui::MemoryBackend& s, bool again) {
        s.Key(tui::kbEnter);
        if (again) s.Type("j");
        // Five steps down from "unsortiert" (0) reach key 5, the last button.
        for (int i = 0; i < 5; ++i) s.Key(tui::kbDown);  // "AreaNummer"
        s.Key(tui::kbEnter);
      },
      [&] { editor_->ExportGoldEd25Dialog(); }, "Gold-ZLM.CFG");
  // Number 12 comes before the areas numbered 0. Those stand in reverse list order (MSG.NET,
  // ECHO.JAM, SQ.LOCAL), so the order of equal keys is part of what is checked here.
  EXPECT_EQ(out, Lines({header_, ";", "HUDSONPATH  C:\\HMB\\", "HUDSONSYSPATH C:\\HMB\\",
                        // The numbered area first, then the others; the
                        // quoted description ends in a blank of its own.
                        "AREADEF HUDSON.ECHO \"HUDSON.ECHO\"  B Echo Hudson  12 . (Loc)",
                        "AREADEF MSG.NET \"Netmail\"  A Net Fido C:\\MSG\\NET " + aka + " (Loc)",
                        "AREADEF ECHO.JAM \"Jam Echo\"  A Echo Jam C:\\JAM\\ECHO " + aka + " (Loc)",
                        "AREADEF SQ.LOCAL \"SQ.LOCAL\"  A Local Squish C:\\SQ\\LOCAL " + aka +
                            " (Loc)"}));
}

TEST_F(ConfigExportsTest, SquishConfigOfTheWholeList) {
  // One Enter is enough in both passes: this export asks neither for a sort order nor before
  // replacing its file.
  const std::string out = RunTwice([](tui::MemoryBackend& s, bool) { s.Key(tui::kbEnter); },
                                   [&] { editor_->ExportSquishCfgDialog(); }, "squish.cfg");
  // Of the five areas, the pass-through and the netmail area are expected. The first carries "-0"
  // and its link as "-p2:240/5"; the second has no links, and its line ends after the padded path
  // and one blank.
  EXPECT_EQ(out, Lines({Pad("EchoArea", 15) + " " + Pad("PASS.ECHO", 20) + " " +
                            Pad("C:\\PASS", 15) + " -0 -p2:240/5 ",
                        Pad("NetArea", 15) + " " + Pad("MSG.NET", 20) + " " +
                            Pad("C:\\MSG\\NET", 15) + " "}));
}

TEST_F(ConfigExportsTest, AreasLstOfOneLink) {
  const std::string out = RunTwice(
      [](tui::MemoryBackend& s, bool) {
        s.Type("2:240/5");
        s.Key(tui::kbEnter);
        s.Key(tui::kbEnter);  // AREAS.LST
      },
      [&] { editor_->ExportAreasLst(); }, "AREAS.LST");
  // Both areas connected to 2:240/5 appear in list order, not by name. ECHO.JAM is listed for this
  // link although 2:240/6 is connected to it too.
  EXPECT_EQ(out, Lines({"; Arealist fuer 2:240/5  created by " + g_program_name + " " +
                            std::string(kProgramVersion),
                        ";", "PASS.ECHO", "ECHO.JAM"}));
}

TEST_F(ConfigExportsTest, EditorExportRefusesANameThatCannotBeMade) {
  tui::MemoryBackend screen(80, 25);
  tui::Application app(&screen);
  screen.Key(tui::kbCtrlY);  // clear the default name
  screen.Type("nodir/x.cfg");
  screen.Key(tui::kbEnter);
  // Taken while the error box is still open; the Enter after it closes the box. No key is queued
  // for the sort dialog, as a refused name ends the export before it.
  screen.Snap();
  screen.Key(tui::kbEnter);
  editor_->ExportTimEdDialog();
  ASSERT_FALSE(screen.snaps().empty());
  EXPECT_NE(screen.snaps()[0].Text().find("ungueltiger Dateiname"), std::string::npos);
  EXPECT_FALSE(cfgtest::fs::exists("nodir"));
  // A cancelled sort leaves no empty file behind.
  tui::MemoryBackend screen2(80, 25);
  tui::Application app2(&screen2);
  screen2.Key(tui::kbEnter);
  // Esc answers the sort dialog. By then the default name has passed the creation test, so this
  // checks that the test file was erased.
  screen2.Key(tui::kbEsc);
  editor_->ExportTimEdDialog();
  EXPECT_FALSE(cfgtest::fs::exists("TimEDZLM.CFG"));
}

TEST_F(ConfigExportsTest, UserListFromTheTemplateAndTheSettingsKeepIt) {
  ExportDefinition& def = editor_->export_definition();
  def.name = "Meine Liste";
  def.file_name = "user.lst";
  // The width of a column is that of its whole bracket: 13 for the name, 6 for the base and 4 for
  // the number. "PASS.ECHO" is thus followed by four blanks and "12" by two.
  def.template_text = "[NAME       ]|[BASE]|[NR]";
  const std::string out = RunTwice(
      [](tui::MemoryBackend& s, bool) {
        s.Key(tui::kbEnter);  // Export
        s.Type("n");          // do not save the settings
      },
      [&] { editor_->ExportUserAreaList(); }, "user.lst");
  EXPECT_EQ(out, Lines({"; Meine Liste", "PASS.ECHO    |P     |0   ", "SQ.LOCAL     |S     |0   ",
                        "ECHO.JAM     |J     |0   ", "MSG.NET      |N     |0   ",
                        "HUDSON.ECHO  |H     |12  "}));

  // Cancel: typed text stays in the definition, nothing is written.
  cfgtest::fs::remove("user.lst");
  {
    tui::MemoryBackend screen(80, 25);
    tui::Application app(&screen);
    // Tab goes from the name to the file name, where the old text is cleared and a new one typed
    // before Esc cancels.
    screen.Key(tui::kbTab);
    screen.Key(tui::kbCtrlY);
    screen.Type("other.lst");
    screen.Key(tui::kbEsc);
    editor_->ExportUserAreaList();
  }
  // The bound field stores its text as the dialog closes, whatever ended it, so a cancel keeps the
  // typed name.
  EXPECT_EQ(def.file_name, "other.lst");
  EXPECT_FALSE(cfgtest::fs::exists("other.lst"));

  // An empty template: the error box, no file.
  def.template_text.clear();
  {
    tui::MemoryBackend screen(80, 25);
    tui::Application app(&screen);
    // Enter presses the default button "Export"; the empty template then brings up the error box,
    // which is captured before the last Enter closes it.
    screen.Key(tui::kbEnter);
    screen.Snap();
    screen.Key(tui::kbEnter);
    editor_->ExportUserAreaList();
    ASSERT_FALSE(screen.snaps().empty());
    EXPECT_NE(screen.snaps()[0].Text().find("No Exportdefinition"), std::string::npos);
  }
  EXPECT_FALSE(cfgtest::fs::exists("other.lst"));
}

// Needs no editor or screen, as the function works on a plain list. The letters, names and numbers
// are chosen so that list order, name order and number order all differ.
TEST(SortedExportListTest, KeysAndBaseLettersAndTheAreasStayOwned) {
  AreaList areas(10, 10);
  // ASSERT_TRUE leaves the enclosing function by a plain return, so this lambda must not return a
  // value.
  auto add = [&](const char* tag, char base, uint16_t nr) {
    auto* a = new Area();
    a->SetAreaName(tag);
    a->SetNr(nr);
    a->mutable_record().Basetyp = base;
    ASSERT_TRUE(areas.Insert(a));
  };
  add("B.ECHO", 'J', 3);
  add("A.ECHO", 'P', 1);
  add("C.ECHO", 'S', 2);
  auto names = [](const AreaList& l) {
    std::string s;
    for (const Area* a : l) s += a->GetAreaName() + " ";
    return s;
  };
  EXPECT_EQ(names(*SortedExportList(areas, 0, "")), "B.ECHO A.ECHO C.ECHO ");
  EXPECT_EQ(names(*SortedExportList(areas, 1, "")), "A.ECHO B.ECHO C.ECHO ");
  // The numbers 1, 2 and 3 belong to A, C and B, so this order cannot come from the names or from
  // the list.
  EXPECT_EQ(names(*SortedExportList(areas, 5, "")), "A.ECHO C.ECHO B.ECHO ");
  EXPECT_EQ(names(*SortedExportList(areas, 1, "JS")), "B.ECHO C.ECHO ");
  // Each sorted list above was destroyed at the end of its own statement. Counting and then
  // reading the names shows that the areas survived and that sorting did not reorder the source.
  EXPECT_EQ(areas.count(), 3);  // the sorted lists freed nothing
  EXPECT_EQ(names(areas), "B.ECHO A.ECHO C.ECHO ");
}

}  // namespace
