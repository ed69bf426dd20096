#pragma once

// The settings file, $XDG_CONFIG_HOME/kestrun/kestrun.conf (~/.config/kestrun/kestrun.conf
// where XDG_CONFIG_HOME is not set), read once at start. No file is no settings.

#include <string>

#include "platform/settings.h"

namespace kestrun::platform {

// The file's path from the two variables (either may be null); empty when neither
// XDG_CONFIG_HOME (an absolute path, as the XDG base directories have it) nor HOME is set.
std::string settingsFilePath(const char* xdgConfigHome, const char* home);

struct LoadedSettings {
  Settings settings;
  std::string path;   // the file looked for (empty: none)
  std::string error;  // one line naming the file, the line and the problem; empty when none
};

// Reads the settings from the file at `path`, when there is one.
LoadedSettings loadSettings(const std::string& path);

}  // namespace kestrun::platform
