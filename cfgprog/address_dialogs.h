#pragma once

// The lists beside the main settings: own addresses, alias names, the
// netmail route file and the uplinks. The text helpers are here so that
// the dialogs and their tests share one definition.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/address.h"
#include "config/uplinks.h"

class ConfigEditor;
class Link;
class LinkList;

namespace tui {
class EditWindow;
}

inline constexpr char kAliasFileName[] = "zlmalias.cfg";

// One address per memo line; empty lines and lines that give no zone are
// dropped, in order.
std::vector<FtnAddress> ParseAkaMemo(std::string_view text);

// The names of an alias file: comments (from ';') cut, trimmed, empty ones
// dropped; sorted, each once.
std::vector<std::string> ParseAliasLines(const std::vector<std::string>& lines);
// Inserts a name into a sorted name list unless it is there.
void InsertAliasName(std::vector<std::string>* names, const std::string& name);
// The rewritten alias file: ";" and one name per line, CR LF.
std::string AliasFileText(const std::vector<std::string>& names);
std::string DefaultAliasFileText();
std::string DefaultRouteFileText();

// A row of the uplink list, cut to max_len.
std::string UplinkEntryText(const Uplink& uplink, bool marked, int max_len);
// The links that may order areas from the uplink: area-manager flag, in its
// group, level at least its read level.
std::vector<Link*> LinksThatMayOrder(LinkList& links, const Uplink& uplink);

// Edits a copy of the uplink; only OK copies it back. Returns cmOK or
// cmCancel.
uint16_t UplinkEditorDialog(Uplink* uplink, ConfigEditor* editor);

// An editor window over the whole desktop, inserted non-modal; null
// without an application.
tui::EditWindow* OpenEditorWindow(const std::string& file_name, bool visible);
