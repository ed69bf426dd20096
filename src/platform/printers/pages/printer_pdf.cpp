// LPT1 as a PDF file: the run's envelopes, as the virtual PCL printer lays them out, are the
// pages of one PDF. After each envelope the whole file is written anew beside the old one and
// renamed over it (whole_file.h), so that a crash, a kill or a full disk never leaves half a
// PDF: the reader sees the earlier file or the new one. The first envelope of a run replaces
// a file from before. A page is the envelope itself, 684 x 297 pt, shifted as the settings say
// but never moved for a printer's margins; where the settings turn it, it is the printer's
// portrait sheet with the envelope turned on it, to print from a viewer as it is. A run of
// many envelopes (kestrun merge) writes the file the same way once, at its end.

#include <sys/stat.h>
#include <unistd.h>

#include "platform/printers/pages/envelope_pages.h"
#include "platform/printers/pages/page_job.h"
#include "platform/printers/pages/print_targets.h"
#include "platform/printers/pages/whole_file.h"

namespace kestrun::platform {

namespace {

class PdfTarget : public PrinterTarget {
 public:
  PdfTarget(std::string path, std::string folder, const FontFinder& findFonts, PrinterNotes& notes,
            const PageSettings& page)
      : file_(std::move(path), std::move(folder), kNewContentPrefix),
        page_(page),
        pages_(findFonts, true, notes) {}

  // Every envelope is a page: the fonts are found at once.
  bool usable() { return pages_.ready() == ErrorCode::None; }

  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    pages_.feed(bytes);
    return ErrorCode::None;
  }

  ErrorCode endJob() override {
    pages_.finishJob();
    return atEnd_ ? ErrorCode::None : writeRun();
  }

  void writeRunAtEnd() override { atEnd_ = true; }
  ErrorCode endRun() override { return atEnd_ ? writeRun() : ErrorCode::None; }

  // The test envelope is the file's one page.
  ErrorCode printTestEnvelope(const AddressStarts& starts) override {
    const TestDrawing test = pageTestEnvelope(starts, page_.turn, page_);
    const Sheet sheet{nullptr, &test, {page_.turn, page_.shiftRight, page_.shiftDown}};
    const std::string pdf = pages_.pdf(std::span(&sheet, 1));
    if (pdf.empty()) return ErrorCode::DeviceIOError;
    return file_.replace(pdf);
  }

 private:
  ErrorCode writeRun() {
    if (pages_.runPages().empty()) return ErrorCode::None;  // nothing printed yet: no file
    const std::string pdf = pages_.pdf(fileSheets(pages_.runPages(), page_));
    if (pdf.empty()) return ErrorCode::DeviceIOError;
    return file_.replace(pdf);
  }

  // The new file beside the PDF while it is written.
  static constexpr const char* kNewContentPrefix = ".kestrun-pdf-";

  WholeFile file_;
  PageSettings page_;
  EnvelopePages pages_;
  bool atEnd_ = false;  // the file is written at the end of the run only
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
  auto target = std::make_unique<PdfTarget>(path, folder, findFonts, request.notes, request.page);
  if (!target->usable()) return {ErrorCode::DeviceUnavailable, nullptr};
  return {ErrorCode::None, std::move(target)};
}

}  // namespace kestrun::platform
