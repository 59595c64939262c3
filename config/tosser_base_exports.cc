// The run object's area-list exports and the automatic exports after a
// changed area list was saved.

#include <string>

#include "config/area_exports.h"
#include "config/area_list.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "msgstore/msg_base.h"

namespace {

// Gathers the settings and program data the writers need into one value, built anew for each
// export, so a changed setting takes effect at the next call.
AreaExportContext ExportContextOf(TosserBase& run) {
  const GlobalSettings& s = run.settings();
  AreaExportContext context;
  context.program_name = g_program_name;
  context.version = std::string(kProgramVersion);
  context.today = TODAY();
  context.HMBPath = s.HMBPath;
  context.EzyMsgBase = s.EzyMsgBase;
  context.JamLog = s.JamLog;
  context.GoldEdCfg = s.GoldEdCfg;
  context.NetmailBaseType = s.NetmailBaseType;
  context.NetmailPath = s.NetmailPath;
  // Without an open netmail base the board keeps the default of AreaExportContext.
  if (MsgBase* netmail = run.netmail_base()) context.netmail_board = netmail->GetBoard();
  return context;
}

}  // namespace

bool TosserBase::ExportAreasBbs(AreaList* areas, const std::string& file_name) {
  // False stands for a null list as well as for a failure reported by the writer; the other
  // exports follow the same rule.
  if (areas == nullptr) return false;
  return WriteAreasBbs(*areas, file_name, ExportContextOf(*this));
}

bool TosserBase::ExportTimEdConfig(AreaList* areas, const std::string& file_name) {
  if (areas == nullptr) return false;
  return WriteTimEdConfig(*areas, file_name, ExportContextOf(*this));
}

bool TosserBase::ExportGoldEdConfig(AreaList* areas, const std::string& file_name) {
  if (areas == nullptr) return false;
  return WriteGoldEdConfig(*areas, file_name, ExportContextOf(*this));
}

bool TosserBase::ExportGoldEd25Config(AreaList* areas, const std::string& file_name) {
  if (areas == nullptr) return false;
  return WriteGoldEd25Config(*areas, file_name, ExportContextOf(*this));
}

// Squish gets every area of the run object, whatever list is given.
bool TosserBase::ExportSquishConfig(AreaList* areas, const std::string& file_name) {
  // `areas` is tested but its content is not used. A null still refuses the export, even when the
  // run object has a list.
  if (areas == nullptr || area_list_ == nullptr) return false;
  return WriteSquishConfig(*area_list_, file_name);
}

void TosserBase::AutoExport() {
  if (area_list_ == nullptr) return;
  using Export = bool (TosserBase::*)(AreaList*, const std::string&);
  // Each row ties an option bit to the settings member with the file name and to the export
  // method. The pointers to members let one loop serve all rows, so a further automatic export
  // needs just one more row.
  struct Row {
    uint32_t option;
    std::string GlobalSettings::*file;
    Export run;
  };
  // The GoldED option writes the 2.5 format.
  static constexpr Row kRows[] = {
      {kOptAutoExportAreasBbs, &GlobalSettings::AreasBBS, &TosserBase::ExportAreasBbs},
      {kOptAutoExportTimEdCfg, &GlobalSettings::TimEdCfg, &TosserBase::ExportTimEdConfig},
      {kOptAutoExportGoldEdCfg, &GlobalSettings::GoldEdCfg, &TosserBase::ExportGoldEd25Config},
      {kOptAutoExportSquishCfg, &GlobalSettings::SquishCfg, &TosserBase::ExportSquishConfig},
  };
  for (const Row& row : kRows) {
    const std::string file = settings_.*row.file;
    // An export runs when its option is set and its file name is filled. With the TimEd and Squish
    // options on but SquishCfg empty, only the TimEd file is written. Results are dropped, so one
    // failed export does not hold up the next.
    if (TestOption(row.option) && !file.empty()) (void)(this->*row.run)(area_list_, file);
  }
}
