/*
 * Builds the settings path from the two environment values, then reads that file whole and hands
 * its text to parseSettings. An empty path or a missing file returns with the error empty; other
 * failures go through one helper that puts the path before the problem.
 */
#include "platform/posix/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrun::platform {

namespace {

// A settings file is a few lines; anything larger is not one.
constexpr off_t kLargestFile = 64 * 1024;

}  // namespace

std::string settingsFilePath(const char* xdgConfigHome, const char* home) {
  // A relative value counts as unset and HOME decides: "conf" with HOME "/home/u" gives
  // /home/u/.config/kestrun/kestrun.conf.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    return std::string(xdgConfigHome) + "/kestrun/kestrun.conf";
  }
  if (home != nullptr && home[0] != '\0')
    return std::string(home) + "/.config/kestrun/kestrun.conf";
  return {};
}

LoadedSettings loadSettings(const std::string& path) {
  LoadedSettings loaded;
  loaded.path = path;
  if (path.empty()) return loaded;
  const auto fail = [&](const std::string& problem) {
    loaded.error = path + ": " + problem;
    return loaded;
  };
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the file type is checked
  // after it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // No file, or no folder for it: nothing is set.
    if (errno == ENOENT || errno == ENOTDIR) return loaded;
    return fail(std::string("cannot be read: ") + std::strerror(errno));
  }
  struct stat info {};
  std::string text;
  int readError = 0;
  if (::fstat(fd, &info) != 0) {
    readError = errno;
  } else if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail("is not a file");
  }
  char buffer[4096];
  // The bound is tested before each read, so the text can pass it by at most one buffer: 65536
  // bytes are accepted, and a 65537th is read and then refused below.
  while (readError == 0 && text.size() <= static_cast<std::size_t>(kLargestFile)) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (readError != 0) return fail(std::string("cannot be read: ") + std::strerror(readError));
  if (text.size() > static_cast<std::size_t>(kLargestFile)) {
    return fail("is larger than 64 KiB: it is no settings file");
  }
  if (const auto problem = parseSettings(text, loaded.settings)) {
    return fail("line " + std::to_string(problem->line) + ": " + problem->problem);
  }
  return loaded;
}

}  // namespace kestrun::platform
