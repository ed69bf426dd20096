#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrun::platform {
namespace {

Key ch(int c) { return Key::character(static_cast<std::uint8_t>(c)); }
Key name(KeyName n, int number = 0) { return Key::named(n, static_cast<std::uint8_t>(number)); }

std::vector<Key> drain(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
};

const std::vector<Case>& cases() {
  // clang-format off
  static const std::vector<Case> table{
      {"letter", "a", {ch('a')}},
      {"backspace 127", "\x7f", {ch(8)}},
      {"backspace 8", "\x08", {ch(8)}},
      {"ctrl-2 as nul", std::string(1, '\0'), {name(KeyName::CtrlTwo)}},
      {"ctrl letters", "\x03\x11\x13\x1a\x1c", {ch(3), ch(17), ch(19), ch(26), ch(28)}},
      {"enter, ctrl-j, tab", "\r\n\t", {ch(13), ch(10), ch(9)}},
      {"arrows csi", "\x1b[A\x1b[B\x1b[C\x1b[D",
       {name(KeyName::Up), name(KeyName::Down), name(KeyName::Right), name(KeyName::Left)}},
      {"arrows ss3", "\x1bOA\x1bOD", {name(KeyName::Up), name(KeyName::Left)}},
      {"ctrl arrows", "\x1b[1;5D\x1b[1;5C", {name(KeyName::CtrlLeft), name(KeyName::CtrlRight)}},
      {"ctrl up has no meaning", "\x1b[1;5A", {name(KeyName::OtherExtended)}},
      {"shift arrow is the arrow", "\x1b[1;2A", {name(KeyName::Up)}},
      {"home end forms", "\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~",
       {name(KeyName::Home), name(KeyName::Home), name(KeyName::Home), name(KeyName::Home),
        name(KeyName::End), name(KeyName::End), name(KeyName::End), name(KeyName::End)}},
      {"ctrl home end", "\x1b[1;5H\x1b[1;5F\x1b[1;5~",
       {name(KeyName::CtrlHome), name(KeyName::CtrlEnd), name(KeyName::CtrlHome)}},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {name(KeyName::Insert), name(KeyName::Delete), name(KeyName::PageUp),
        name(KeyName::PageDown)}},
      {"ctrl pgup pgdn", "\x1b[5;5~\x1b[6;5~",
       {name(KeyName::CtrlPageUp), name(KeyName::CtrlPageDown)}},
      {"f1-f4 ss3", "\x1bOP\x1bOS", {name(KeyName::Function, 1), name(KeyName::Function, 4)}},
      {"f1 linux console", "\x1b[[A\x1b[[E",
       {name(KeyName::Function, 1), name(KeyName::Function, 5)}},
      {"f keys vt220", "\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {name(KeyName::Function, 1), name(KeyName::Function, 5), name(KeyName::Function, 6),
        name(KeyName::Function, 10), name(KeyName::Function, 11), name(KeyName::Function, 12)}},
      {"f keys with modifiers", "\x1b[1;2P\x1b[1;5Q\x1b[1;3R\x1b[15;2~\x1b[24;5~\x1b[23;3~",
       {name(KeyName::ShiftFunction, 1), name(KeyName::CtrlFunction, 2),
        name(KeyName::AltFunction, 3), name(KeyName::ShiftFunction, 5),
        name(KeyName::CtrlFunction, 12), name(KeyName::AltFunction, 11)}},
      {"shifted f keys rxvt and linux", "\x1b[25~\x1b[34~",
       {name(KeyName::ShiftFunction, 3), name(KeyName::ShiftFunction, 10)}},
      {"alt letters", "\x1b" "a\x1bZ", {name(KeyName::AltLetter, 'A'), name(KeyName::AltLetter, 'Z')}},
      {"alt with a digit", "\x1b" "1", {name(KeyName::OtherExtended)}},
      {"modifyOtherKeys", "\x1b[27;5;13~\x1b[27;5;127~\x1b[27;5;50~\x1b[27;3;97~\x1b[27;5;105~",
       {ch(10), ch(127), name(KeyName::CtrlTwo), name(KeyName::AltLetter, 'A'), ch(9)}},
      {"csi u", "\x1b[13;5u\x1b[127;5u\x1b[27u\x1b[97;5u\x1b[13u\x1b[127u",
       {ch(10), ch(127), ch(27), ch(1), ch(13), ch(8)}},
      {"shift tab", "\x1b[Z", {name(KeyName::OtherExtended)}},
      {"utf-8 to code page 437", "\xc3\xa9\xe2\x98\xba\xe2\x96\x88", {ch(0x82), ch(1), ch(0xDB)}},
      {"character without a code", "\xe2\x82\xac", {}},
      {"terminal reports are not keys", "\x1b[?1;2c\x1b[<0;3;4M\x1b[200~", {}},
      {"keys one after another", "a\x1b[Ab", {ch('a'), name(KeyName::Up), ch('b')}},
  };
  // clang-format on
  return table;
}

