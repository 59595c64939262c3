/*
 * Turns the command line into a PosterParams record and hands it on as one echomail, one netmail,
 * or one netmail for each good line of an address list. PosterMain prints the usage when
 * parameters are missing, otherwise lets ParsePosterParameters fill and check the record, then
 * chooses by IsNetmail and a leading "@" in Recipients. A parameter error ends the run before
 * anything is posted, while a bad list line is only skipped.
 */
#include "tools/poster.h"

#include <string>
#include <string_view>
#include <vector>

#include "config/console_text.h"
#include "config/text_file.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "platform/env.h"

namespace {

constexpr std::string_view kDefaultFrom = "ZLMPost";
constexpr std::string_view kDefaultTo = "All";

// The value of a switch; empty when it is missing or has none.
std::string OptionValue(std::string_view name) {
  std::string value;
  (void)GetParamOption(name, &value);
  return value;
}

// Parameters cannot hold blanks, so "_" stands for one.
std::string BlanksForUnderscores(std::string s) {
  for (char& c : s) {
    if (c == '_') c = ' ';
  }
  return s;
}

// An address switch; false (logged) when its value is no address.
bool ReadAddressOption(std::string_view name, std::string_view error_text, bool zone_needed,
                       FtnAddress* address) {
  std::string value = OptionValue(name);
  // A missing switch and one without a value are treated alike: no error, and the address keeps
  // what it held.
  if (value.empty()) return true;
  FtnAddress parsed{};
  // A half-parsed address would send the mail somewhere else.
  if (!PARSEADDR(value, FtnAddress{}, parsed) || (zone_needed && parsed.zone == 0)) {
    LogHook(-1, std::string(error_text) + value, 4);
    return false;
  }
  *address = parsed;
  return true;
}

bool TakeNetmailTarget(PosterParams& p, const std::string& second) {
  if (!p.Target.starts_with("NETMAIL")) return true;
  p.IsNetmail = true;
  // Cut from the parameter as typed, not from the upper-case Target, so "netmail,@List.txt" keeps
  // the spelling of the file name.
  p.Recipients = EXTRACTWORD(2, second, MakeCharSet(","));
  if (!p.Recipients.empty() || AddressGiven(p.DestAddr)) return true;
  LogHook(0, "keine Gruppe angegeben, verwende   NETMAIL,gruppen", 4);
  LogHook(0, "ohne Leerzeichen und mit Komma getrennt", 4);
  LogHook(0, "", 0);
  LogHook(0, "oder gebe eine Zieladresse z.B. -Dest:2:2490/1000  an", 4);
  return false;
}

}  // namespace

bool AddressGiven(const FtnAddress& address) { return address.zone + address.net != 0; }

bool ParsePosterParameters(PosterParams& p) {
  // Starts from defaults, so nothing from an earlier use of the record survives.
  p = PosterParams{};
  const std::vector<std::string>& params = zelmor::platform::ProgramArguments();
  if (params.size() < 2) return false;
  p.InputFile = params[0].substr(0, kMaxString);
  p.Target = STUPCASE(params[1]);
  if (!FileExists(p.InputFile)) {
    LogHook(-1, "Input-File <" + p.InputFile + "> nicht gefunden", 4);
    return false;
  }
  p.FromName = OptionValue("From");
  if (p.FromName.empty()) p.FromName = kDefaultFrom;
  p.ToName = OptionValue("to");
  if (p.ToName.empty()) p.ToName = kDefaultTo;
  p.Subject = OptionValue("subj");
  // The sender address needs a zone, the destination may lack one. The first bad address ends the
  // check.
  if (!ReadAddressOption("orig", "Absender-Aka falsch ", true, &p.OrigAddr) ||
      !ReadAddressOption("dest", "Empf\x84nger-Aka falsch ", false, &p.DestAddr)) {
    return false;
  }
  std::string unused;
  if (GetParamOption("f", &unused)) {
    if (p.Subject.empty()) {
      LogHook(-1, "bei Parameter -f muss im Subject ein Filename angegeben werden", 255);
      return false;
    }
    p.FileAttach = true;
  }
  p.FromName = BlanksForUnderscores(p.FromName);
  p.ToName = BlanksForUnderscores(p.ToName);
  // The subject of an attach names a file; "_" is part of that name.
  if (!p.FileAttach) p.Subject = BlanksForUnderscores(p.Subject);
  // Must come last, because an empty group list is accepted only if DestAddr was already filled.
  return TakeNetmailTarget(p, params[1]);
}

void PostToAddressList(PosterParams p) {
  // Drops the "@". Recipients must not be empty here, since substr(1) would then throw.
  const std::string list = p.Recipients.substr(1);
  std::vector<std::string> lines;
  if (!FileExists(list) || !ReadTextLines(list, &lines)) {
    LogHook(-1, "Fehler: Adressliste nicht vorhanden", 4);
    return;
  }
  // Keeps the list name from reaching PostNetmail as group letters.
  p.Recipients.clear();
  const CharSet comma = MakeCharSet(",");
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    // Text from ";" on is ignored: "2:240/1,Otto;note" gives address 2:240/1 and name Otto. A line
    // that starts with ";" leaves no address and is skipped.
    const std::string text = line.substr(0, line.find(';'));
    const std::string address = TRIM(EXTRACTWORD(1, text, comma));
    if (address.empty()) continue;
    std::string name = TRIM(EXTRACTWORD(2, text, comma));
    if (name.empty()) name = "Sysop";
    // A fresh address per line: a bad line must not inherit the last one.
    FtnAddress dest{};
    if (!PARSEADDR(address, FtnAddress{}, dest) || dest.zone == 0) {
      LogHook(-1, "Empf\x84nger-Aka falsch " + line, 4);
      continue;
    }
    p.DestAddr = dest;
    p.ToName = name;
    PostNetmail(p);
  }
}

int PosterMain() {
  g_program_name = "ZLMPost";
  ClearConsole();
  const std::vector<std::string>& params = zelmor::platform::ProgramArguments();
  if (params.size() < 2 || params[0] == "?") {
    PrintPosterUsage();
    return 0;
  }
  PosterParams p;
  if (!ParsePosterParameters(p)) return 0;
  if (!p.IsNetmail) {
    PostEchomail(p);
  } else if (p.Recipients.starts_with('@')) {
    PostToAddressList(p);
  } else {
    PostNetmail(p);
  }
  return 0;
}
