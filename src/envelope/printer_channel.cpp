#include "envelope/printer_channel.h"

#include <span>

#include "common/program_end.h"

namespace kestrun {

namespace {
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBlank = 32;
}  // namespace

void PrinterChannel::put(std::uint8_t byte) {
  pending_.push_back(static_cast<char>(byte));
  if (byte >= kBlank) {
    ++column_;
    // A full line ends at once, so no line holds more than the width.
    if (column_ == kWidth) putLineEnd();
  } else if (byte == kCarriageReturn) {
    column_ = 0;
    // Every CR is followed at once by its LF.
    pending_.push_back(static_cast<char>(kLineFeed));
  } else if (byte == kBackspace) {
    if (column_ > 0) --column_;
  }
}

// A line end is the CR alone: its LF comes with it, so the pair is never followed by a second LF.
void PrinterChannel::putLineEnd() { put(kCarriageReturn); }

void PrinterChannel::flush() {
  if (pending_.empty()) return;
  if (!open_) {
    const ErrorCode opened = port_.open();
    if (opened != ErrorCode::None) {
      pending_.clear();
      raiseFatal(opened);
    }
    open_ = true;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(pending_.data());
  const ErrorCode written = port_.write(std::span<const std::uint8_t>(data, pending_.size()));
  pending_.clear();
  if (written != ErrorCode::None) raiseFatal(written);
}

void PrinterChannel::printText(std::string_view text) {
  if (text.empty()) return;
  if (static_cast<int>(text.size()) > kWidth - column_ && column_ != 0) putLineEnd();
  for (char c : text) put(static_cast<std::uint8_t>(c));
  flush();
}

void PrinterChannel::endLine() {
  putLineEnd();
  flush();
}

void PrinterChannel::moveToPosition(int position) {
  const int target = ((position - 1) % kWidth + kWidth) % kWidth;
  if (column_ > target) putLineEnd();
  while (column_ < target) put(kBlank);
  flush();
}

void PrinterChannel::endJob() {
  if (!open_) return;
  const ErrorCode ended = port_.endJob();
  if (ended != ErrorCode::None) raiseFatal(ended);
}

void PrinterChannel::close() {
  if (!open_) return;
  open_ = false;
  port_.close();
}

}  // namespace kestrun
