// The key decoder on arbitrary terminal bytes: fed in pieces of any size it gives the same keys
// as fed whole, waits for the same rest, and gives the same keys again once the key delay has
// passed; with or without a terminal's own key strings, in UTF-8 and in other character sets
// (one byte a character, and several).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/terminal/character_set.h"
#include "platform/terminal/key_decoder.h"

namespace {

using namespace kestrun::platform;

// Key strings as terminfo entries give them: an xterm's application keys, the Linux console's
// function keys, and a vt52's bare Esc-letter arrows, which clash with Alt and a letter.
std::vector<KeySequence> terminalKeys(int which) {
  const auto named = [](KeyName name, int number = 0) {
    return Key::named(name, static_cast<std::uint8_t>(number));
  };
  switch (which) {
    case 1:
      return {{"\x1bOA", named(KeyName::Up)},
              {"\x1bOP", named(KeyName::Function, 1)},
              {"\x1b[15~", named(KeyName::Function, 5)},
              {"\x1b[3~", named(KeyName::Delete)},
              {"\x1bOH", named(KeyName::Home)},
              {"\x1bOF", named(KeyName::End)}};
    case 2:
      return {{"\x1b[[A", named(KeyName::Function, 1)},
              {"\x1b[[E", named(KeyName::Function, 5)},
              {"\x1b[1~", named(KeyName::Home)},
              {"\x1b[4~", named(KeyName::End)}};
    case 3:
      return {{"\x1b"
               "A",
               named(KeyName::Up)},
              {"\x1b"
               "B",
               named(KeyName::Down)},
              {"\x1b"
               "P",
               named(KeyName::Function, 1)}};
    default:
      return {};
  }
}

// The character sets the keys are typed in, made once.
const CharacterSet& characterSet(int which) {
  static const CharacterSet sets[] = {CharacterSet(), CharacterSet::forCodeset("ISO-8859-1"),
                                      CharacterSet::forCodeset("EUC-JP")};
  return sets[which];
}

void drainInto(KeyDecoder& decoder, std::vector<Key>& keys) {
  while (auto key = decoder.next()) keys.push_back(*key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int which = in.ConsumeIntegralInRange(0, 3);
  std::vector<std::size_t> pieces;
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i) {
    pieces.push_back(in.ConsumeIntegralInRange<std::size_t>(1, 80));
  }
  const CharacterSet& set = characterSet(in.ConsumeIntegralInRange(0, 2));
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  KeyDecoder whole(terminalKeys(which), set);
  whole.feed(bytes);
  std::vector<Key> wholeKeys;
  drainInto(whole, wholeKeys);

  KeyDecoder split(terminalKeys(which), set);
  std::vector<Key> splitKeys;
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t n = pieces.empty() ? 1 : pieces[i % pieces.size()];
    split.feed(std::string_view(bytes).substr(at, n));
    drainInto(split, splitKeys);
    at += n;
  }
  REQUIRE(splitKeys == wholeKeys);
  REQUIRE(split.pending() == whole.pending());

  whole.expire();
  split.expire();
  drainInto(whole, wholeKeys);
  drainInto(split, splitKeys);
  REQUIRE(splitKeys == wholeKeys);
  REQUIRE(!whole.pending() && !split.pending());
  return 0;
}
