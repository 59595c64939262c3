#pragma once

// The settings file of older versions, "zelmor.cfg" (keyword lines read
// through an OptionStore), taken into GlobalSettings once.

#include <functional>
#include <string>

#include "config/settings.h"

class OptionStore;

// Applies every key of the old file in order; options are switched on by
// the mere presence of their key. config_dir ends with a separator.
void ApplyOldConfig(const OptionStore& store, const std::string& config_dir,
                    const std::function<void()>& switch_debug,
                    GlobalSettings* settings);
