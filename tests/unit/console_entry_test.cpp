/*
 * Drives the console's line entry, partly through the main menu's prompt, with scripted keys and
 * checks the value, the screen, the cursor and the beeps. Keys are either queued before the entry
 * starts, and then taken in batches, or handed over one for each wait by SlowTyping. Two screens
 * matter: rig.display.last is the one last presented, usually while the entry waited, and
 * rig.screen() is the state after the entry ended. A test places the cursor before it reads,
 * except for the menu, whose prompt has its own place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/main_menu.h"
#include "common/program_end.h"
#include "console/entry_parser.h"
#include "console_screen_dump.h"
#include "support/fatal_error.h"

namespace kestrun {
namespace {

using platform::Key;
using platform::KeyName;
using testing::ConsoleRig;
using testing::cursorOf;
using testing::errorCodeOf;
using testing::rowText;
using testing::screenDump;

// Codes below 32 are mostly editing keys to the entry: 8 is backspace, 11 Home, 13 Enter, 18 Ins,
// 27 Esc, 28 Right and 29 Left.
Key ch(int code) { return Key::character(static_cast<std::uint8_t>(code)); }
// The number matters only for key names that need one, such as the function keys (their number)
// and AltLetter (the letter's code); for the others it stays 0.
Key named(KeyName name, int number = 0) {
  return Key::named(name, static_cast<std::uint8_t>(number));
}

std::vector<Key> text(std::string_view s) {
  std::vector<Key> keys;
  for (char c : s) keys.push_back(ch(static_cast<std::uint8_t>(c)));
  return keys;
}

// Takes the left list by value, so a shared list such as abc stays as it was when a case adds its
// own keys to it.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Key> kEnter{ch(13)};

// What the display showed each time the entry waited for a key.
struct Wait {
  platform::CursorState cursor;
};

// Hands the keys over one at a time, each only when the entry waits for it, as a person
// typing would; records the screen as it was presented for every wait.
struct SlowTyping {
  // The hook runs when the key queue is empty, which is each time the entry has to wait. It holds
  // the address of this object and of the rig, so the object must not be copied or moved, and both
  // must live until the entry returns.
  SlowTyping(ConsoleRig& rig, std::vector<Key> keys) : keys_(std::move(keys)) {
    rig.keys.onEmpty = [this, &rig] {
      const platform::Screen& s = rig.display.last;
      // Recorded before the next key is pressed, so waits[n] shows the effect of the first n keys
      // and waits[0] the untouched entry.
      waits.push_back({s.cursor});
      // Once the keys are used up nothing is pressed, and the entry meets the end of its input
      // unless another hook supplies more.
      if (next_ < keys_.size()) rig.keys.press(keys_[next_++]);
    };
  }
  std::vector<Wait> waits;

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

// The main menu's own entry: its prompt at row 22, column 20.
float readMenuNumber(ConsoleRig& rig) { return readMenuChoice(rig.console); }

TEST(ConsoleEntry, MenuNumbersAndTheirEcho) {
  const std::pair<const char*, float> cases[] = {
      {"2", 2.0f}, {"2.5", 2.5f}, {"1e1", 10.0f}, {"&H6", 6.0f}, {"", 0.0f}, {" 7 ", 7.0f},
  };
  // An Enter alone counts as 0, blanks around a number are ignored, and &H marks a hexadecimal
  // one.
  for (const auto& [typed, value] : cases) {
    ConsoleRig rig;
    for (const Key& k : text(typed) + kEnter) rig.keys.press(k);
    EXPECT_EQ(readMenuNumber(rig), value) << typed;
    // Nineteen blanks and a prompt of twenty characters take 39 columns, so the echo begins at
    // column 40.
    std::string row = std::string(19, ' ') + "ENTER CHOICE (1-6): " + typed;
    // The expected row drops its trailing blanks as rowText does: the one after " 7 ", or the
    // prompt's own when nothing was typed. The prompt's letters make sure that a last non-blank is
    // found.
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(rowText(rig.screen(), 22), row) << typed;
    EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(23, 1)) << typed;
    EXPECT_FALSE(rig.screen().cursor.visible);
  }
}

TEST(ConsoleEntry, EchoStartsAtColumn40InTheCurrentColours) {
  ConsoleRig rig;
  rig.console.setColors(7, 1, 3);
  rig.keys.type("4\r");
  readMenuNumber(rig);
  // The attribute holds the background in its high half and the foreground in its low half: 1 * 16
  // + 7 = 0x17. The third argument of setColors leaves no trace in it.
  EXPECT_EQ(rig.screen().cell(22, 40), (platform::Cell{'4', 0x17}));
}

// The entry sits on row 22, row 23 is left alone and the message goes to row 24. Its line end
// would lead to row 25, which lies outside the scrolling rows, so rows 1 to 24 move up instead and
// the new prompt lands on row 24.
TEST(ConsoleEntry, BadMenuEntryAtRow22ScrollsOnceBeforeThePrompt) {
  ConsoleRig rig;
  rig.console.moveCursor(23, 1);
  rig.console.printText("row 23 as it was", false);
  rig.console.moveCursor(25, 1);
  rig.console.printText("row 25", false);
  rig.keys.type("six\r3\r");
  EXPECT_EQ(readMenuNumber(rig), 3.0f);
  // As shown while the second entry waited: everything moved up one row by the line end
  // after "Redo from start".
  const platform::Screen& s = rig.display.last;
  EXPECT_EQ(rowText(s, 21), std::string(19, ' ') + "ENTER CHOICE (1-6): six") << screenDump(s);
  EXPECT_EQ(rowText(s, 22), "row 23 as it was");
  EXPECT_EQ(rowText(s, 23), "Redo from start");
  EXPECT_EQ(rowText(s, 24), "ENTER CHOICE (1-6):");
  EXPECT_EQ(rowText(s, 25), "row 25");
  // The repeated prompt starts in column 1 and not in the menu's column 20, so its twenty
  // characters put the entry in column 21.
  EXPECT_EQ(cursorOf(s), std::make_pair(24, 21));
  // The accepted entry's own line end scrolls once more.
  EXPECT_EQ(rowText(rig.screen(), 23), "ENTER CHOICE (1-6): 3");
  EXPECT_EQ(rowText(rig.screen(), 25), "row 25");
  EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(24, 1));
}

// The error's own message takes a line before "Redo from start", so there are two scrolls in place
// of one: the first entry moves from row 22 to 20, and the row left free below it from 23 to 21.
// 1e39 overflows because a float ends near 3.4e38.
TEST(ConsoleEntry, NumericErrorsShowTheirMessageBeforeRedo) {
  const std::pair<const char*, const char*> cases[] = {
      {"1e39", "Overflow"},
      {"2.5%", "Type mismatch"},
  };
  for (const auto& [typed, message] : cases) {
    ConsoleRig rig;
    rig.keys.type(std::string(typed) + "\r1\r");
    EXPECT_EQ(readMenuNumber(rig), 1.0f);
    const platform::Screen& s = rig.display.last;  // while the second entry waited
    EXPECT_EQ(rowText(s, 20), std::string(19, ' ') + "ENTER CHOICE (1-6): " + typed)
        << screenDump(s);
    EXPECT_EQ(rowText(s, 21), "");
    EXPECT_EQ(rowText(s, 22), message);
    EXPECT_EQ(rowText(s, 23), "Redo from start");
    EXPECT_EQ(rowText(s, 24), "ENTER CHOICE (1-6):");
  }
}

// An unquoted comma splits the line into two values where one is asked for, so the entry is
// refused; in quotes the comma belongs to the text and the quotes are not returned. With room
// below nothing scrolls: the entry is on row 5, the message on row 7 and the new prompt on row 8,
// in column 1 though the first began in column 3.
TEST(ConsoleEntry, RedoAwayFromTheBottomLeavesTheNextRowAlone) {
  ConsoleRig rig;
  rig.console.moveCursor(6, 1);
  rig.console.printText("untouched", false);
  rig.console.moveCursor(5, 3);
  rig.keys.type("Smith, John\r\"Smith, John\"\r");
  EXPECT_EQ(rig.console.readText("", true), "Smith, John");
  const platform::Screen& s = rig.screen();
  EXPECT_EQ(rowText(s, 5), "  ? Smith, John") << screenDump(s);
  EXPECT_EQ(rowText(s, 6), "untouched");
  EXPECT_EQ(rowText(s, 7), "Redo from start");
  EXPECT_EQ(rowText(s, 8), "? \"Smith, John\"");
  EXPECT_EQ(cursorOf(s), std::make_pair(9, 1));
}

// The value is not listed, as it is worked out from the shown row.
struct EditCase {
  const char* name;
  std::vector<Key> keys;  // Enter follows
  std::string shown;      // the entry's row as it stands at Enter
  int beeps;
};

// Each case starts at column 1 of row 5 and is judged by the row as it stands at Enter. Typing
// overwrites unless insert mode is on. In the tab case with "abcdefghij", Home and Tab put eight
// blanks over a to h and leave "ij"; after "ab" a Tab adds six blanks, so that c lands in column
// 9. The case of keys that beep lists 14 keys and expects one beep for each, with the text
// unchanged.
TEST(ConsoleEntry, EditingKeys) {
  const std::vector<Key> abc = text("abc");
  // clang-format off
  const EditCase cases[] = {
      {"backspace", abc + std::vector{ch(8)}, "ab", 0},
      {"backspace in the middle", abc + std::vector{named(KeyName::Left), ch(8)}, "ac", 0},
      {"backspace at the start deletes under the cursor",
       abc + std::vector{named(KeyName::Home), ch(8)}, "bc", 0},
      {"backspace on empty", {ch(8)}, "", 0},
      {"del", abc + std::vector{ch(11), named(KeyName::Delete)}, "bc", 0},
      {"del at the end", abc + std::vector{named(KeyName::Delete)}, "abc", 0},
      {"esc erases", abc + std::vector{ch(27)} + text("x"), "x", 0},
      {"ctrl-u erases", abc + std::vector{ch(21)} + text("x"), "x", 0},
      {"overwrite", abc + std::vector{ch(29), ch(29), ch(29)} + text("X"), "Xbc", 0},
      {"insert", abc + std::vector{named(KeyName::Home), named(KeyName::Insert)} + text("XY"),
       "XYabc", 0},
      {"ctrl-r inserts", abc + std::vector{ch(29), ch(18)} + text("X"), "abXc", 0},
      {"a movement ends insert", abc + std::vector{ch(18), named(KeyName::Left)} + text("X"),
       "abX", 0},
      {"ins twice is overwrite", abc + std::vector{ch(11), ch(18), ch(18)} + text("X"), "Xbc", 0},
      {"right moves", abc + std::vector{ch(11), named(KeyName::Right)} + text("X"), "aXc", 0},
      {"right at the end types a blank", text("ab") + std::vector{ch(28)} + text("c"), "ab c",
       0},
      {"end", abc + std::vector{ch(11), ch(14)} + text("d"), "abcd", 0},
      {"end key", abc + std::vector{ch(11), named(KeyName::End)} + text("d"), "abcd", 0},
      {"left at the start stays", text("a") + std::vector{ch(29), ch(29)} + text("b"), "b", 0},
      {"word left", text("one two three") + std::vector{named(KeyName::CtrlLeft)} + text("X"),
       "one two Xhree", 0},
      {"word left twice", text("one two three") + std::vector{ch(2), ch(2)} + text("X"),
       "one Xwo three", 0},
      {"word left over separators", text("a-b. c") + std::vector{ch(2), ch(2)} + text("X"),
       "a-X. c", 0},
      {"word right", text("one two") + std::vector{ch(11), named(KeyName::CtrlRight)} + text("X"),
       "one Xwo", 0},
      {"word right at the last word", text("one two") + std::vector{ch(11), ch(6), ch(6)} +
       text("X"), "one twoX", 0},
      {"ctrl-end", text("abcdef") + std::vector{ch(29), ch(29), ch(29), named(KeyName::CtrlEnd)},
       "abc", 0},
      {"ctrl-e", text("ab cd") + std::vector{ch(11), ch(6), ch(5)}, "ab", 0},
      {"tab", text("ab") + std::vector{ch(9)} + text("c"), "ab      c", 0},
      {"tab at a multiple of 8", text("12345678") + std::vector{ch(9)} + text("c"),
       "12345678        c", 0},
      {"tab in overwrite covers text", text("abcdefghij") + std::vector{ch(11), ch(9)},
       "        ij", 0},
      {"ctrl-j and ctrl-t change nothing", text("a") + std::vector{ch(10), ch(20)} + text("b"),
       "ab", 0},
      {"glyph controls are typed",
       std::vector{ch(1), ch(4), ch(15), ch(16), ch(17), ch(19), ch(22), ch(26), ch(127)},
       "\x01\x04\x0f\x10\x11\x13\x16\x1a\x7f", 0},
      {"ignored keys", text("a") + std::vector{named(KeyName::Function, 1),
                                               named(KeyName::Function, 12),
                                               named(KeyName::PageUp), named(KeyName::PageDown),
                                               named(KeyName::CtrlPageUp),
                                               named(KeyName::OtherExtended)} + text("b"),
       "ab", 0},
      {"keys that beep",
       text("a") + std::vector{named(KeyName::Up), named(KeyName::Down), ch(7), ch(12), ch(30),
                               ch(31), named(KeyName::CtrlHome), named(KeyName::CtrlPageDown),
                               named(KeyName::AltLetter, 'X'), named(KeyName::CtrlTwo), ch(0),
                               named(KeyName::ShiftFunction, 1),
                               named(KeyName::CtrlFunction, 11),
                               named(KeyName::AltFunction, 12)} + text("b"),
       "ab", 14},
  };
  // clang-format on
  for (const EditCase& k : cases) {
    // Runs the keys once queued and once key by key. Queued keys are taken in batches, and both
    // ways must give the same row, value and beeps.
    for (bool slow : {false, true}) {
      ConsoleRig rig;
      std::optional<SlowTyping> typing;
      if (slow) {
        // Built in place inside the optional, because the hook keeps the object's address and a
        // moved object would leave it pointing at the old one.
        typing.emplace(rig, k.keys + kEnter);
      } else {
        for (const Key& key : k.keys + kEnter) rig.keys.press(key);
      }
      rig.console.moveCursor(5, 1);
      const std::string value = rig.console.readText("", false);
      EXPECT_EQ(rowText(rig.screen(), 5), k.shown) << k.name << (slow ? " slow" : "");
      // The entry returns what parsing makes of the row and not the row itself, so the expected
      // value goes through the same parser.
      EXPECT_EQ(value, parseTextEntry(k.shown).value) << k.name;
      EXPECT_EQ(rig.display.beeps, k.beeps) << k.name;
    }
  }
}

TEST(ConsoleEntry, CursorShowsOnlyWhileWaitingWithTheModeShape) {
  ConsoleRig rig;
  SlowTyping typing(rig, {ch('a'), named(KeyName::Insert), ch('b'), ch(29), ch(13)});
  rig.console.moveCursor(3, 10);
  EXPECT_EQ(rig.console.readText("", false), "ab");
  // One wait for each of the five keys, Enter included; this has to hold before the waits are
  // indexed.
  ASSERT_EQ(typing.waits.size(), 5u);
  for (const Wait& w : typing.waits) EXPECT_TRUE(w.cursor.visible);
  EXPECT_FALSE(typing.waits[0].cursor.insert);
  EXPECT_TRUE(typing.waits[2].cursor.insert);   // after Ins
  EXPECT_TRUE(typing.waits[3].cursor.insert);   // typing keeps it
  EXPECT_FALSE(typing.waits[4].cursor.insert);  // Left turns it off
  // From column 10, a and b bring the cursor to column 12 before Left is handed over; Left takes
  // it back to 11, seen before Enter.
  EXPECT_EQ(typing.waits[3].cursor.column, 12);
  EXPECT_EQ(typing.waits[4].cursor.column, 11);
  EXPECT_FALSE(rig.screen().cursor.visible);
  EXPECT_FALSE(rig.screen().cursor.insert);
}

// The first entry ends with insert mode on. In the second, Home and Z must replace the x and give
// "Zy"; a mode carried over would give "Zxy". Both entries are queued together, so the first must
// also stop reading at its Enter.
TEST(ConsoleEntry, InsertModeIsOffAtTheStartOfEveryEntry) {
  ConsoleRig rig;
  rig.keys.type("ab");
  rig.keys.press(named(KeyName::Insert));
  rig.keys.type("\rxy");
  rig.keys.press(ch(11));
  rig.keys.type("Z\r");
  rig.console.moveCursor(3, 1);
  EXPECT_EQ(rig.console.readText("", false), "ab");
  EXPECT_EQ(rig.console.readText("", false), "Zy");
}

// An entry holds 255 characters. Of the 256 typed the last one beeps; after Home, y replaces the
// first x and leaves 255; then in insert mode z would make 256 and beeps again. That gives the two
// beeps and a value of y and 254 times x.
TEST(ConsoleEntry, The256thCharacterIsRefusedWithABeep) {
  ConsoleRig rig;
  std::vector<Key> keys = text(std::string(256, 'x'));
  // Overwriting is always possible; inserting at the limit is not.
  keys = keys + std::vector{ch(11)} + text("y") + std::vector{ch(18)} + text("z") + kEnter;
  SlowTyping typing(rig, keys);
  rig.console.moveCursor(3, 1);
  const std::string value = rig.console.readText("", false);
  EXPECT_EQ(value, "y" + std::string(254, 'x'));
  EXPECT_EQ(rig.display.beeps, 2);
}

TEST(ConsoleEntry, WaitingKeysAreTypedInBatchesOfSixteen) {
  ConsoleRig rig;
  rig.keys.type("abcdefghijklmnopqrstuvwxyz\r");
  rig.console.moveCursor(3, 1);
  EXPECT_EQ(rig.console.readText("", false), "abcdefghijklmnopqrstuvwxyz");
  // One presentation for the first sixteen, one for the rest with the Enter behind them.
  EXPECT_EQ(rig.display.presents, 2);
  // The last presented screen has just the first sixteen letters, with the cursor after them in
  // column 17. The other ten were typed with the Enter already behind them, so there was no
  // further wait that had to show them.
  EXPECT_EQ(rig.display.last.cursor.column, 17);
  EXPECT_EQ(rowText(rig.display.last, 3), "abcdefghijklmnop");
}

// 250 characters are in place when ten more arrive together. That would make 260, over the limit
// of 255, so none of the ten is taken, although five would fit, and there is one beep for the
// batch and not one for each key.
TEST(ConsoleEntry, ABatchPastTheLimitIsRefusedWhole) {
  ConsoleRig rig;
  SlowTyping typing(rig, text(std::string(250, 'x')));
  // Wraps the hook that SlowTyping installed: the old one is copied into inner before the new one
  // takes its place. The lambda is mutable so that fed can make sure the late keys are sent once.
  rig.keys.onEmpty = [&rig, &typing, inner = rig.keys.onEmpty, fed = false]() mutable {
    // Runs first, because it is what records the wait that the next condition counts.
    inner();
    // After the 250 slow keys, ten arrive at once, then Enter.
    if (typing.waits.size() == 251 && !fed) {
      fed = true;
      rig.keys.type("0123456789\r");
    }
  };
  rig.console.moveCursor(3, 1);
  EXPECT_EQ(rig.console.readText("", false), std::string(250, 'x'));
  EXPECT_EQ(rig.display.beeps, 1);
}

TEST(ConsoleEntry, PromptEndingAtColumn80StartsTheEntryOnTheNextRow) {
  ConsoleRig rig;
  // Twenty characters from column 61 end exactly at column 80, so no column is left on row 5 for
  // the entry.
  rig.console.moveCursor(5, 61);
  rig.keys.type("7\r");
  EXPECT_EQ(rig.console.readNumber(std::string(20, 'P'), false), 7.0f);
  EXPECT_EQ(rowText(rig.screen(), 6), "7");
  EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(7, 1));

  // The same with the question mark and blank filling the row.
  ConsoleRig again;
  // Two columns further left: the prompt ends at column 78, the question mark takes 79 and its
  // blank 80.
  again.console.moveCursor(5, 59);
  again.keys.type("8\r");
  EXPECT_EQ(again.console.readNumber(std::string(20, 'P'), true), 8.0f);
  EXPECT_EQ(rowText(again.screen(), 5), std::string(58, ' ') + std::string(20, 'P') + "?");
  EXPECT_EQ(rowText(again.screen(), 6), "8");
}

TEST(ConsoleEntry, LongEntryWrapsAndScrollsAtTheBottom) {
  ConsoleRig rig;
  rig.console.moveCursor(25, 1);
  rig.console.printText("row 25", false);
  rig.console.moveCursor(24, 71);
  // Twenty characters, Home, ten times Right, Left and Enter. So waits[21] is the cursor after
  // Home, waits[31] after the tenth Right and waits[32] after Left.
  SlowTyping typing(rig, text("0123456789ABCDEFGHIJ") +
                             std::vector{ch(11), ch(28), ch(28), ch(28), ch(28), ch(28), ch(28),
                                         ch(28), ch(28), ch(28), ch(28), ch(29), ch(13)});
  EXPECT_EQ(rig.console.readText("", false), "0123456789ABCDEFGHIJ");
  const platform::Screen& s = rig.screen();
  // Typing past column 80 of row 24 scrolled once; Enter came with the cursor on row 23.
  EXPECT_EQ(rowText(s, 23), std::string(70, ' ') + "0123456789") << screenDump(s);
  EXPECT_EQ(rowText(s, 24), "ABCDEFGHIJ");
  EXPECT_EQ(rowText(s, 25), "row 25");
  // Home went back to row 23 (then), column 71; Right crossed to the next row; Left from
  // column 1 went back to column 80 of the row above.
  const Wait& home = typing.waits[21];
  EXPECT_EQ(std::make_pair(home.cursor.row, home.cursor.column), std::make_pair(23, 71));
  const Wait& crossed = typing.waits[31];
  EXPECT_EQ(std::make_pair(crossed.cursor.row, crossed.cursor.column), std::make_pair(24, 1));
  const Wait& back = typing.waits[32];
  EXPECT_EQ(std::make_pair(back.cursor.row, back.cursor.column), std::make_pair(23, 80));
  EXPECT_EQ(cursorOf(s), std::make_pair(24, 1)) << "the line end from the cursor's row";
}

TEST(ConsoleEntry, FullLastRowMovesTheCursorToTheNextRow) {
  // Ten characters fill row 24 from column 71: the cursor goes on to the next row at once.
  ConsoleRig rig;
  rig.console.moveCursor(24, 71);
  SlowTyping typing(rig, text("0123456789") + kEnter);
  rig.console.readText("", false);
  // The last wait is the one before Enter, so the move to the next row came from the tenth
  // character and not from the line end.
  const Wait& last = typing.waits.back();
  EXPECT_EQ(std::make_pair(last.cursor.row, last.cursor.column), std::make_pair(24, 1));
  // The scroll that made room for the next row carried the text from row 24 up to row 23.
  EXPECT_EQ(rowText(rig.display.last, 23), std::string(70, ' ') + "0123456789");
}

// The prompt takes columns 70 and 71 of row 25, which leaves 72 to 80, nine characters, for the
// entry. The tenth needs another row, which row 25 does not have, so the entry goes on among the
// scrolling rows and keeps its column. The prompt stays behind on row 25. After the line end the
// text stands on rows 22 and 23, split after the 8.
TEST(ConsoleEntry, EntryOnRow25MovesIntoTheWindowWhenItNeedsASecondRow) {
  ConsoleRig rig;
  rig.console.moveCursor(25, 70);
  rig.keys.type("0123456789abcdef\r");
  EXPECT_EQ(rig.console.readText("P:", false), "0123456789abcdef");
  const platform::Screen& s = rig.screen();
  EXPECT_EQ(rowText(s, 25), std::string(69, ' ') + "P:") << screenDump(s);
  EXPECT_EQ(rowText(s, 22), std::string(71, ' ') + "012345678");
  EXPECT_EQ(rowText(s, 23), "9abcdef");
  EXPECT_EQ(cursorOf(s), std::make_pair(24, 1));
}

// Home puts the cursor back on column 40 before the break. The break must still leave it after the
// five characters typed, in column 45, so that later output does not run over them.
TEST(ConsoleEntry, BreakPutsTheCursorAfterTheTypedText) {
  const std::pair<const char*, Key> breaks[] = {{"ctrl-c", ch(3)},
                                                {"ctrl-break", named(KeyName::CtrlBreak)}};
  for (const auto& [name, key] : breaks) {
    ConsoleRig rig;
    rig.keys.type("12345");
    rig.keys.press(ch(11));
    rig.keys.press(key);
    // Keys behind the break must not be typed into the entry; the row checked below ends with
    // 12345.
    rig.keys.type("9\r");
    EXPECT_THROW(readMenuNumber(rig), BreakEnd) << name;
    EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(22, 45)) << name;
    EXPECT_EQ(rowText(rig.screen(), 22), std::string(19, ' ') + "ENTER CHOICE (1-6): 12345");
    EXPECT_FALSE(rig.screen().cursor.visible);
  }
}

// The keys end without an Enter. The entry must not return the 12 as a value: it raises an error,
// with the text left on the screen and the cursor hidden again.
TEST(ConsoleEntry, InputEndingInsideAnEntryIsInputPastEndOfFile) {
  ConsoleRig rig;
  rig.keys.type("12");
  EXPECT_EQ(errorCodeOf([&] { readMenuNumber(rig); }), ErrorCode::InputPastEndOfFile);
  EXPECT_FALSE(rig.screen().cursor.visible);
  EXPECT_EQ(rowText(rig.screen(), 22), std::string(19, ' ') + "ENTER CHOICE (1-6): 12");
}

}  // namespace
}  // namespace kestrun
