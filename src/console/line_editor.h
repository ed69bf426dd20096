#pragma once

// The buffer of one keyboard entry and what each PC key does to it. It knows nothing of the
// screen: the Console shows the buffer and asks the editor which part changed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/platform.h"

namespace kestrun {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;

  enum class Action { Continue, Enter, Break };

  struct Outcome {
    Action action = Action::Continue;
    bool beep = false;
    // The first index of the buffer whose character (or blank after the end) changed.
    std::optional<std::size_t> changedFrom;
  };

  // The byte a key types into the entry, if it is a key that types one.
  static std::optional<std::uint8_t> typedByte(const platform::Key& key);

  Outcome handle(const platform::Key& key);
  // Types bytes as if one after the other; refused whole with one beep when the entry would
  // grow past its limit.
  Outcome type(std::span<const std::uint8_t> bytes);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool insertMode() const { return insertMode_; }

 private:
  Outcome handleControl(std::uint8_t code);
  Outcome handleExtended(const platform::Key& key);
  Outcome erase(std::size_t at, std::size_t count);
  Outcome moveTo(std::size_t position);
  Outcome wordLeft();
  Outcome wordRight();
  Outcome tab();

  std::string text_;
  std::size_t cursor_ = 0;
  bool insertMode_ = false;
};

}  // namespace kestrun
