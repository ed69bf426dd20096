/*
 * Plays the user from a queue of keys, and turns UTF-8 text into what a plain ASCII locale would
 * show. Both ways of reading a key end in pollKey, so the count and the onRead hook cover each key
 * handed out.
 */
#include "platform/memory/memory_platform.h"

#include <algorithm>

#include "platform/utf8.h"

namespace kestrun::platform {

void MemoryKeyboard::type(std::string_view text) {
  for (char c : text) keys_.push_back(Key::character(static_cast<std::uint8_t>(c)));
}

void MemoryKeyboard::press(Key key) { keys_.push_back(key); }

std::optional<Key> MemoryKeyboard::readKey() {
  // The hook gets one chance to queue keys.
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

std::string MemoryCommandConsole::localeText(std::string_view utf8) {
  if (!asciiLocale) return std::string(utf8);
  std::string text;
  while (!utf8.empty()) {
    const Utf8Step step = firstUtf8Character(utf8);
    // A step of length zero still uses up one byte, or the loop would never end.
    const std::size_t length = step.length > 0 ? step.length : 1;
    text += step.kind == Utf8Step::Kind::Character && step.code < 0x80 ? static_cast<char>(step.code)
                                                                       : '?';
    utf8.remove_prefix(std::min(length, utf8.size()));
  }
  return text;
}

}  // namespace kestrun::platform
