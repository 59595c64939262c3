// Commands the windowed ZLMCFG carries out itself: the memory estimate and
// the routing test.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "baselib/address.h"
#include "cfgprog/setup_application.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "dupedb/zlmlib.h"
#include "engine/route.h"
#include "tui/message_box.h"
#include "tui/static_text.h"
#include "tui/window.h"

using namespace tui;

namespace {

// Pads to eight places so that the columns line up, for example 1234 to "    1234". Longer numbers
// are not cut; they only shift what follows.
std::string Right8(int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8lld", static_cast<long long>(n));
  return buf;
}

// The memory the system could still give us, in bytes.
int64_t FreeMemory() {
  // sysconf returns -1 when a value is unknown, and the result is then 0. Widening before the
  // multiplication avoids an overflow where long has 32 bits.
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<int64_t>(pages) * size : 0;
}

}  // namespace

std::vector<std::string> MemoryEstimateLines(ConfigEditor& editor) {
  const AreaList* areas = editor.area_list();
  const int64_t area_count = areas != nullptr ? areas->count() : 0;
  int64_t area_bytes = 0;
  if (areas != nullptr) {
    // An estimate with fixed figures per area, not a measurement. For 100 areas with 10 links each
    // it gives 41800 + 1500 + 4000 = 47300 bytes plus the list object. Dividing by 1024 and adding
    // 1 below shows that as at least 47 KB.
    area_bytes = area_count * 418 + static_cast<int64_t>(sizeof(AreaList)) + area_count * 15;
    for (const Area* a : *areas) area_bytes += 4 * a->links().count();
  }
  const LinkList* links = editor.link_list();
  const int64_t link_count = links != nullptr ? links->count() : 0;
  const int64_t link_bytes =
      link_count * 454 + (links != nullptr ? static_cast<int64_t>(sizeof(LinkList)) : 0);
  std::string crc = "       0";
  if (editor.TestOption(kOptCrcDupeCheck)) {
    // The duplicate database must be set up before its memory need is asked for. Without the CRC
    // check the size stays at a 0 padded like the output of Right8.
    CRCINIT(editor.config_dir() + "zlmdupe.zlm");
    crc = Right8(CRCMEMCALC(1) / 1024 + 1);
  }
  return {"nutzbarer freier Speicher " + Right8(FreeMemory() / 1024) + "  KB",
          "",
          "Anzahl Areas              " + Right8(area_count),
          "Speicherbedarf Areadaten  " + Right8(area_bytes / 1024 + 1) + "  KB",
          "",
          "Anzahl Links              " + Right8(link_count),
          "Speicherbedarf Linkdaten  " + Right8(link_bytes / 1024 + 1) + "  KB",
          "",
          "f\x81r CRC-Check reserviert  " + crc + "  KB",
          "    CRC-Msgs gespeichert  " + Right8(CRCMEMCALC(2)),
          "    CRC-Areas             " + Right8(CRCMEMCALC(3))};
}

// Empty lines insert no text but still advance the row. The eleven lines thus take rows 2 to 12 of
// the 15 rows; more lines would need a taller dialog.
void ShowMemoryEstimate(ConfigEditor& editor) {
  Dialog d(Rect(10, 5, 54, 20), "Absch\x84tzung Speicherbedarf");
  int y = 2;
  for (const std::string& line : MemoryEstimateLines(editor)) {
    if (!line.empty()) d.Insert(std::make_unique<StaticText>(Rect(2, y, 42, y + 1), line));
    ++y;
  }
  if (App() != nullptr) App()->ExecView(&d);
}

std::string RoutingTestText(ConfigEditor& editor, const std::string& typed) {
  FtnAddress dest{};
  (void)PARSEADDR(typed, FtnAddress{}, dest);
  // The answer shows the address as it was parsed, not as it was typed, so the user sees which
  // destination the routing was tested for.
  const std::string address = ADDRTOADDRSTR(dest);
  const Link* link = RouteNetmail(editor, dest);
  if (link == nullptr) {
    return "UNKNOWN - Msg wird nicht geroutet\rKeine Routing Regel fuer " + address + " vorhanden";
  }
  return "Route Netmail fuer " + address + "\rueber  " + ADDRTOADDRSTR(link->address());
}

void RunRoutingTest(ConfigEditor& editor) {
  std::string text;
  // Cancelling the input ends the test without a message.
  if (InputBox("Test Netmail Routing", "Empfaenger Nodenummer", &text, 64) != cmOK) return;
  MessageBox(RoutingTestText(editor, text), mfConfirmation | mfOKButton);
}
