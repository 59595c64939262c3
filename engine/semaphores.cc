#include "engine/semaphores.h"

#include <ctime>

#include "baselib/zllib.h"
#include "config/settings.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "platform/file.h"
#include "platform/file_ops.h"

namespace pf = zelmor::platform;

namespace {

// An unset directory is never the current one.
bool MatchIn(const std::string& dir, const std::string& pattern, std::string* found) {
  if (dir.empty()) return false;
  const std::string name = NormalizeDirectory(dir) + pattern;
  if (!FileExists(name)) return false;
  *found = name;
  return true;
}

void CreateEmpty(const std::string& dir, const char* name) {
  if (dir.empty()) return;
  pf::File file;
  if (file.Open(NormalizeDirectory(dir) + name, pf::OpenMode::kCreate) == 0) {
    (void)file.Close();
  }
}

}  // namespace

std::string MailerBusyPattern(TosserBase& run, const FtnAddress& address) {
  switch (run.settings().MailerType) {
    case kMailerBinkley:
    case kMailerMcMail:
    case kMailerXenia:
      return run.OutboundName(address, "bsy", false);
    case kMailerFrontDoor:
    case kMailerTMail:
    case kMailerTMailBinkley:
      return HEXL(STRCRC(ADDRTOADDRSTR(address))) + ".*";
    default:
      return {};
  }
}

bool CheckMailerBusy(TosserBase* run, const FtnAddress& address) {
  if (run == nullptr || address.zone == 0) return false;
  const std::string pattern = MailerBusyPattern(*run, address);
  if (pattern.empty()) return false;
  const GlobalSettings& s = run->settings();
  std::string found = pattern;
  const bool by_outbound_name = s.MailerType == kMailerBinkley || s.MailerType == kMailerMcMail ||
                                s.MailerType == kMailerXenia;
  const bool busy = by_outbound_name ? FileExists(pattern)
                                     : MatchIn(s.MailerPath, pattern, &found) ||
                                           MatchIn(s.SemaphorePath, pattern, &found);
  if (!busy) return false;
  if (g_debug) LogHook(0, "Mailer BUSY erkannt, Semaphore " + found, 2);
  LogHook(0, "Node " + ADDRTOADDRSTR(address) + " ist online", 2);
  return true;
}

void CreateRescanFlags(TosserBase* run) {
  if (run == nullptr) return;
  const GlobalSettings& s = run->settings();
  // Names the suite makes are lower case; an existing flag of another
  // spelling is found without regard to case.
  switch (s.MailerType) {
    case kMailerInterMail:
      CreateEmpty(s.SemaphorePath, "imrescan.now");
      break;
    case kMailerFrontDoor:
      CreateEmpty(s.SemaphorePath, "fdrescan.now");
      break;
    case kMailerMcMail:
      CreateEmpty(s.SemaphorePath, "mcmscan.all");
      break;
    case kMailerXenia: {
      if (s.SemaphorePath.empty()) break;
      const std::string flag = NormalizeDirectory(s.SemaphorePath) + "xmrescan.flg";
      if (FileExists(flag)) (void)pf::SetFileTime(flag, std::time(nullptr));
      break;
    }
    default:
      break;
  }
}

bool CheckBbsBusy(const GlobalSettings& settings) {
  if (settings.MailboxType != kMailboxRa20 && settings.MailboxType != kMailboxRa250) {
    return false;
  }
  std::string found;
  return MatchIn(settings.SemaphorePath, "rabusy.*", &found) ||
         MatchIn(settings.MailboxPath, "rabusy.*", &found);
}
