#pragma once

// The link list (also used as a selection list), the link record dialog
// and the helpers they share.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cfgprog/dialog_blocks.h"

class ConfigEditor;
class Link;
class LinkList;

inline constexpr char kLinkTemplateIni[] = "ZLMLNK00.INI";
inline constexpr char kLinkTemplateOld[] = "ZLMLNK00.ZLM";

// The sort key every link list of this program shows (LinkList keys 0-4).
extern uint8_t g_link_sort_key;

// Commands and broadcasts of the link list.
inline constexpr uint16_t cmGlobalLinkEdit = 17002;
inline constexpr uint16_t cmSortNone = 18006;
inline constexpr uint16_t cmSortName = 18007;
inline constexpr uint16_t cmSortAddress = 18008;
inline constexpr uint16_t cmSortLevel = 18009;
inline constexpr uint16_t cmSortFirstName = 18010;
inline constexpr uint16_t cmAreaList = 12;

// "Link Setup (" + count right-aligned in 8 + " Einträge)"; "0" without a list.
std::string LinkListTitle(const LinkList* list);
// A row of the link list; variant 0 with the active column, 1 without.
std::string LinkEntryText(const Link& link, bool marked, uint8_t variant, int max_len);
// "2" for 2, "2+" for 3, "*" otherwise, and back (anything else: 0).
std::string CapabilityText(uint16_t capability);
uint16_t CapabilityOf(const std::string& text);
// A password the link files can hold: 0x21..0x7E except [ ] = ; , "
// (empty is allowed).
bool PasswordCharsOk(const std::string& password);
// The names of link flags column * 5 to column * 5 + 4 (column 0 to 2), as
// the editors' boxes show them.
std::vector<std::string> LinkFlagColumn(int column);

// What the list editor counts and deletes; made before the list editor.
class LinkListItems;
struct LinkListItemsHolder {
  LinkListItemsHolder(LinkList* list, ConfigEditor* editor);
  ~LinkListItemsHolder();
  LinkListItemsHolder(const LinkListItemsHolder&) = delete;
  LinkListItemsHolder& operator=(const LinkListItemsHolder&) = delete;
  std::unique_ptr<LinkListItems> items_;
};

// The list of one LinkList with marks; deleting from the run object's list
// also disconnects the link from every area.
class LinkListView : private LinkListItemsHolder, public ListEditor {
 public:
  LinkListView(const tui::Rect& bounds, tui::ScrollBar* vbar, LinkList* list, ConfigEditor* editor,
               Mode mode);
  ~LinkListView() override;

  std::string GetText(int item, int max_len) override;
  void HandleEvent(tui::Event& e) override;

  LinkList* links() const { return links_; }
  uint8_t variant() const { return variant_; }
  void set_variant(uint8_t v) { variant_ = v; }
  // Marks links by one of the TagLinks rules (the pop-up menu's choices).
  void TagLinks();

 private:
  void Resort(uint8_t key);
  void CopyFocused();
  void InsertNew();
  void InsertFromMainList();
  // F9: the group letters of the focused link from the group list.
  void PickGroup();
  void Refresh();

  LinkList* links_;
  ConfigEditor* editor_;
  uint8_t variant_ = 0;
};

// The list dialog. nullopt after Cancel; otherwise the marked links in list
// order, or the remembered one, or none.
std::optional<std::vector<Link*>> LinkListDialog(int x, int y, std::string title, LinkList* list,
                                                 uint8_t mode, ConfigEditor* editor);

// "Global-Link-Editor": chosen fields and flags into every marked link.
void GlobalLinkEditor(LinkListView& view);

// Edits a copy of the link's record; only a result other than cmCancel
// copies it back.
uint16_t LinkEditorDialog(Link* link, ConfigEditor* editor);
