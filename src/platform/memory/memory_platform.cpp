#include "platform/memory/memory_platform.h"

namespace kestrun::platform {

void MemoryKeyboard::type(std::string_view text) {
  for (char c : text) keys_.push_back(Key::character(static_cast<std::uint8_t>(c)));
}

void MemoryKeyboard::press(Key key) { keys_.push_back(key); }

std::optional<Key> MemoryKeyboard::readKey() {
  if (keys_.empty() && onEmpty) onEmpty();
  return pollKey();
}

std::optional<Key> MemoryKeyboard::pollKey() {
  if (keys_.empty()) return std::nullopt;
  if (onRead) onRead(keysRead);
  Key key = keys_.front();
  keys_.pop_front();
  ++keysRead;
  return key;
}

void MemoryKeyboard::discardTypeAhead() {
  discarded += keys_.size();
  keys_.clear();
}

}  // namespace kestrun::platform
