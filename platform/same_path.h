#pragma once

#include <string_view>

namespace zelmor::platform {

// True when two stored paths name the same file or directory: by device
// and inode when both exist, else by their normalised absolute native
// paths (the existing part resolved, ".", ".." and doubled or trailing
// separators dropped, the rest compared without regard to case, as names
// are looked up). Never by their texts: "./netmail" and "netmail/" agree.
// A base stem such as "bases/test" of "bases/test.jhr" is compared the
// same way.
bool SamePath(std::string_view a, std::string_view b);

}  // namespace zelmor::platform
