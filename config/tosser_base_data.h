#pragma once

// Plain routines next to the run object's area and link operations.

#include <memory>
#include <string_view>

#include "msgstore/record_collection.h"

// True when a line of the text (lines end with CR, LF or both) contains
// `text`; letter case counts.
bool TextContainsInLine(std::string_view bytes, std::string_view text);

// Adds dir + name of every "*.PKT" file of dir (dir ends with its
// separator) to the sorted collection, making one when null and something
// was found. An empty dir or nothing found returns `list` as it came.
std::unique_ptr<SortedStringCollection> ListPacketFiles(
    std::string_view dir, std::unique_ptr<SortedStringCollection> list);
