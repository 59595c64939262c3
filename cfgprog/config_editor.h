#pragma once

// ConfigEditor: the run object of ZLMCFG. It owns the whole configuration
// through the mail processor's start-up and adds the setup dialogs, the
// list exports and imports and the statistics as virtual operations.
// Constructed quietly (no lock file, no path check).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/packer_defs.h"
#include "engine/mail_processor.h"

class Link;

class ConfigEditor : public MailProcessor {
 public:
  explicit ConfigEditor(uint16_t flags = kQuietStart);
  ~ConfigEditor() override;

  // --- the operations ZLMCFG adds, in their table order ---
  virtual void SaveLinkTemplate();
  virtual void LoadLinkTemplate();
  virtual bool ReadLinkTemplateCache();
  virtual void EditTosserSettings();
  virtual void EditMailerSetup();
  virtual void EditAutoExportNames();
  virtual void EditLimits();
  virtual void EditAkas();
  virtual void EditLinks();
  virtual void CheckAreaIniInUse();
  virtual void EditAreaMgrSetup();
  virtual void EditRouteFile();
  virtual void EditDirectories();
  virtual void EditInOutbound();
  virtual void EditDosPackers();
  virtual void EditOs2Packers();
  virtual void EditWinPackers();
  virtual void EditGroups();
  virtual void EditUplinks();
  virtual void EditAliases();
  // Takes the link out of every area and out of the link list (disposed).
  virtual bool CheckLinkExists(Link* link);
  virtual void EditAreas();
  virtual void EditAreasGlobally();
  virtual void EditLinksGlobally();
  virtual void ExportAreasBbsDialog();
  virtual void ExportTimEdDialog();
  virtual void ExportGoldEdDialog();
  virtual void ExportGoldEd25Dialog();
  virtual void ExportAreasLst();
  virtual void ExportAreaStatisticsDialog();
  virtual void WriteAreaStatistics(const std::string& groups, const std::string& file_name);
  virtual void ResetAreaStatistics();
  virtual void ExportLinkStatisticsDialog();
  virtual void WriteLinkStatistics(const std::string& groups, const std::string& file_name);
  virtual void ResetLinkStatistics();
  virtual void ExportAreaTagList();
  virtual void ExportUserAreaList();
  virtual void ExportSingleLinkList();
  virtual void ExportNoTrafficList();
  virtual void ExportPasswordList();
  virtual void ExportSquishCfgDialog();
  virtual void ExportAreaRuleList();
  virtual void RemoveQuietAreas();
  virtual void RemoveUnorderedAreas();
  virtual void ImportAreaDescriptions();
  virtual void ImportRuleFileNames();
  virtual void ImportAreasBbsDialog();
  virtual void ImportSquishCfgDialog();
  // How many files can be open at once, trying up to max.
  virtual uint16_t OpenFilesTest(uint16_t max);

  // Writes the link and/or area INI file under the multi-line lock.
  enum class ListSave { kOk, kLockHeld, kFailed };
  ListSave SaveListInis(bool links, bool areas);

  Link* link_template() const { return link_template_; }
  // The menu entry of the template: load or make it, edit it, save on OK.
  void EditLinkTemplate();

 protected:
  // The mail processor's start-up, then the groups file and the checks of
  // the areas' and links' own addresses.
  void StartUp() override;

 private:
  bool SaveAreaIni();
  bool SaveLinkIni();
  // After the directory dialog: opens (or offers to create) the netmail
  // folder of the settings as the run object's folder.
  void TestNetmailFolder();
  // One packer dialog; the command that ended it (cmYes and cmNo stand for
  // the third and fourth button). EditPackers chains them.
  uint16_t RunPackerDialog(PackerPlatform platform);
  void EditPackers(PackerPlatform platform);
  // After the limits dialog: can MaxFilesOpen files really be opened?
  void CheckOpenFiles(bool ended_with_ok);

  Link* link_template_ = nullptr;  // owned
};

// The editor of the running program, null while there is none.
extern ConfigEditor* g_config_editor;

// Runs one batch command of the command line (the parameters given);
// never starts the screen. Returns the exit code.
int RunBatchCommand(ConfigEditor& editor, const std::vector<std::string>& params);

// The usage text on the console.
void PrintSetupUsage();

// The password list of the links in the format the operator typed
// ("%PKTPWD", "%PWD", "%AKA" and plain words); the writer creates the file
// with mode 0600, and the export asks for format and file name.
std::vector<std::string> PasswordListLines(const LinkList* links, const std::string& format);
bool WritePasswordList(const LinkList* links, const std::string& format,
                       const std::string& file_name);
void RunPasswordListExport(ConfigEditor& editor);

// The plain area lists of the export menu (lines without ends): AREATAG.LST,
// AREARULE.LST, AREALink.LST (areas with at most one link) and AREAFlow.LST
// (areas without traffic), and the writer for such a list.
class AreaList;
struct DateTimeRec;
std::vector<std::string> AreaTagListLines(const AreaList* areas, const std::string& groups,
                                          bool descriptions);
std::vector<std::string> AreaRuleListLines(const AreaList* areas, const std::string& groups,
                                           bool descriptions);
std::vector<std::string> SingleLinkListLines(const AreaList* areas, const std::string& groups,
                                             const DateTimeRec& now);
std::vector<std::string> NoTrafficListLines(const AreaList* areas, const std::string& groups,
                                            int32_t today);
bool WriteExportList(const std::string& file_name, const std::vector<std::string>& lines);
// The export dialogs of these lists and of the two statistics; each asks
// for groups and a file name first.
void RunAreaStatisticsExport(ConfigEditor& editor);
void RunLinkStatisticsExport(ConfigEditor& editor);
void RunAreaTagListExport(ConfigEditor& editor, bool rules);
void RunSingleLinkListExport(ConfigEditor& editor);
void RunNoTrafficListExport(ConfigEditor& editor);
