/*
 * Works out which folder holds the books and can make it, with empty books in it.
 * desktopBooksFolder() and homeExpanded() only build paths from the strings handed to them and
 * never read the environment themselves. namedBooksFolder() checks that a folder exists but makes
 * nothing; prepareBooksFolder() alone changes the disk. The two that can fail return false with
 * the reason in `error`, which they leave untouched on success.
 */
#include "platform/posix/books_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrun::platform {

namespace {

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string reason(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// mkdir -p, each folder it makes private to the user (0700, as the XDG base directories ask).
bool makeFolders(const std::string& folder, std::string& error) {
  // Takes each prefix that ends before a '/' or at the end of the path: "/a/b" makes "/a", then
  // "/a/b". Starting at 1 passes over a leading slash.
  for (std::size_t end = 1; end <= folder.size(); ++end) {
    if (end < folder.size() && folder[end] != '/') continue;
    const std::string part = folder.substr(0, end);
    // EEXIST also comes back when a plain file has the name, hence the stat() of the whole path
    // below.
    if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    error = reason("cannot make " + part, errno);
    return false;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> desktopBooksFolder(const char* xdgDataHome, const char* home) {
  std::string data;
  if (absolute(xdgDataHome)) {
    data = xdgDataHome;
  } else if (absolute(home)) {
    data = home;
    if (data.back() != '/') data += '/';
    data += ".local/share";
  } else {
    return std::nullopt;
  }
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  // A bare "/" keeps its slash above, so it gives "/kestrun", not "//kestrun".
  if (data != "/") data += '/';
  return data + "kestrun";
}

std::string homeExpanded(const std::string& folder, const char* home) {
  if (home == nullptr || *home == '\0') return folder;
  if (folder == "~") return home;
  if (folder.starts_with("~/")) return std::string(home) + folder.substr(1);
  return folder;
}

bool namedBooksFolder(const std::string& given, const std::string& setting,
                      const std::string& settingsFile, const char* home, std::string& folder,
                      std::string& error) {
  folder = given.empty() ? homeExpanded(setting, home) : given;
  // No folder named means the current one; stat() would fail on an empty path.
  if (folder.empty()) return true;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  error = (given.empty() ? settingsFile + ": books" : std::string("--books")) + ": " + folder +
          " is not a folder";
  return false;
}

bool prepareBooksFolder(const std::string& folder, std::initializer_list<const char*> books,
                        std::string& error) {
  if (!makeFolders(folder, error)) return false;
  for (const char* book : books) {
    const std::string path = folder + "/" + book;
    // O_EXCL: a book that is there (or appears meanwhile) is left exactly as it is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      ::close(fd);
    } else if (errno != EEXIST) {
      // Books made before the failure stay; a later call passes over them through EEXIST.
      error = reason("cannot create " + path, errno);
      return false;
    }
  }
  return true;
}

}  // namespace kestrun::platform
