#include "platform/printers/pages/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/printers/printer_errors.h"
#include "platform/printers/signal_held.h"

namespace kestrun::platform {

namespace {

// The mode a new file gets from open(): 0666 less the umask.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Why open() refuses O_TMPFILE where the file system (or the kernel) has no unnamed files.
bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Six characters for a new file's name, as mkstemp() takes them.
std::string sixCharacters() {
  static constexpr char kCharacters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != sizeof random) {
    const auto seed = static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr));
    for (unsigned i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> i);
  }
  std::string six;
  for (unsigned char byte : random) six += kCharacters[byte % (sizeof kCharacters - 1)];
  return six;
}

ErrorCode writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return printerWriteError(n < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ErrorCode::None;
}

}  // namespace

WholeFile::WholeFile(std::string path, std::string folder, std::string prefix, NewContent how)
    : path_(std::move(path)), folder_(std::move(folder)), prefix_(std::move(prefix)), how_(how) {}

ErrorCode WholeFile::replace(std::string_view bytes) {
  if (!leftoversRemoved_) {
    removeLeftovers();
    leftoversRemoved_ = true;
  }
  // A file-size limit fails the write with EFBIG instead of ending the process.
  SignalHeld fileSizeLimit(SIGXFSZ);
  std::string name;
  ErrorCode error = ErrorCode::None;
  const int fd = writeNew(bytes, how_, name, error);
  if (fd < 0) return error;
  if (::rename(name.c_str(), path_.c_str()) != 0) {
    error = printerWriteError(errno);
    ::unlink(name.c_str());
  }
  ::close(fd);  // the new content's lock goes with it
  return error;
}

int WholeFile::writeNew(std::string_view bytes, NewContent how, std::string& name,
                        ErrorCode& error) const {
  struct stat existing {};
  const mode_t mode =
      ::stat(path_.c_str(), &existing) == 0 ? existing.st_mode & 07777 : newFileMode();
  int fd = how == NewContent::Unnamed
               ? ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
               : -1;
  const bool unnamed = fd >= 0;
  if (!unnamed && how == NewContent::Unnamed && !noUnnamedFiles(errno)) {
    error = printerWriteError(errno);
    return -1;
  }
  if (!unnamed) {
    // A named file is held from the moment it is made; one that a cleaning run took away
    // before that is made again.
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
      name = folder_ + "/" + prefix_ + "XXXXXX";
      fd = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd < 0) {
        error = printerWriteError(errno);
        return -1;
      }
      struct stat made {};
      if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &made) != 0 || made.st_nlink == 0) {
        ::close(fd);
        fd = -1;
      }
    }
    if (fd < 0) {
      error = ErrorCode::DeviceIOError;
      return -1;
    }
  } else {
    ::flock(fd, LOCK_EX);
  }
  ::fchmod(fd, mode);
  error = writeAll(fd, bytes);
  // On the disk before the rename, so that even a system crash leaves one whole file.
  if (error == ErrorCode::None && ::fsync(fd) != 0) error = printerWriteError(errno);
  if (error == ErrorCode::None && unnamed) {
    // Named for the rename (through /proc, as an unprivileged process can).
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int linked = -1;
    for (int attempt = 0; linked != 0 && attempt < 8; ++attempt) {
      name = folder_ + "/" + prefix_ + sixCharacters();
      linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno != EEXIST) break;
    }
    if (linked != 0) {
      // No /proc to link through: the content goes into a named file instead.
      ::close(fd);
      return writeNew(bytes, NewContent::Named, name, error);
    }
  }
  if (error != ErrorCode::None) {
    if (!unnamed) ::unlink(name.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

void WholeFile::removeLeftovers() const {
  DIR* folder = ::opendir(folder_.c_str());
  if (folder == nullptr) return;
  const int at = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix_) || name.size() != prefix_.size() + 6) continue;
    const int fd = ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A regular file that no run holds, and still the one of that name.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(at, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(folder);
}

}  // namespace kestrun::platform
