#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

namespace kestrun::platform {

namespace {

// What each errno reads as for a book file: when the file is opened, when it is created, and
// when it is read, written, synced or cut.
struct FileErrno {
  int error;
  ErrorCode opening;
  ErrorCode creating;
  ErrorCode transferring;
};

using enum ErrorCode;

// clang-format off
constexpr FileErrno kFileErrnos[] = {
    // errno        opening               creating              transferring
    {ENOENT,       FileNotFound,         PathFileAccessError,  DeviceIOError},
    {EACCES,       PathFileAccessError,  PathFileAccessError,  DeviceIOError},
    {EPERM,        PathFileAccessError,  PathFileAccessError,  DeviceIOError},
    {EISDIR,       PathFileAccessError,  PathFileAccessError,  PathFileAccessError},
    {ENOTDIR,      PathFileAccessError,  PathFileAccessError,  DeviceIOError},
    {ELOOP,        PathFileAccessError,  PathFileAccessError,  DeviceIOError},
    {ENAMETOOLONG, PathFileAccessError,  PathFileAccessError,  DeviceIOError},
    {EBADF,        DeviceIOError,        DeviceIOError,        PathFileAccessError},
    {EROFS,        PermissionDenied,     PermissionDenied,     PermissionDenied},
    {ETXTBSY,      PermissionDenied,     PermissionDenied,     DeviceIOError},
    {EMFILE,       TooManyFiles,         TooManyFiles,         DeviceIOError},
    {ENFILE,       TooManyFiles,         TooManyFiles,         DeviceIOError},
    // Creating: no room for another directory entry or inode.
    {ENOSPC,       DiskFull,             TooManyFiles,         DiskFull},
    {EDQUOT,       DiskFull,             TooManyFiles,         DiskFull},
    {EFBIG,        DeviceIOError,        DeviceIOError,        DiskFull},
    {ENXIO,        DeviceUnavailable,    DeviceUnavailable,    DeviceIOError},
    {ENODEV,       DeviceUnavailable,    DeviceUnavailable,    DeviceIOError},
};
// clang-format on
// Every other errno.
constexpr FileErrno kOtherErrno{0, DeviceIOError, DeviceIOError, DeviceIOError};

const FileErrno& rowOf(int error) {
  for (const FileErrno& row : kFileErrnos) {
    if (row.error == error) return row;
  }
  return kOtherErrno;
}

}  // namespace

ErrorCode openErrorCode(int error, bool creating) {
  return creating ? rowOf(error).creating : rowOf(error).opening;
}

ErrorCode transferErrorCode(int error) { return rowOf(error).transferring; }

namespace {

class PosixFile : public File {
 public:
  PosixFile(int fd, std::chrono::milliseconds lockWait, std::string path)
      : fd_(fd), lockWait_(lockWait), path_(std::move(path)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return {ErrorCode::None, static_cast<std::size_t>(n)};
      if (errno != EINTR) return {transferErrorCode(errno), 0};
    }
  }

  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    // A file-size limit then fails the write with EFBIG instead of killing the process.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous);
    ErrorCode result = ErrorCode::None;
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = transferErrorCode(errno);
        break;
      }
      if (n == 0) {
        result = ErrorCode::DiskFull;
        break;
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    sigaction(SIGXFSZ, &previous, nullptr);
    return result;
  }

  ErrorCode seek(std::uint64_t position) override {
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return transferErrorCode(errno);
    return ErrorCode::None;
  }

  Result<std::uint64_t> size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return {transferErrorCode(errno), 0};
    return {ErrorCode::None, static_cast<std::uint64_t>(info.st_size)};
  }

  ErrorCode truncate(std::uint64_t length) override {
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) return transferErrorCode(errno);
    }
    return ErrorCode::None;
  }

  ErrorCode sync() override {
    if (::fsync(fd_) == 0) return ErrorCode::None;
    // A file that cannot be synced (a device, a pipe) has nothing waiting for the disk.
    if (errno == EINVAL || errno == EROFS) return ErrorCode::None;
    return transferErrorCode(errno);
  }

  ErrorCode lock() override {
    const auto deadline = std::chrono::steady_clock::now() + lockWait_;
    for (;;) {
      const int outcome = tryLock();
      if (outcome == 0) return ErrorCode::None;
      if (outcome != EAGAIN && outcome != EACCES && outcome != EWOULDBLOCK) {
        // A file system without locks: the append goes on unlocked, as it always did.
        return ErrorCode::None;
      }
      if (std::chrono::steady_clock::now() >= deadline) return ErrorCode::PermissionDenied;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  bool replaced() override {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd_, &open) != 0) return false;
    if (::stat(path_.c_str(), &named) != 0) return true;
    return open.st_dev != named.st_dev || open.st_ino != named.st_ino;
  }

  ErrorCode close() override {
    const int fd = fd_;
    fd_ = -1;
    // After close() the descriptor is gone whatever it reports; EINTR is no failure.
    if (::close(fd) != 0 && errno != EINTR) return transferErrorCode(errno);
    return ErrorCode::None;
  }

 private:
  // 0 when the lock is held, otherwise the errno of the refusal.
  int tryLock() {
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;
    if (::fcntl(fd_, F_OFD_SETLK, &request) == 0) return 0;
    if (errno != EINVAL) return errno;
    // No open-file-description locks here: a whole-file flock does the same job.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return 0;
    return errno;
  }

  int fd_;
  std::chrono::milliseconds lockWait_;
  std::string path_;  // the name it was opened by
};

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

