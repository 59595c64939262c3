#pragma once

// The export menu's area configurations for other programs (AREAS.BBS,
// TimEd, GoldED, GoldED 2.5, Squish), the AREAS.LST of one link and the
// user-defined (template) area list. The file formats are the run object's
// writers; here the areas are chosen and sorted.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AreaList;
class ConfigEditor;
class Link;

// A list that refers to the areas of `areas` (never frees them), sorted by
// `sort_key` (0 keeps the list order), with only the areas whose base type
// letter occurs in `base_letters` and whose name is not empty; all areas
// when base_letters is empty.
std::unique_ptr<AreaList> SortedExportList(const AreaList& areas, uint8_t sort_key,
                                           std::string_view base_letters);

// The lines of AREAS.LST for one link: the header and the names of the
// areas it is connected to, in list order.
std::vector<std::string> AreasLstLines(const AreaList* areas, const Link& link);

// The sort dialog "Area-Sortierung": the chosen key, or -1 on cancel.
int AskAreaSortKey();
