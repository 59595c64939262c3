// The packer and outbound operations of TosserBase: packer definitions,
// outbound names, flow files, the ARCmail attach netmail and the archiver
// command of an existing archive.

#include "baselib/zllib.h"
#include "config/language_table.h"
#include "config/outbound.h"
#include "config/packer_defs.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) { LogHook(level, text, detail); }

void IniLog(int level, const std::string& text) { LogHook(static_cast<int16_t>(level), text, 4); }

}  // namespace

// Fills the same tables that LoadPackers reads into and SavePackers writes out.
void TosserBase::DefaultPackers() {
  FillDefaultPackers(&PackerTablesOf(*this), PackerProgramFinder(settings().PackerPath),
                     [](const std::string& text) { Log(-1, text, 4); });
}

void TosserBase::LoadPackers() {
  const std::string name = config_dir() + "zlmzip.ini";
  if (g_debug) Log(0, "Read " + name, 1);
  IniFile ini = IniFile::Load(name, &IniLog);
  // The tables and the settings are both passed for writing, since zlmzip.ini is read into both;
  // SavePackers takes its content from the same two.
  ReadPackerIni(ini, &PackerTablesOf(*this), &settings());
}

void TosserBase::SavePackers() {
  Log(0, "Write zlmzip.ini", 1);
  // Unlike the uplink and group files, this one is rewritten without a .bak copy.
  IniFile ini = IniFile::Init(config_dir() + "zlmzip.ini", &IniLog);
  WritePackerIni(PackerTablesOf(*this), settings(), &ini);
  (void)ini.Done();
}

std::string TosserBase::OutboundName(const FtnAddress& address, std::string_view extension,
                                     bool make_dirs) {
  OutboundLayout layout;
  layout.outbound = settings().Outbound;
  FtnAddress aka1{};
  // Without an own address, aka1 stays zero and so does the zone; has_aka1 tells that case apart.
  layout.has_aka1 = GetAka(1, &aka1);
  layout.aka1_zone = aka1.zone;
  return OutboundFileName(layout, address, extension, make_dirs);
}

bool TosserBase::WriteFlowFile(const std::string& file_name, const FtnAddress& address,
                               uint8_t flavour, uint8_t prefix_mode) {
  // The file is checked first, so a missing one neither gets a flow line nor causes directories to
  // be made.
  if (!FileExists(file_name)) {
    Log(-1, LanguageText(123) + " (" + file_name + ")", 4);
    return false;
  }
  // Directories may be made here because the flow file itself may have to be created.
  const std::string flow = OutboundName(address, FlowFileExtension(flavour), true);
  // The mailer reads the native path; the test for an existing line uses
  // the same form.
  switch (AppendFlowLine(flow, FlowFileLine(file_name, prefix_mode), NativePathOf(file_name))) {
    // A line that is already there counts as success, so calling again for the same file is
    // answered with true and adds no second line.
    case FlowAppend::kAdded:
    case FlowAppend::kPresent:
      return true;
    case FlowAppend::kCreateFailed:
      Log(-1, "kein *.FLO File generiert " + file_name, 1);
      return false;
    case FlowAppend::kAppendFailed:
      // A file the mailer would not learn about must not count as listed.
      Log(-1, "kein *.FLO File generiert " + file_name, 1);
      return false;
  }
  // Reached only with a value outside the cases above, which counts as failure.
  return false;
}

bool TosserBase::ArcmailAttachNetmail(const std::string& file_name, std::string_view to_name,
                                      const FtnAddress& dest, const FtnAddress& orig,
                                      uint8_t flavour) {
  // The netmail base is opened on first need and stays in the slot for later calls. While the slot
  // is null, each call tries to open it again.
  if (netmail_base_slot() == nullptr) {
    netmail_base_slot() = OpenMsgBase(settings().NetmailBaseType, settings().NetmailPath, 0);
  }
  // Borrowed pointer; the slot keeps the ownership.
  MsgBase* base = netmail_base_slot().get();
  if (base == nullptr) {
    Log(-1, "Error: Netmailfolder open error, ARCmail nicht geschrieben " + file_name, 4);
    return false;
  }
  // Set on each call, because the base may have been opened earlier by other code.
  base->SetDefaultZone(settings().DefaultZone);
  if (!FileExists(file_name)) {
    Log(-1, LanguageText(123) + " (" + file_name + ")", 4);
    return false;
  }
  MEMMSG msg;
  BuildArcmailAttach(&msg, file_name, to_name, dest, orig, flavour,
                     g_program_name + " v" + std::string(kProgramVersion));
  // WriteMsg reports success as 0, which becomes true here.
  return base->WriteMsg(&msg) == 0;
}

std::string TosserBase::BuildCommandForArchive(const std::string& archive,
                                               const std::string& second, bool use_list,
                                               bool is_add) {
  // The packer follows from the existing archive and not from a link's setting, so files are added
  // or extracted with the matching program. An unknown kind gives an empty command, which the
  // caller must not run.
  ArchiverKind kind = DetectArchiver(archive);
  if (kind == ArchiverKind::kUnknown) return {};
  return BuildPackerCommand(static_cast<int>(kind), archive, second, use_list, is_add,
                            PackerTablesOf(*this), settings().PackerPath);
}