// "File not found" names no file: the note says which, where, and how to start. Only for the
// program's books (the commands beside it name the files they miss themselves).
void PosixFileSystem::noteMissing(std::string_view name) {
  if (std::find(books_.begin(), books_.end(), name) == books_.end()) return;
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  // The touch and cp commands name the books' folder unless it is the current one.
  const std::string prefix = folder_.empty() ? "" : folder_ + "/";
  std::string note = std::string(name) + ": not found in ";
  std::string folder = (here / folder_).lexically_normal().string();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  note += folder_.empty() ? "the current folder, " + folder : folder;
  note += "; both books must be there before addresses can be chosen or added: make them";
  std::string touch;
  for (const std::string& book : books_) touch += " " + prefix + book;
  note += " (an empty file will do: touch" + touch + ")";
  if (std::filesystem::is_directory(KESTRUN_SAMPLES_DIR, error)) {
    note += ", or copy the sample books (cp " KESTRUN_SAMPLES_DIR "/*.DAT ";
    note += folder_.empty() ? std::string(".") : folder_;
    note += ")";
  }
  notes_.add(std::move(note));
}

// A book is a regular file. Anything else of that name (a FIFO, a device, a socket, a
// directory) is refused before it is opened, so that nothing is read from it or written to
// it; the open itself never waits (O_NONBLOCK), and what it opened is checked again in case
// the name changed in between.
Result<std::unique_ptr<File>> PosixFileSystem::open(std::string_view name, OpenMode mode) {
  const std::string path = folder_.empty() ? std::string(name) : folder_ + "/" + std::string(name);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return {ErrorCode::PathFileAccessError, nullptr};
  }
  int fd = -1;
  if (mode == OpenMode::Read || mode == OpenMode::ReadWrite) {
    fd = openRetrying(path, (mode == OpenMode::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK);
    if (fd < 0) {
      const ErrorCode code = openErrorCode(errno, false);
      if (code == ErrorCode::FileNotFound) noteMissing(name);
      return {code, nullptr};
    }
  } else {
    // Missing, then created by another program in between: open that one. A name that
    // neither opens nor can be created (a link to nowhere) is refused after a few turns.
    for (int attempt = 0;; ++attempt) {
      fd = openRetrying(path, O_RDWR | O_NONBLOCK);
      if (fd >= 0) break;
      if (errno != ENOENT) return {openErrorCode(errno, false), nullptr};
      fd = openRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, 0666);
      if (fd >= 0) break;
      if (errno != EEXIST) return {openErrorCode(errno, true), nullptr};
      if (attempt == 3) return {ErrorCode::PathFileAccessError, nullptr};
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return {ErrorCode::PathFileAccessError, nullptr};
  }
  return {ErrorCode::None, std::make_unique<PosixFile>(fd, lockWait_, path)};
}

Result<TemporaryFile> PosixFileSystem::createBeside(std::string_view beside) {
  const std::string path(beside);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = folder + "." + base + ".XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {openErrorCode(errno, true), {}};
  // The permissions of the file it is to replace, or those a new file gets.
  struct stat info {};
  mode_t permissions = 0;
  if (::stat(path.c_str(), &info) == 0) {
    permissions = info.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    permissions = 0666 & ~mask;
  }
  (void)::fchmod(fd, permissions);
  return {ErrorCode::None, TemporaryFile{std::make_unique<PosixFile>(fd, lockWait_, name), name}};
}

ErrorCode PosixFileSystem::rename(std::string_view from, std::string_view to) {
  if (::rename(std::string(from).c_str(), std::string(to).c_str()) == 0) return ErrorCode::None;
  return openErrorCode(errno, false);
}

ErrorCode PosixFileSystem::remove(std::string_view name) {
  if (::unlink(std::string(name).c_str()) == 0) return ErrorCode::None;
  return openErrorCode(errno, false);
}

}  // namespace kestrun::platform
