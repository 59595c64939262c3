#pragma once

// The area list of ZLMCFG (the area window, a link's areas, the selection
// dialog) and the one-area editor. Edits reach the areas in memory; the
// area file is written by the caller of the window, and only after OK.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cfgprog/dialog_blocks.h"

class Area;
class AreaList;
class ConfigEditor;

// The order every area list of the program opens in; starts by name.
extern uint8_t g_area_sort_key;

// Edits the area through a copy; 10 confirmed, 11 cancelled, 0 for null.
uint16_t AreaEditorDialog(Area* area, ConfigEditor* editor);

// Adapter so the list editor can count and show the areas.
class AreaCollectionView : public EditorList {
 public:
  explicit AreaCollectionView(AreaList* areas) : areas_(areas) {}
  int Count() const override;
  const void* Item(int index) const override;
  std::string Text(int index, int max_len) override;
  void Delete(int index) override;
  AreaList* areas() const { return areas_; }

 private:
  AreaList* areas_;
};

struct AreaCollectionHolder {
  explicit AreaCollectionHolder(AreaList* areas) : view_(areas) {}
  AreaCollectionView view_;
};

class AreaListDialog : private AreaCollectionHolder, public ListEditor {
 public:
  AreaListDialog(const tui::Rect& bounds, tui::ScrollBar* vbar, AreaList* areas, uint8_t mode,
                 ConfigEditor* editor);
  ~AreaListDialog() override;

  std::string GetText(int item, int max_len) override;
  void HandleEvent(tui::Event& e) override;
  virtual void FocusCurrentArea();
  // False: stop deleting. flags bit 1 confirmed, bit 2 tell downlinks,
  // bit 4 erase the base files.
  virtual bool DeleteArea(int index, bool ask, uint16_t* flags);
  virtual bool InsertArea();
  virtual void AreaActionMenu();
  virtual bool MarkAreasMenu();
  virtual void RenumberAreas();
  // "Link anklemmen": links chosen from the link list join the focused area.
  void ConnectLinks();

  AreaList* areas() const { return view_.areas(); }
  const std::string& search_text() const { return search_; }
  void set_search_view(MessageText* view) { search_view_ = view; }
  bool lister() const { return lister_; }

 private:
  Area* FocusedArea() const;
  void DeleteKey();
  void CopyFocused();
  void SortAndClear(uint8_t key);
  void Search();
  void ClearSearch();
  bool OwnList() const;
  void TellDownlinks(Area* area);

  std::string search_;
  MessageText* search_view_ = nullptr;

 protected:
  ConfigEditor* editor_;

 private:
  bool lister_ = false;
};

// "Global-Area-Edit": chosen fields and flags into every marked row.
void RunGlobalAreaEditor(AreaListDialog& list);

// The dialog "Area-Auswahl": the marked areas as a referring list, or null.
std::unique_ptr<AreaList> AreaSelectionDialog(int x, int y, uint8_t mode, AreaList* areas,
                                              ConfigEditor* editor);

// The area window over the list; the area last remembered, or null.
Area* RunAreaWindow(ConfigEditor* editor, AreaList* areas, uint8_t mode, int x, int y);

// Create and update areas from an AREAS.BBS-style list or a Squish area
// configuration; nothing without an editor. A missing file is logged.
void ImportAreasBbs(const std::string& file_name, ConfigEditor* editor);
void ImportSquishAreas(const std::string& file_name, ConfigEditor* editor);
// The words of a line of those files: runs of characters other than blank
// and tab.
std::vector<std::string> LineWords(const std::string& line);
