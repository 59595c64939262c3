#pragma once

// The message-group dialogs: the group list for editing and for picking
// group letters, the dialog for one group and the picker of group fields.

#include <cstdint>
#include <string>

#include "cfgprog/dialog_blocks.h"

struct AreaGroup;
class ConfigEditor;

inline constexpr uint16_t cmSaveGroups = 32;

// The letters of the groups chosen (mode 2 edits, any other picks).
std::string SelectAreaGroups(int x, int y, uint8_t mode, const std::string& preset);

// 10 OK, 11 cancelled (and for a null record). A null editor means the
// running program's.
uint16_t AreaGroupDialog(AreaGroup* group, ConfigEditor* editor);

// The picker of a group input line: F2 or Down opens the group list.
class GroupPicker : public FieldPicker {
 public:
  void SetText(const std::string& text) override { text_ = text.substr(0, 255); }
  std::string GetText() override { return text_; }
  uint16_t Run() override;

 private:
  std::string text_;
};
