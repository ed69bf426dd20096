#pragma once

// Turns the bytes a terminal sends for its keys into PC keys: plain characters (in the
// terminal's character set, UTF-8 or another, back to code page 437), the Ctrl letters, the escape
// sequences of xterm-compatible terminals with their modifier forms, modifyOtherKeys and CSI u
// reports, and the terminal's own key strings from terminfo. Bytes may arrive in pieces; an Esc
// that may still begin a longer sequence waits until the caller says that the short delay has
// passed.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/terminal/character_set.h"

namespace kestrun::platform {

struct KeySequence {
  std::string bytes;
  Key key;
};

class KeyDecoder {
 public:
  // `terminalKeys` are the terminal's own key strings; they win over the built-in forms.
  // Characters are typed in `charset`.
  explicit KeyDecoder(std::vector<KeySequence> terminalKeys = {}, CharacterSet charset = {});

  void feed(std::string_view bytes);
  // The next complete key, if there is one.
  std::optional<Key> next();
  // Bytes are waiting that may still grow into a longer sequence, or the rest of an over-long
  // sequence is still being dropped.
  bool pending() const { return keys_.empty() && (!buffer_.empty() || dropping_ != Dropping::No); }
  // The delay for the rest of a sequence has passed: take the waiting bytes as they stand
  // (a lone Esc, an Alt prefix with nothing after it).
  void expire();
  void clear();

 private:
  // Drop: the bytes so far are the start of a sequence too long to be a key; the rest of it,
  // up to its final byte, is dropped as it comes.
  enum class Step { Key, Skip, Incomplete, Drop };
  struct Decoded {
    Step step;
    std::size_t length = 0;
    Key key{};
    bool inIntermediates = false;  // Drop: the sequence is past its parameter bytes
  };
  enum class Dropping { No, Parameters, Intermediates };
  void decodeAll(bool expired);
  Decoded decodeOne(std::string_view bytes, bool expired) const;
  Decoded decodeEscape(std::string_view bytes, bool expired) const;
  Decoded decodeCsi(std::string_view bytes) const;
  Decoded decodeSs3(std::string_view bytes) const;
  Decoded decodePlain(std::string_view bytes, bool expired) const;

  std::vector<KeySequence> terminalKeys_;
  CharacterSet charset_;
  std::string buffer_;
  std::deque<Key> keys_;
  Dropping dropping_ = Dropping::No;
};

}  // namespace kestrun::platform
