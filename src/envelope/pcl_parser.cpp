#include "envelope/pcl_parser.h"

#include <algorithm>
#include <utility>

namespace kestrun {

namespace {

constexpr std::uint8_t kEscape = 27;
constexpr std::uint32_t kMaxInteger = 99'999'999;
// Transparent print data is held until the command has it whole, up to this much.
constexpr std::size_t kMaxHeld = 32767;

bool isControl(std::uint8_t byte) {
  return byte == '\b' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' ||
         byte == 14 || byte == 15;
}

}  // namespace

void PclParser::parse(std::uint8_t byte) {
  switch (state_) {
    case State::Text:
      text(byte);
      return;
    case State::Escape:
      state_ = State::Text;
      if (byte >= 33 && byte <= 47) {
        kind_ = static_cast<char>(byte);
        state_ = State::Group;
      } else if (byte == 'E' || byte == '9' || byte == '=') {
        handler_.escape(static_cast<char>(byte));
      } else if (byte == 'Y') {
        display_ = true;
        state_ = State::Display;
      } else if (byte == 'Z' || byte == 'A') {
        // Display functions off (they are not on), and the font page, which this printer
        // does not print.
      } else {
        // An unknown escape: the ESC is dropped and the byte read as itself.
        text(byte);
      }
      return;
    case State::Group:
      value_ = PclValue{};
      fraction_ = false;
      state_ = State::Value;
      if (byte >= 96 && byte <= 126) {
        group_ = static_cast<char>(byte);
        return;
      }
      group_ = 0;
      value(byte);
      return;
    case State::Value:
      value(byte);
      return;
    case State::Garbage:
      if (byte >= 32 && byte <= 63) return;
      state_ = State::Value;
      value(byte);
      return;
    case State::Data:
      // Transparent print data prints once the command has it whole.
      if (transparent_) {
        data_.push_back(byte);
        if (dataLeft_ > 1 && data_.size() == kMaxHeld)
          handler_.transparent(std::exchange(data_, {}));
      }
      if (--dataLeft_ == 0) {
        state_ = combined_ ? State::Value : State::Text;
        if (transparent_) handler_.transparent(std::exchange(data_, {}));
      }
      return;
    case State::Display:
      display(byte);
      return;
    case State::DisplayEscape:
      // The ESC prints; ESC Z prints its Z too, and turns display functions off.
      handler_.character(kEscape, true);
      state_ = State::Display;
      if (byte == 'Z') {
        display_ = false;
        state_ = State::Text;
        handler_.character(byte, false);
        return;
      }
      display(byte);
      return;
  }
}

void PclParser::text(std::uint8_t byte) {
  if (byte == kEscape) {
    state_ = State::Escape;
  } else if (isControl(byte)) {
    handler_.control(byte);
  } else {
    handler_.character(byte, false);
  }
}

void PclParser::display(std::uint8_t byte) {
  if (byte == kEscape) {
    state_ = State::DisplayEscape;
  } else if (byte == '\r') {
    handler_.displayLineEnd();
  } else {
    handler_.character(byte, true);
  }
}

void PclParser::value(std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    value_.present = true;
    if (fraction_) {
      scale_ /= 10;
      value_.fraction += (byte - '0') * scale_;
    } else {
      value_.integer = std::min(kMaxInteger, value_.integer * 10 + (byte - '0'));
    }
  } else if (byte == '-' || byte == '+') {
    value_.present = true;
    value_.sign = true;
    if (byte == '-') value_.negative = true;
  } else if (byte == '.') {
    value_.present = true;
    fraction_ = true;
    scale_ = 1;
  } else if (byte == ' ') {
    // Blanks inside a value are ignored.
  } else if (byte >= 32 && byte <= 63) {
    // Other bytes of the value's range are ignored; once a value has begun, so is everything
    // up to the next byte outside the range.
    if (value_.present) state_ = State::Garbage;
  } else if (byte >= 96 && byte <= 126) {
    end(byte, true);
  } else if (byte >= 64 && byte <= 94) {
    end(byte, false);
  } else {
    state_ = State::Text;
    parse(byte);
  }
}

void PclParser::end(std::uint8_t letter, bool combined) {
  const char upper = static_cast<char>(combined ? letter - 32 : letter);
  const PclValue given = value_;
  value_ = PclValue{};
  fraction_ = false;
  state_ = combined ? State::Value : State::Text;
  const bool transparent = kind_ == '&' && group_ == 'p' && upper == 'X';
  if (transparent || upper == 'W' || (kind_ == '*' && group_ == 'b' && upper == 'V')) {
    // The data follows; transparent print data prints, any other is skipped.
    if (given.integer > 0) {
      dataLeft_ = given.integer;
      transparent_ = transparent;
      combined_ = combined;
      state_ = State::Data;
    }
    return;
  }
  handler_.command(kind_, group_, upper, given);
}

}  // namespace kestrun