TEST(TerminalKeyDecoder, SequencesAsKeys) {
  for (const Case& c : cases()) {
    KeyDecoder decoder;
    decoder.feed(c.bytes);
    EXPECT_EQ(drain(decoder), c.keys) << c.what;
    EXPECT_FALSE(decoder.pending()) << c.what;
  }
}

TEST(TerminalKeyDecoder, SequencesArrivingByteByByteGiveTheSameKeys) {
  for (const Case& c : cases()) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (char b : c.bytes) {
      decoder.feed(std::string_view(&b, 1));
      for (Key k : drain(decoder)) keys.push_back(k);
    }
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

TEST(TerminalKeyDecoder, LoneEscWaitsForTheDelay) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.pending());
  decoder.expire();
  EXPECT_EQ(drain(decoder), std::vector<Key>{ch(27)});
  EXPECT_FALSE(decoder.pending());
}

TEST(TerminalKeyDecoder, EscThenALetterWithinTheDelayIsAlt) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed("x");
  EXPECT_EQ(drain(decoder), std::vector<Key>{name(KeyName::AltLetter, 'X')});
}

TEST(TerminalKeyDecoder, CutOffSequencesExpireSensibly) {
  struct Expiry {
    std::string bytes;
    std::vector<Key> keys;
  } table[] = {
      {"\x1bO", {name(KeyName::AltLetter, 'O')}},  // Alt-Shift-O
      {"\x1b[", {ch(27), ch('[')}},
      {"\x1b\x1b", {ch(27), ch(27)}},
      {"\xe2\x98", {}},  // half a character
  };
  for (const Expiry& e : table) {
    KeyDecoder decoder;
    decoder.feed(e.bytes);
    std::vector<Key> keys = drain(decoder);
    decoder.expire();
    for (Key k : drain(decoder)) keys.push_back(k);
    EXPECT_EQ(keys, e.keys) << e.bytes;
    EXPECT_FALSE(decoder.pending());
  }
}

TEST(TerminalKeyDecoder, TerminalsOwnStringsWin) {
  // A vt52-style terminal sends Esc A for Up, which would otherwise be Alt-A.
  KeyDecoder decoder({{"\x1b"
                       "A",
                       name(KeyName::Up)},
                      {"\x1b[17~", name(KeyName::Function, 6)}});
  decoder.feed(
      "\x1b"
      "A\x1b[17~\x1b"
      "b");
  EXPECT_EQ(drain(decoder), (std::vector<Key>{name(KeyName::Up), name(KeyName::Function, 6),
                                              name(KeyName::AltLetter, 'B')}));
}

TEST(TerminalKeyDecoder, ClearDropsQueuedAndWaitingBytes) {
  KeyDecoder decoder;
  decoder.feed("ab\x1b[");
  decoder.clear();
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_FALSE(decoder.pending());
  decoder.feed("c");
  EXPECT_EQ(decoder.next(), ch('c'));
}

TEST(TerminalKeyDecoder, OverLongSequenceIsDroppedWholeHoweverItIsSplit) {
  // Longer than any key: never a key, and none of its bytes typed, in one read or in pieces.
  const std::string parameters(60, '1');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Key> keys;
  };
  // clang-format off
  const Case table[] = {
      {"with a key's final byte", "\x1b[" + parameters + ";5~x", {ch('x')}},
      {"whose parameters would name Del", "\x1b[" + std::string(50, '0') + "3~x", {ch('x')}},
      {"ended by a letter", "\x1b[" + parameters + "zy", {ch('y')}},
      {"broken off by another sequence", "\x1b[" + parameters + "\x1b[Ax",
       {name(KeyName::Up), ch('x')}},
      {"broken off by Enter", "\x1b[" + parameters + "\rx", {ch(13), ch('x')}},
      {"a parameter byte after an intermediate one breaks it off",
       "\x1b[" + parameters + "!1x", {ch('1'), ch('x')}},
  };
  // clang-format on
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      SCOPED_TRACE(split);
      KeyDecoder decoder;
      decoder.feed(c.bytes.substr(0, split));
      std::vector<Key> keys = drain(decoder);
      decoder.feed(c.bytes.substr(split));
      for (Key k : drain(decoder)) keys.push_back(k);
      EXPECT_EQ(keys, c.keys);
    }
  }
}

TEST(TerminalKeyDecoder, DroppingAnOverLongSequenceEndsWithTheDelay) {
  // The rest of it never came: after the delay a key is a key again.
  KeyDecoder decoder;
  decoder.feed("\x1b[" + std::string(60, '1'));
  EXPECT_TRUE(decoder.pending());
  decoder.expire();
  EXPECT_FALSE(decoder.pending());
  decoder.feed("z");
  EXPECT_EQ(drain(decoder), std::vector<Key>{ch('z')});
}

}  // namespace
}  // namespace kestrun::platform
