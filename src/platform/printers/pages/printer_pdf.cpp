// LPT1 as a PDF file: the run's envelopes, as the virtual PCL printer lays them out, are the
// pages of one PDF. After each envelope the whole file is written anew beside the old one and
// renamed over it, so that a crash or a full disk never leaves half a PDF: the reader sees
// the earlier file or the new one. The first envelope of a run replaces a file from before.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/printers/pages/envelope_pages.h"
#include "platform/printers/pages/print_targets.h"
#include "platform/printers/printer_errors.h"

namespace kestrun::platform {

namespace {

// The mode a new file gets from open(): 0666 less the umask.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

class PdfTarget : public PrinterTarget {
 public:
  PdfTarget(std::string path, std::string folder, const FontFinder& findFonts, PrinterNotes& notes)
      : path_(std::move(path)), folder_(std::move(folder)), pages_(findFonts, true, notes) {}

  // Every envelope is a page: the fonts are found at once.
  bool usable() { return pages_.ready() == ErrorCode::None; }

  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    pages_.feed(bytes);
    return ErrorCode::None;
  }

  ErrorCode endJob() override {
    pages_.finishJob();
    if (pages_.runPages().empty()) return ErrorCode::None;  // nothing printed yet: no file
    const std::string pdf = pages_.pdf(pages_.runPages());
    if (pdf.empty()) return ErrorCode::DeviceIOError;
    return replaceFile(pdf);
  }

 private:
  ErrorCode replaceFile(const std::string& pdf) {
    std::string temporary = folder_ + "/.kestrun-pdf-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return printerWriteError(errno);
    // The new file keeps the mode of the one it replaces, or gets a new file's.
    struct stat existing {};
    ::fchmod(fd, ::stat(path_.c_str(), &existing) == 0 ? existing.st_mode & 07777 : newFileMode());
    ErrorCode error = ErrorCode::None;
    std::size_t written = 0;
    while (written < pdf.size()) {
      const ssize_t n = ::write(fd, pdf.data() + written, pdf.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = printerWriteError(n < 0 ? errno : ENOSPC);
        break;
      }
      written += static_cast<std::size_t>(n);
    }
    // On the disk before the rename, so that even a system crash leaves one whole file.
    if (error == ErrorCode::None && ::fsync(fd) != 0) error = printerWriteError(errno);
    if (::close(fd) != 0 && error == ErrorCode::None) error = printerWriteError(errno);
    if (error == ErrorCode::None && ::rename(temporary.c_str(), path_.c_str()) != 0) {
      error = printerWriteError(errno);
    }
    if (error != ErrorCode::None) ::unlink(temporary.c_str());
    return error;
  }

  std::string path_;
  std::string folder_;
  EnvelopePages pages_;
};

}  // namespace

OpenedTarget openPdfTarget(const TargetRequest& request, const FontFinder& findFonts) {
  const std::string& path = request.address;
  if (path.empty() || path.back() == '/') return {ErrorCode::DeviceUnavailable, nullptr};
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // The file's folder must be there to write in, and the file, when there, a regular file.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      ::access(folder.c_str(), W_OK | X_OK) != 0) {
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  auto target = std::make_unique<PdfTarget>(path, folder, findFonts, request.notes);
  if (!target->usable()) return {ErrorCode::DeviceUnavailable, nullptr};
  return {ErrorCode::None, std::move(target)};
}

}  // namespace kestrun::platform
