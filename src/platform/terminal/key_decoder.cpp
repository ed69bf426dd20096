/*
 * Cuts a stream of terminal bytes into keys and queues them. feed() appends to buffer_, and
 * decodeAll() asks decodeOne() for one step at a time from the front: a key, bytes to skip, the
 * start of an over-long sequence, or a wait for more. Bytes that start with Esc go through
 * decodeEscape(), which weighs the terminal's own strings against the CSI, SS3 and Alt forms; the
 * others go to decodePlain(). The decode functions are const and only report a length, so buffer_,
 * keys_ and dropping_ change in decodeAll() and the public methods. A caller drains next() and
 * calls expire() once the delay has run out.
 */
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kestrun::platform {

namespace {

constexpr std::uint8_t kEsc = 0x1b;
// A CSI sequence longer than this is not a key: it is dropped.
constexpr std::size_t kMaxSequence = 48;

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// The xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
Modifiers modifiersOf(int parameter) {
  // A missing parameter arrives as -1 and counts as no modifiers, like 0 and 1.
  const int bits = parameter > 1 ? parameter - 1 : 0;
  // The mask 10 joins alt (2) and meta (8), so both count as Alt. Parameter 5 gives bits 4, Ctrl
  // alone; parameter 9 gives bits 8, Alt.
  return Modifiers{(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

Key named(KeyName name) { return Key::named(name); }

Key arrowKey(char final, Modifiers m) {
  const KeyName plain = final == 'A'   ? KeyName::Up
                        : final == 'B' ? KeyName::Down
                        : final == 'C' ? KeyName::Right
                                       : KeyName::Left;
  // Alt is tested first, so Ctrl-Alt with an arrow is OtherExtended too. Shift is ignored: a
  // shifted arrow is the plain one.
  if (m.alt) return named(KeyName::OtherExtended);
  if (m.ctrl) {
    if (plain == KeyName::Left) return named(KeyName::CtrlLeft);
    if (plain == KeyName::Right) return named(KeyName::CtrlRight);
    return named(KeyName::OtherExtended);
  }
  return named(plain);
}

// Home, End, Ins, Del, PgUp, PgDn with their modifiers.
Key editingKey(KeyName plain, Modifiers m) {
  if (m.alt) return named(KeyName::OtherExtended);
  if (!m.ctrl) return named(plain);
  switch (plain) {
    case KeyName::Home:
      return named(KeyName::CtrlHome);
    case KeyName::End:
      return named(KeyName::CtrlEnd);
    case KeyName::PageUp:
      return named(KeyName::CtrlPageUp);
    case KeyName::PageDown:
      return named(KeyName::CtrlPageDown);
    default:
      return named(KeyName::OtherExtended);
  }
}

Key functionKey(int number, Modifiers m) {
  const auto n = static_cast<std::uint8_t>(number);
  // One modifier wins, in the order Alt, Ctrl, Shift: Ctrl-Shift-F3 comes out as CtrlFunction 3.
  if (m.alt) return Key::named(KeyName::AltFunction, n);
  if (m.ctrl) return Key::named(KeyName::CtrlFunction, n);
  if (m.shift) return Key::named(KeyName::ShiftFunction, n);
  return Key::named(KeyName::Function, n);
}

// The keys that Esc O and Esc [ both end in a letter for: arrows, Home, End, F1 to F4.
std::optional<Key> letterKey(char final, Modifiers m) {
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      return arrowKey(final, m);
    case 'H':
      return editingKey(KeyName::Home, m);
    case 'F':
      return editingKey(KeyName::End, m);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // P to S are consecutive, so 'P' gives 1 and 'S' gives 4.
      return functionKey(final - 'P' + 1, m);
    default:
      return std::nullopt;
  }
}

bool isLetter(std::uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::uint8_t upper(std::uint32_t c) {
  return static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

// A key reported with its Unicode code and modifiers (modifyOtherKeys or CSI u).
std::optional<Key> reportedKey(std::uint32_t code, Modifiers m) {
  // Alt comes before Ctrl: code 97 with both held is AltLetter 'A', and the Ctrl is lost.
  if (m.alt) {
    if (isLetter(code)) return Key::named(KeyName::AltLetter, upper(code));
    return named(KeyName::OtherExtended);
  }
  if (m.ctrl) {
    // With Ctrl, Enter becomes 10 and Backspace 127, which keeps them apart from the plain 13 and
    // 8.
    if (code == 13) return Key::character(10);
    if (code == 8 || code == 127) return Key::character(127);
    if (code == '2' || code == '@') return named(KeyName::CtrlTwo);
    // The low five bits give the control code for either case: 'c' (99) and 'C' (67) both give 3.
    if (isLetter(code)) return Key::character(static_cast<std::uint8_t>(code & 31));
    switch (code) {
      case '[':
        return Key::character(27);
      case '\\':
        return Key::character(28);
      case ']':
        return Key::character(29);
      case '6':
      case '^':
        return Key::character(30);
      case '-':
      case '_':
        return Key::character(31);
      case 27:
        return Key::character(27);
      case ' ':
        return Key::character(32);
      default:
        return named(KeyName::OtherExtended);
    }
  }
  // Both codes that stand for Backspace become 8, as in decodePlain().
  if (code == 8 || code == 127) return Key::character(8);
  if (code == 9 && m.shift) return named(KeyName::OtherExtended);
  if (code < 128) return Key::character(static_cast<std::uint8_t>(code));
  // Above ASCII the key is the character's code page 437 byte; a character without one gives no
  // key, and the callers skip the sequence.
  if (auto byte = cp437FromUnicode(static_cast<char32_t>(code))) return Key::character(*byte);
  return std::nullopt;
}

// Splits the parameters at the semicolons, with -1 for one left out. The result has at least one
// entry, even for empty text, so callers may read p[0] unchecked. "27;5;13" gives 27, 5, 13;
// "1;5:3" gives 1, 5; "" gives -1.
std::vector<int> parameters(std::string_view text) {
  std::vector<int> values;
  int value = -1;
  bool inSubparameter = false;
  for (char c : text) {
    if (c == ';') {
      values.push_back(value);
      value = -1;
      inSubparameter = false;
    } else if (c == ':') {
      inSubparameter = true;  // only the first part of a parameter counts
    } else if (c >= '0' && c <= '9' && !inSubparameter) {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      // The cap keeps a long run of digits from overflowing int: the next step reaches 10,000,009
      // at most.
      if (value > 1'000'000) value = 1'000'000;
    }
  }
  values.push_back(value);
  return values;
}

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeySequence> terminalKeys, CharacterSet charset)
    : terminalKeys_(std::move(terminalKeys)), charset_(std::move(charset)) {
  // Only decodeEscape() looks at these strings, and it runs only on bytes that start with Esc, so
  // others could not match. A bare Esc must go as well, since it would match the start of every
  // sequence.
  std::erase_if(terminalKeys_, [](const KeySequence& s) {
    return s.bytes.size() < 2 || static_cast<std::uint8_t>(s.bytes[0]) != kEsc;
  });
}

void KeyDecoder::feed(std::string_view bytes) {
  buffer_.append(bytes);
  decodeAll(false);
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) decodeAll(false);
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::expire() {
  // What never came of an over-long sequence is not waited for any longer.
  dropping_ = Dropping::No;
  // With expired set, decodeOne() no longer answers Incomplete, so nothing is left waiting in the
  // buffer.
  decodeAll(true);
}

void KeyDecoder::clear() {
  buffer_.clear();
  keys_.clear();
  dropping_ = Dropping::No;
}

// Works through the buffer and erases what was used in one go at the end. An incomplete tail stays
// and is decoded again from its first byte when more arrives, so the decode functions need no
// state of their own between calls.
void KeyDecoder::decodeAll(bool expired) {
  std::size_t position = 0;
  while (position < buffer_.size()) {
    if (dropping_ != Dropping::No) {
      // The rest of an over-long sequence: parameter bytes, intermediate bytes, then its final
      // byte. Any other byte breaks it off and counts on its own, as in a sequence read whole.
      const auto b = static_cast<std::uint8_t>(buffer_[position]);
      // Parameter bytes count only before the first intermediate byte; after that they break the
      // sequence off.
      if (b >= 0x30 && b <= 0x3F && dropping_ == Dropping::Parameters) {
        ++position;
      } else if (b >= 0x20 && b <= 0x2F) {
        dropping_ = Dropping::Intermediates;
        ++position;
      } else {
        // A final byte belongs to the dropped sequence and is consumed. Another byte, such as the
        // Esc of the next key, stays in place for the next round to decode normally.
        if (b >= 0x40 && b <= 0x7E) ++position;
        dropping_ = Dropping::No;
      }
      continue;
    }
    Decoded d = decodeOne(std::string_view(buffer_).substr(position), expired);
    if (d.step == Step::Incomplete) break;
    if (d.step == Step::Key) keys_.push_back(d.key);
    // The length of a Drop is all the bytes there are, so the buffer empties here and dropping_
    // alone carries the state to the next feed().
    if (d.step == Step::Drop) {
      dropping_ = d.inIntermediates ? Dropping::Intermediates : Dropping::Parameters;
    }
    position += d.length;
  }
  buffer_.erase(0, position);
}

KeyDecoder::Decoded KeyDecoder::decodeOne(std::string_view bytes, bool expired) const {
  if (static_cast<std::uint8_t>(bytes[0]) == kEsc) return decodeEscape(bytes, expired);
  return decodePlain(bytes, expired);
}

KeyDecoder::Decoded KeyDecoder::decodePlain(std::string_view bytes, bool expired) const {
  const auto b = static_cast<std::uint8_t>(bytes[0]);
  if (b == 0) return {Step::Key, 1, named(KeyName::CtrlTwo)};
  // Terminals send either byte for Backspace, so Ctrl-H cannot be told from it here.
  if (b == 127 || b == 8) return {Step::Key, 1, Key::character(8)};
  if (b < 128) return {Step::Key, 1, Key::character(b)};

  // A character beyond ASCII, in the terminal's set.
  const Utf8Step character = charset_.first(bytes);
  switch (character.kind) {
    case Utf8Step::Kind::Incomplete:
      return expired ? Decoded{Step::Skip, character.length} : Decoded{Step::Incomplete};
    case Utf8Step::Kind::Invalid:
      return {Step::Skip, character.length};
    case Utf8Step::Kind::Character:
      break;
  }
  // A character that code page 437 lacks is skipped whole, so that its later bytes are not read as
  // keys.
  if (auto byte = cp437FromUnicode(character.code)) {
    return {Step::Key, character.length, Key::character(*byte)};
  }
  return {Step::Skip, character.length};
}

KeyDecoder::Decoded KeyDecoder::decodeEscape(std::string_view bytes, bool expired) const {
  // The terminal's own strings first, longest match.
  std::size_t matched = 0;
  Key matchedKey{};
  bool longerPossible = false;
  for (const KeySequence& s : terminalKeys_) {
    if (bytes.starts_with(s.bytes)) {
      if (s.bytes.size() > matched) {
        matched = s.bytes.size();
        matchedKey = s.key;
      }
    } else if (s.bytes.size() > bytes.size() && std::string_view(s.bytes).starts_with(bytes)) {
      longerPossible = true;
    }
  }
  // This waits even when a shorter string already matches, as otherwise the longer one could never
  // be recognised.
  if (longerPossible && !expired) return {Step::Incomplete};

  // A lone Esc keeps this value: it waits, or becomes the Esc key on expiry.
  Decoded built{Step::Incomplete};
  if (bytes.size() >= 2) {
    const char second = bytes[1];
    if (second == '[') {
      built = decodeCsi(bytes);
    } else if (second == 'O') {
      built = decodeSs3(bytes);
      if (built.step == Step::Incomplete && expired) {
        // Takes just the two bytes as Alt-O; digits that followed are then decoded as characters.
        built = {Step::Key, 2, Key::named(KeyName::AltLetter, 'O')};
      }
    } else if (static_cast<std::uint8_t>(second) == kEsc) {
      // Only the first Esc is taken, as the second may begin a sequence: Esc Esc [ A gives Esc,
      // then Up.
      built = {Step::Key, 1, Key::character(27)};
    } else {
      // Alt with a key: the terminal sends Esc before it.
      Decoded after = decodePlain(bytes.substr(1), expired);
      // Alt with a character of several bytes waits until all of them are there.
      if (after.step == Step::Incomplete) {
        built = after;
      } else {
        // A character that decodePlain() would skip still makes a key here, OtherExtended, because
        // Alt was held. "Esc x" gives AltLetter 'X' with length 2.
        built.step = Step::Key;
        built.length = 1 + after.length;
        const auto c = static_cast<std::uint8_t>(bytes[1]);
        built.key =
            isLetter(c) ? Key::named(KeyName::AltLetter, upper(c)) : named(KeyName::OtherExtended);
      }
    }
  }
  // The terminal's string wins a tie in length and wins over anything that is not a key. A
  // built-in key that covers more bytes beats it, so the rest of a modifier form does not spill
  // out as characters.
  if (matched > 0 && (built.step != Step::Key || matched >= built.length)) {
    return {Step::Key, matched, matchedKey};
  }
  if (built.step == Step::Incomplete && expired) {
    // Nothing more came: a lone Esc, and what followed it counts on its own.
    return {Step::Key, 1, Key::character(27)};
  }
  return built;
}

KeyDecoder::Decoded KeyDecoder::decodeSs3(std::string_view bytes) const {
  // Some terminals put a modifier digit before the letter: Esc O 5 P has i at 3 and gives Ctrl-F1.
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
  if (i >= bytes.size()) return {Step::Incomplete};
  const Modifiers m = i > 2 ? modifiersOf(bytes[i - 1] - '0') : Modifiers{};
  const char final = bytes[i];
  const std::size_t length = i + 1;
  if (const auto key = letterKey(final, m)) return {Step::Key, length, *key};
  if (final == 'M') return {Step::Key, length, Key::character(13)};  // keypad Enter
  // An unknown final byte is skipped with its sequence. For a byte that cannot end one, only Esc O
  // goes and the rest is decoded on its own.
  if (final >= 0x40 && final <= 0x7E) return {Step::Skip, length};
  return {Step::Skip, 2};
}

KeyDecoder::Decoded KeyDecoder::decodeCsi(std::string_view bytes) const {
  // The Linux console's F1 to F5: Esc [ [ A to E.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() < 4) return {Step::Incomplete};
    if (bytes[3] >= 'A' && bytes[3] <= 'E') {
      return {Step::Key, 4, functionKey(bytes[3] - 'A' + 1, {})};
    }
    return {Step::Skip, 4};
  }
  std::size_t i = 2;
  // A CSI sequence has parameter bytes (0x30 to 0x3F), then intermediate bytes (0x20 to 0x2F),
  // then one final byte (0x40 to 0x7E). The two loops must run in that order.
  while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i]) >= 0x30 &&
         static_cast<std::uint8_t>(bytes[i]) <= 0x3F) {
    ++i;
  }
  const std::size_t parameterEnd = i;
  while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i]) >= 0x20 &&
         static_cast<std::uint8_t>(bytes[i]) <= 0x2F) {
    ++i;
  }
  if (i >= bytes.size()) {
    // The flag tells decodeAll() which part the sequence had reached, so that it knows which bytes
    // may still follow.
    if (bytes.size() > kMaxSequence) return {Step::Drop, bytes.size(), {}, i > parameterEnd};
    return {Step::Incomplete};
  }
  const auto final = static_cast<std::uint8_t>(bytes[i]);
  // The length i stops before the offending byte, so an Esc that starts a new key is kept.
  if (final < 0x40 || final > 0x7E) return {Step::Skip, i};  // broken off: drop what came
  const std::size_t length = i + 1;
  // An over-long sequence that arrived whole is ignored just like one dropped in pieces.
  if (length > kMaxSequence) return {Step::Skip, length};
  const std::string_view parameterText = bytes.substr(2, parameterEnd - 2);
  if (i != parameterEnd || (!parameterText.empty() && parameterText[0] >= '<')) {
    return {Step::Skip, length};  // a private or intermediate form: a report, not a key
  }
  const std::vector<int> p = parameters(parameterText);
  // The second parameter holds the modifiers: Esc [ 1;5C gives p = 1, 5, so Ctrl, and letterKey()
  // makes it CtrlRight.
  const Modifiers m = modifiersOf(p.size() > 1 ? p[1] : 1);
  if (const auto key = letterKey(static_cast<char>(final), m)) return {Step::Key, length, *key};
  switch (final) {
    case 'E':
    case 'Z':
      return {Step::Key, length, named(KeyName::OtherExtended)};
    case 'u': {
      // A missing code is -1, which the cast would turn into a huge number.
      if (p[0] < 0) return {Step::Skip, length};
      auto key = reportedKey(static_cast<std::uint32_t>(p[0]), m);
      return key ? Decoded{Step::Key, length, *key} : Decoded{Step::Skip, length};
    }
    case '~':
      break;
    default:
      return {Step::Skip, length};
  }
  // With a final '~' the first parameter names the key; Home and End have two numbers each, as
  // terminals differ.
  switch (p[0]) {
    case 1:
    case 7:
      return {Step::Key, length, editingKey(KeyName::Home, m)};
    case 4:
    case 8:
      return {Step::Key, length, editingKey(KeyName::End, m)};
    case 2:
      return {Step::Key, length, editingKey(KeyName::Insert, m)};
    case 3:
      return {Step::Key, length, editingKey(KeyName::Delete, m)};
    case 5:
      return {Step::Key, length, editingKey(KeyName::PageUp, m)};
    case 6:
      return {Step::Key, length, editingKey(KeyName::PageDown, m)};
    // The modifyOtherKeys form has the code third: Esc [ 27;5;13~ is Ctrl with 13, which
    // reportedKey() turns into 10.
    case 27: {
      if (p.size() < 3 || p[2] < 0) return {Step::Skip, length};
      auto key = reportedKey(static_cast<std::uint32_t>(p[2]), m);
      return key ? Decoded{Step::Key, length, *key} : Decoded{Step::Skip, length};
    }
    default:
      break;
  }
  // F1 to F12 in the vt220 numbering, and the shifted F3 to F10 of rxvt and the Linux console.
  static constexpr std::array<std::pair<int, int>, 12> kPlain{{{11, 1},
                                                               {12, 2},
                                                               {13, 3},
                                                               {14, 4},
                                                               {15, 5},
                                                               {17, 6},
                                                               {18, 7},
                                                               {19, 8},
                                                               {20, 9},
                                                               {21, 10},
                                                               {23, 11},
                                                               {24, 12}}};
  static constexpr std::array<std::pair<int, int>, 8> kShifted{
      {{25, 3}, {26, 4}, {28, 5}, {29, 6}, {31, 7}, {32, 8}, {33, 9}, {34, 10}}};
  for (auto [code, number] : kPlain) {
    // Esc [ 15;5~ finds 15 here and becomes Ctrl-F5.
    if (p[0] == code) return {Step::Key, length, functionKey(number, m)};
  }
  // These numbers already mean Shift, so the modifier parameter is not used.
  for (auto [code, number] : kShifted) {
    if (p[0] == code)
      return {Step::Key, length,
              Key::named(KeyName::ShiftFunction, static_cast<std::uint8_t>(number))};
  }
  return {Step::Skip, length};
}

}  // namespace kestrun::platform
