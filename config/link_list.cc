/*
 * Keeps links in a selectable order and finds them by address through an index keyed on a packed
 * number. Inserting and resorting rely on Compare, which turns the current sort key into texts
 * whose byte order is the wanted order. Changes are tracked in two places, a flag of the list and
 * one in each link, and IsModified combines them.
 */
#include "config/link_list.h"

#include <cstdio>

#include "baselib/zllib.h"

namespace {

// Gives each part 16 bits, zone highest: 2:240/10.1 becomes 0x000200F0000A0001. The casts come
// before the shifts because a shift by 32 or 48 would not fit an int.
uint64_t PackAddress(const FtnAddress& a) {
  return (static_cast<uint64_t>(a.zone) << 48) | (static_cast<uint64_t>(a.net) << 32) |
         (static_cast<uint64_t>(a.node) << 16) | a.point;
}

std::string Cut40(std::string s) {
  if (s.size() > 40) s.resize(40);
  return s;
}

// Takes the second word, so "A B C" sorts under "B". A name of one word, or an empty one, is used
// whole.
std::string SurnameText(const Link* link) {
  const std::string& sysop = link->record().sysop;
  const CharSet blank = MakeCharSet(" ");
  if (WORDCOUNT(sysop, blank) > 1) return Cut40(EXTRACTWORD(2, sysop, blank));
  return Cut40(sysop);
}

// High byte first makes byte order equal numeric order: 255 (00 FF) sorts before 256 (01 00).
std::string AddressText(const Link* link) {
  const FtnAddress& a = link->address();
  std::string s;
  for (uint16_t w : {a.zone, a.net, a.node, a.point}) {
    s += static_cast<char>(w >> 8);
    s += static_cast<char>(w & 0xFF);
  }
  return s;
}

// Padding to five places, enough for 65535, makes "    9" sort before "   10".
std::string LevelText(const Link* link) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5u", static_cast<unsigned>(link->record().level));
  return buf;
}

// Byte order; a prefix is smaller. 1 when a (the existing item) is greater.
int CompareTexts(const std::string& a, const std::string& b) {
  const int c = a.compare(b);  // char_traits<char> compares as unsigned
  return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

}  // namespace

LinkList::LinkList(int32_t limit, int32_t delta, ListOwnership ownership)
    : SortedPtrCollection<Link>(limit, delta, ownership),
      index_(&LinkList::AddressKey, &g_link_key_generation) {}

// Emptied here because index_ and this class's hooks are gone once the base destructor runs.
LinkList::~LinkList() { FreeAll(); }

uint64_t LinkList::AddressKey(const Link* link) { return PackAddress(link->address()); }

bool LinkList::Insert(Link* link) {
  if (link == nullptr || Contains(link)) return false;
  if (!InsertSorted(link)) return false;
  modified_ = true;
  return true;
}

int LinkList::Compare(const Link* existing, const Link* item) const {
  switch (sort_key()) {
    case kLinkSortSurname:
      return CompareTexts(SurnameText(existing), SurnameText(item));
    case kLinkSortAddress:
      return CompareTexts(AddressText(existing), AddressText(item));
    case kLinkSortLevel:
      // The arguments are swapped to put high levels first: existing 10 against new 5 gives -1.
      return CompareTexts(LevelText(item), LevelText(existing));
    case kLinkSortSysop:
      return CompareTexts(Cut40(existing->record().sysop), Cut40(item->record().sysop));
    case kLinkSortNone:
      return -1;
    default:
      return 0;
  }
}

// A new order alone does not count as a change to the list, so the flag is put back.
void LinkList::SortBy(uint8_t key) {
  const bool was = modified_;
  ResortBy(key);
  modified_ = was;
}

Link* LinkList::FindByAddress(const FtnAddress& address) {
  return index_.Find(PackAddress(address), items());
}

bool LinkList::IsModified() const {
  if (modified_) return true;
  for (const Link* l : items()) {
    if (l->modified()) return true;
  }
  return false;
}

// Only ever raises the value, and marks the link rather than the list. An unknown address is
// ignored.
void LinkList::RaiseCapability(const FtnAddress& address, uint16_t kind) {
  Link* l = FindByAddress(address);
  if (l == nullptr || l->record().Capability >= kind) return;
  l->mutable_record().Capability = kind;
  l->set_modified(true);
}

void LinkList::UpdateLastInDate(const FtnAddress& address, DayNumber day) {
  Link* l = FindByAddress(address);
  if (l == nullptr || l->record().LastInDate >= day) return;
  l->mutable_record().LastInDate = day;
  l->set_modified(true);
}
