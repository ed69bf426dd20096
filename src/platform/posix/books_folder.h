#pragma once

// Where the books are: the current folder (the program as it always was), a folder given on
// the command line, or for runs from the desktop menu a folder of the user's own that is
// made with empty books the first time.

#include <initializer_list>
#include <optional>
#include <string>

namespace kestrun::platform {

// The desktop menu's books folder: $XDG_DATA_HOME/kestrun, or ~/.local/share/kestrun when
// XDG_DATA_HOME is unset, empty or not an absolute path (as the XDG base directories say).
// Nullopt when neither it nor HOME is usable.
std::optional<std::string> desktopBooksFolder(const char* xdgDataHome, const char* home);

// A folder as a user writes it in a settings file: "~" and "~/..." in `home`.
std::string homeExpanded(const std::string& folder, const char* home);

// The books folder that --books (`given`) or else the settings file's `books =` (`setting`,
// "~/" in `home`) names; empty when neither names one, for the current folder. False, with a
// one-line reason that names where the folder was given ("--books", or `settingsFile` and its
// key), when that is not a folder.
bool namedBooksFolder(const std::string& given, const std::string& setting,
                      const std::string& settingsFile, const char* home, std::string& folder,
                      std::string& error);

// Makes the folder (and the folders above it) when it is missing, and an empty file for each
// book it lacks. An existing book is never opened. False, with a one-line reason, when the
// folder cannot be made or a book cannot be created there.
bool prepareBooksFolder(const std::string& folder, std::initializer_list<const char*> books,
                        std::string& error);

}  // namespace kestrun::platform
