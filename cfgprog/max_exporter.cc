// Maximus 3.0 exporter. Maximus's own files stay untouched: the Squish and
// *.MSG areas go as message-area blocks into an extra control file that
// the sysop includes into the BBS configuration. The file is built in
// memory and replaced in one go at the end of the export.

#include "cfgprog/max_exporter.h"

#include <memory>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "baselib/paths.h"
#include "cfgprog/mailbox_exporter.h"
#include "config/area.h"

namespace {

constexpr char kIndent[] = "     ";

std::string StyleText(const AreaRecord& r) {
  std::string s = r.Basetyp == 'S' ? "Squish " : "*.MSG ";
  switch (r.Typ) {
    case kAreaNetmail:
      s += "Net Pvt Realname ";
      break;
    case kAreaEcho:
      s += "Echo Pub Realname ";
      break;
    case kAreaLocal:
      s += "Local Pub Pvt ";
      break;
    default:
      break;
  }
  return s;
}

}  // namespace

std::string MaximusAreaBlock(const Area& area) {
  const AreaRecord& r = area.record();
  const std::string name = area.GetAreaName();
  std::vector<std::string> lines;
  lines.push_back("");
  lines.push_back("MsgArea " + std::to_string(r.Nr));
  lines.push_back(std::string(kIndent) + "ACS   ZLMLevel" + std::to_string(r.ReadLevel));
  lines.push_back(std::string(kIndent) + "Desc  " + (r.Desc.empty() ? name : r.Desc));
  lines.push_back(std::string(kIndent) + "Style " + StyleText(r));
  if (r.Typ == kAreaEcho) lines.push_back(std::string(kIndent) + "Tag   " + name);
  if (r.Basetyp == 'N') lines.push_back(std::string(kIndent) + "Path  " + JUSTPATHNAME(r.Path));
  if (r.Basetyp == 'S') lines.push_back(std::string(kIndent) + "Path " + r.Path);
  if (r.Maxmsgs != 0)
    lines.push_back(std::string(kIndent) + "Renum Max " + std::to_string(r.Maxmsgs));
  if (r.Daysold != 0)
    lines.push_back(std::string(kIndent) + "Renum Days " + std::to_string(r.Daysold));
  if (r.Mainaka.zone != 0) {
    lines.push_back(std::string(kIndent) + "Origin " + ADDRTOADDRSTR(r.Mainaka) + " . " +
                    area.GetOrigin());
  }
  lines.push_back("End MsgArea");
  std::string block;
  for (const std::string& line : lines) block += line + "\r\n";
  return block;
}

namespace {

class MaximusExporter : public MailboxExporter {
 public:
  // The suite creates its own files with lower-case names.
  explicit MaximusExporter(const std::string& dir)
      : MailboxExporter(dir + "max.prn", dir + "zlmmarea.ctl") {
    if (status_ == kOk && file_.Load(config_file_, true) != 0) status_ = kOpenFailed;
  }

  bool UserOnline() override { return false; }
  bool RecordMatchesArea(const Area& /*area*/) override { return false; }
  bool ReadBoard(uint32_t /*n*/) override { return false; }
  void ClearBoard(uint32_t /*n*/) override {}
  bool AreaQualifies(const Area& area) override {
    const char t = area.record().Basetyp;
    return MailboxExporter::AreaQualifies(area) && (t == 'S' || t == 'N');
  }
  void SetName(const Area& area) override { area_ = &area; }
  bool WriteBoard(uint32_t n) override {
    if (status_ != kOk || area_ == nullptr) return false;
    text_ += MaximusAreaBlock(*area_);
    current_board_ = n;
    return true;
  }
  // The old control file is replaced even when no area qualifies.
  bool Commit() override {
    const auto* p = reinterpret_cast<const std::byte*>(text_.data());
    file_.SetBytes(std::vector<std::byte>(p, p + text_.size()));
    return file_.Commit() == 0;
  }

 private:
  BbsRecordFile file_{1};
  std::string text_;
  const Area* area_ = nullptr;
};

}  // namespace

std::unique_ptr<MailboxExporter> MakeMaximusExporter(const std::string& dir) {
  return std::make_unique<MaximusExporter>(dir);
}
