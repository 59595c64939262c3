// Network addresses as text.

#include "baselib/address.h"

#include "baselib/text.h"
#include "baselib/text_internal.h"

namespace zllib {
namespace {

// Part texts of an absolute address; empty ones leave the word alone.
struct AddressParts {
  std::string zone, net, node, point;
};

// Only the first five digits of a longer run count.
constexpr size_t kMaxPartDigits = 5;

// Each pass collects one run of digits, and the character that ends the run decides which part it
// is. In "9:876/54.3" the ':' makes 9 the zone, '/' makes 876 the net, '.' makes 54 the node, and
// the end of the text makes 3 the point.
AddressParts ScanAbsolute(std::string_view s) {
  AddressParts parts;
  bool point_flag = false;
  size_t i = 0;
  // The body runs before the test, so empty text passes through once and yields only empty parts.
  // A next character above '9' stops the scan; ':' is one of these, which is why "9::876/54" gives
  // just the zone.
  do {
    std::string acc;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      // Surplus digits are skipped but still consumed, so the separator behind them is found.
      if (acc.size() < kMaxPartDigits) acc += s[i];
    }
    bool at_end = i >= s.size();
    char end = at_end ? '\0' : s[i];
    if (!at_end && end == ':') {
      parts.zone = acc;
    } else if (!at_end && end == '/') {
      parts.net = acc;
    } else if (point_flag) {
      // Once a '.' has ended the node, a stray letter still closes the point: "54.3x" gives point
      // 3, while "54x" gives no node.
      parts.point = acc;
    } else if (at_end || end == '.') {
      parts.node = acc;
      if (!at_end) point_flag = true;
    }
    ++i;
  } while (i < s.size() && s[i] <= '9');
  return parts;
}

// Five digits reach at most 99999, so `v` cannot overflow; the cast then keeps the low 16 bits,
// turning 70000 into 4464.
void StoreLow16(const std::string& text, uint16_t& word) {
  if (text.empty()) return;
  uint32_t v = 0;
  for (char c : text) v = v * 10 + static_cast<uint32_t>(c - '0');
  word = static_cast<uint16_t>(v);
}

// Converts the trimmed text into `word`; false (word kept) when it does not.
bool ConvertPart(std::string_view text, uint16_t& word) { return STR2WORD(TrimView(text), word); }

}  // namespace
}  // namespace zllib

bool ADDRSTRTOADDR(std::string_view s, FtnAddress& a) {
  // Trimming comes first, as a leading blank would otherwise make the cut at ' ' leave nothing.
  std::string_view t = zllib::TrimView(zllib::Cut(s));
  t = t.substr(0, t.find(' '));
  t = t.substr(0, t.find('@'));
  zllib::AddressParts parts = zllib::ScanAbsolute(t);
  zllib::StoreLow16(parts.zone, a.zone);
  zllib::StoreLow16(parts.net, a.net);
  zllib::StoreLow16(parts.node, a.node);
  zllib::StoreLow16(parts.point, a.point);
  return true;
}

// Peels the zone and net off the front, then the point off the back; what remains is the node.
// With default 9:876/1.5, "77/54" gives 9:77/54.
bool PARSEADDR(std::string_view s, const FtnAddress& def, FtnAddress& a) {
  static const CharSet kDelims = MakeCharSet(" ,;@");
  std::string word = EXTRACTWORD(1, TRIM(STUPCASE(s)), kDelims);
  std::string_view rest = word;
  bool ok = true;
  size_t p = rest.find(':');
  if (p != std::string_view::npos) {
    // The conversion stands left of `&& ok` so that it runs even after an earlier failure: "x:1/2"
    // returns false but still stores net 1 and node 2.
    ok = zllib::ConvertPart(rest.substr(0, p), a.zone) && ok;
    rest.remove_prefix(p + 1);
  } else {
    a.zone = def.zone;
  }
  p = rest.find('/');
  if (p != std::string_view::npos) {
    ok = zllib::ConvertPart(rest.substr(0, p), a.net) && ok;
    rest.remove_prefix(p + 1);
  } else {
    a.net = def.net;
  }
  p = rest.find('.');
  if (p != std::string_view::npos) {
    // A bad point becomes 0 and does not make the call fail, unlike the other three parts.
    if (!zllib::ConvertPart(rest.substr(p + 1), a.point)) a.point = 0;
    rest = rest.substr(0, p);
  } else {
    a.point = 0;
  }
  rest = zllib::TrimView(rest);
  if (rest.empty()) {
    a.node = def.node;
  } else {
    ok = zllib::ConvertPart(rest, a.node) && ok;
  }
  return ok;
}

std::string ADDRTOADDRSTR(const FtnAddress& a) {
  std::string r =
      zllib::Decimal(a.zone) + ":" + zllib::Decimal(a.net) + "/" + zllib::Decimal(a.node);
  // Without a point in the text, ADDRSTRTOADDR keeps the old point of its record, whereas
  // PARSEADDR sets 0.
  if (a.point != 0) r += "." + zllib::Decimal(a.point);
  return r;
}

bool SAMEADDR(const FtnAddress& a, const FtnAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}
