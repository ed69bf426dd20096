/*
 * Hands the settings file's books folder to namedBooksFolder() as the fallback for the command's
 * own, and writes the printer's notes to standard error, in the locale's character set, when a
 * command is done.
 */
#include "platform/posix/command_platform.h"

#include "platform/posix/books_folder.h"

namespace kestrun::platform {

bool PosixCommandPlatform::booksFolder(std::string_view given, std::string& folder,
                                       std::string& problem) {
  return namedBooksFolder(std::string(given), books_.folder, books_.settingsFile, books_.home,
                          folder, problem);
}

void PosixCommandPlatform::finish() {
  // As the program tells them after its end.
  for (const std::string& note : printer_.notes()) {
    console_.writeError(console_.localeText("kestrun: LPT1: " + note + "\n"));
  }
}

}  // namespace kestrun::platform
