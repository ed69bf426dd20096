#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "app/main_menu.h"
#include "console/console.h"
#include "console/fill_box.h"
#include "platform/memory/memory_platform.h"
#include "platform/picture/shown_cell.h"
#include "platform/terminal/terminal_description.h"
#include "support/terminal_emulator.h"
#include "support/tmux_session.h"

namespace kestrun::platform {
namespace {

using kestrun::testing::TerminalEmulator;

// A real terminfo entry as the program reads it, in a locale of this character set.
TerminalDescription describe(const char* term, std::string_view codeset = "UTF-8") {
  const int devNull = ::open("/dev/null", O_RDWR);
  TerminalDescription d = describeTerminal(devNull, term, nullptr, codeset);
  ::close(devNull);
  EXPECT_TRUE(d.usable) << term;
  return d;
}

// The capabilities of a real terminfo entry, as the program reads them.
TerminalCapabilities entry(const char* term, ColorDepth depth) {
  TerminalDescription d = describe(term);
  d.capabilities.depth = depth;
  return d.capabilities;
}

// A terminal whose entry says nothing beyond cursor addressing and colours.
TerminalCapabilities bare(ColorDepth depth) {
  TerminalCapabilities c;
  c.depth = depth;
  return c;
}

// One that wraps at once after the last column (no xenl): its bottom right cell needs the
// wrap switched off.
TerminalCapabilities wrapsAtOnce(ColorDepth depth) {
  TerminalCapabilities c = entry("xterm-256color", depth);
  c.wrapDeferred = false;
  c.backgroundErase = false;
  return c;
}

TerminalEmulator::Options emulatorFor(const TerminalCapabilities& c, int rows = 25,
                                      int columns = 80, const CharacterSet& charset = {}) {
  TerminalEmulator::Options o;
  o.utf8 = charset.utf8();
  // The bytes beyond ASCII as the set reads them.
  o.highByte = [charset](unsigned char byte) {
    const char bytes[1] = {static_cast<char>(byte)};
    return charset.first(std::string_view(bytes, 1)).code;
  };
  o.rows = rows;
  o.columns = columns;
  o.autoWrap = c.autoWrap || !c.wrapKnown;
  o.wrapDeferred = c.wrapDeferred || !c.wrapKnown;
  o.backgroundErase = c.backgroundErase;
  o.depth = c.depth;
  return o;
}

// What a terminal of this depth must show for a cell of the model, worked out on its own:
// colours at the depth, a blank by its background, a full block as a blank of its colour;
// in a character set that is not UTF-8, the nearest that the set shows.
TermCell expected(const Screen& screen, int row, int column, ColorDepth depth,
                  const Repertoire& repertoire = Repertoire{}) {
  const ShownCell s = shownCell(screen, row, column, repertoire);
  auto convert = [depth](Rgb c) -> TermColor {
    if (depth == ColorDepth::TrueColor) return static_cast<TermColor>(c.r << 16 | c.g << 8 | c.b);
    if (depth == ColorDepth::Palette256) return static_cast<TermColor>(nearest256(c));
    return static_cast<TermColor>(nearest16(c));
  };
  const TermColor fg = convert(s.foreground), bg = convert(s.background);
  if (s.ch == U' ' || fg == bg) return {U' ', 0, bg, false};
  const bool blockShown = repertoire.everything || repertoire.cp437[0xDB];
  if (s.ch == U'\u2588' && (!s.blink || !blockShown)) return {U' ', 0, fg, false};
  return {s.ch, fg, bg, s.blink};
}

// The terminal display on an emulated terminal: every presentation is written at once and
// the terminal then compared with the model, cell by cell, with the cursor.
class CheckedTerminal : public Display {
 public:
  CheckedTerminal(const TerminalCapabilities& caps, TerminalSetUp setUp = {true, true},
                  int rows = 25, int columns = 80, const CharacterSet& charset = {})
      : caps_(caps),
        terminal_(emulatorFor(caps, rows, columns, charset)),
        display_(
            caps, [this](std::string_view b) { bytes_.append(b); }, setUp, charset) {
    if (!charset.utf8()) {
      repertoire_ = repertoireOf([&charset](char32_t c) { return charset.shows(c); });
      // The set-up makes the line-drawing set ready.
      terminal_.feed(charset.enableLineDrawing() + charset.leaveLineDrawing());
    }
    if (setUp.blank) terminal_.feed("\x1b[?1049h");
    if (setUp.cursorHidden) terminal_.feed("\x1b[?25l");
    display_.resize(rows, columns, false);
  }

  void present(const Screen& screen, const ScreenChanges& changes) override {
    display_.present(screen, changes);
    display_.flush();
    terminal_.feed(bytes_);
    last = std::exchange(bytes_, {});
    ++presents;
    check(screen);
  }
  void beep() override { display_.beep(); }

  void check(const Screen& screen) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        const TermCell want = expected(screen, row, column, caps_.depth, repertoire_);
        const TermCell got = terminal_.shown(row, column);
        if (!(want == got)) {
          ADD_FAILURE() << "presentation " << presents << ": cell " << row << "," << column
                        << " shows U+" << std::hex << int(got.ch) << " " << got.fg << "/" << got.bg
                        << ", the model U+" << int(want.ch) << " " << want.fg << "/" << want.bg;
          return;
        }
      }
    }
    EXPECT_EQ(terminal_.scrolls(), 0) << "the terminal never scrolls";
    EXPECT_EQ(terminal_.unknown(), std::vector<std::string>{});
    EXPECT_EQ(terminal_.cursorVisible(), screen.cursor.visible);
    if (screen.cursor.visible) {
      EXPECT_EQ(terminal_.cursorRow(), screen.cursor.row);
      EXPECT_EQ(terminal_.cursorColumn(), std::min(screen.cursor.column, 80));
      if (caps_.blockCursor == "\x1b[1 q") {
        EXPECT_EQ(terminal_.cursorShape(), screen.cursor.insert ? 1 : 3);
      }
    }
  }

  TerminalDisplay& display() { return display_; }
  TerminalEmulator& terminal() { return terminal_; }
  std::string last;  // the bytes of the last presentation
  int presents = 0;

 private:
  TerminalCapabilities caps_;
  TerminalEmulator terminal_;
  TerminalDisplay display_;
  Repertoire repertoire_;
  std::string bytes_;
};

struct Profile {
  const char* name;
  TerminalCapabilities caps;
  int rows = 25;
  int columns = 80;
  CharacterSet charset{};
};

// An entry in a locale of another character set: its capabilities and the set it speaks.
Profile inCharacterSet(const char* name, const char* term, ColorDepth depth,
                       std::string_view codeset) {
  TerminalDescription d = describe(term, codeset);
  d.capabilities.depth = depth;
  return Profile{name, d.capabilities, 25, 80, d.charset};
}

std::vector<Profile> profiles() {
  return {
      {"tmux-256color truecolor", entry("tmux-256color", ColorDepth::TrueColor)},
      {"tmux-256color", entry("tmux-256color", ColorDepth::Palette256)},
      {"xterm-256color", entry("xterm-256color", ColorDepth::Palette256)},
      {"linux", entry("linux", ColorDepth::Sixteen)},
      {"an entry with nothing", bare(ColorDepth::Palette256)},
      {"wrapping at once", wrapsAtOnce(ColorDepth::TrueColor)},
      {"xterm-256color, 30 rows of 100", entry("xterm-256color", ColorDepth::Palette256), 30, 100},
      inCharacterSet("xterm-256color in Latin-1", "xterm-256color", ColorDepth::TrueColor,
                     "ISO-8859-1"),
      inCharacterSet("tmux-256color in ASCII", "tmux-256color", ColorDepth::Palette256,
                     "ANSI_X3.4-1968"),
      inCharacterSet("linux in KOI8-R", "linux", ColorDepth::Sixteen, "KOI8-R"),
  };
}

// The main menu as the program draws it, and its entry waiting for a key at row 22, column 40.
struct MenuRig {
  explicit MenuRig(const Profile& p)
      : terminal(p.caps, {true, true}, 25, 80, p.charset), console(terminal, keys) {
    drawMainMenu(console);
  }
  // Types the keys one at a time, each once the entry waits; returns the bytes of each wait.
  std::vector<std::string> type(std::vector<Key> keys) {
    std::vector<std::string> sent;
    std::size_t next = 0;
    this->keys.onEmpty = [&] {
      sent.push_back(terminal.last);
      if (next < keys.size()) this->keys.press(keys[next++]);
    };
    (void)readMenuChoice(console);
    return sent;
  }
  CheckedTerminal terminal;
  MemoryKeyboard keys;
  Console console;
};

TEST(TerminalDisplay, EchoIsOneByteBackspaceThreeAndNothingChangedNothing) {
  for (const Profile& p : profiles()) {
    SCOPED_TRACE(p.name);
    MenuRig rig(p);
    const auto sent = rig.type({Key::character('1'), Key::character('2'), Key::character(8),
                                Key::character(8), Key::character(' '), Key::character(13)});
    ASSERT_EQ(sent.size(), 6u);
    if (!p.caps.relativeMoves) continue;  // only the cursor address: correct, not short
    EXPECT_NE(sent[0].find("ENTER CHOICE (1-6):"), std::string::npos) << "the whole menu at first";
    EXPECT_EQ(sent[1], "1");
    EXPECT_EQ(sent[2], "2");
    EXPECT_EQ(sent[3].size(), 3u) << sent[3];  // \b \b, or its equal
    EXPECT_EQ(sent[4].size(), 3u) << sent[4];
    EXPECT_EQ(sent[5], " ");

    rig.console.present();
    EXPECT_EQ(rig.terminal.last, p.caps.hideCursor) << "the entry is over";
    // The same cells written again, and blanks that only change their invisible foreground.
    rig.console.moveCursor(2, 20);
    rig.console.printText("K E S T R U N   v 1.00", false);
    rig.console.setColors(14, 1);
    rig.console.moveCursor(9, 1);  // a row the menu leaves empty
    rig.console.printText(std::string(80, ' '), false);
    rig.console.present();
    EXPECT_EQ(rig.terminal.last, "");
  }
}

TEST(TerminalDisplay, InvisibleDifferencesCostNothing) {
  // A glyph in its background colour is a blank; a full block is a blank of its colour.
  for (const Profile& p : profiles()) {
    SCOPED_TRACE(p.name);
    MemoryKeyboard keys;
    CheckedTerminal terminal(p.caps, {true, true}, 25, 80, p.charset);
    Console console(terminal, keys);
    console.setColors(7, 1);
    console.clear();
    console.present();
    console.setColors(1, 1);
    console.moveCursor(5, 5);
    console.printText("HIDDEN", false);
    console.setColors(1, 0);
    console.printText("\xdb\xdb\xdb", false);
    console.present();
    EXPECT_EQ(terminal.last, "");
  }
}

TEST(TerminalDisplay, StartsOnTheClearedAlternateScreenWithoutClearingOrHidingAgain) {
  for (const Profile& p : profiles()) {
    SCOPED_TRACE(p.name);
    MemoryKeyboard keys;
    CheckedTerminal terminal(p.caps, {true, true}, 25, 80, p.charset);
    Console console(terminal, keys);
    console.setColors(7, 1);
    console.clear();
    console.moveCursor(8, 5);
    console.printText("1.  CHOOSE RETURN & MAILING ADDRESSES", true);
    console.present();
    const std::string& bytes = terminal.last;
    EXPECT_EQ(bytes.find(p.caps.hideCursor), std::string::npos) << "hidden by the set-up";
    if (!p.caps.backgroundErase) {
      // Erasing would leave the terminal's own colours: every cell is written.
      EXPECT_EQ(bytes.find("\x1b[K"), std::string::npos);
      EXPECT_EQ(bytes.find(p.caps.clear), std::string::npos);
    } else {
      // One clear, in the menu's blue, and the text: far fewer bytes than the 2000 cells.
      EXPECT_NE(bytes.find(p.caps.clear), std::string::npos);
      EXPECT_LT(bytes.size(), 100u);
    }
  }
}

TEST(TerminalDisplay, ScreenLargerThan80x25IsClearedOnceUnlessTheSetUpCleared) {
  // (An entry without bce: a clear never pays for itself there.)
  const TerminalCapabilities caps = entry("tmux-256color", ColorDepth::Palette256);
  for (const bool blank : {false, true}) {
    std::string bytes;
    TerminalDisplay display(caps, [&](std::string_view b) { bytes.append(b); }, {blank, true});
    display.resize(40, 120, false);
    Screen screen;
    ScreenChanges all;
    all.touchAll();
    display.present(screen, all);
    display.flush();
    EXPECT_EQ(bytes.find(caps.clear) != std::string::npos, !blank) << blank;
  }
}

// The normal end undoes what the program changed and nothing else; every other end
// (a signal, a crash) undoes everything.
TEST(TerminalDisplay, TheTerminalIsGivenBackWithWhatWasChanged) {
  struct Case {
    const char* term;
    bool cursorShown, shapeSet, colorSet;
    const char* restore;
    // clang-format off
  } cases[] = {
      // Leaving mode 1049 puts the colours back; the cursor shows already.
      {"xterm-256color", true, true, false, "\x1b[2 q\x1b[?1l\x1b>\x1b[>4m\x1b[?1049l\x1b[23;0;0t"},
      {"xterm-256color", false, false, false, "\x1b[?12l\x1b[?25h\x1b[?1l\x1b>\x1b[>4m\x1b[?1049l\x1b[23;0;0t"},
      // The cursor's colour was set: the terminal's own is put back (Cr).
      {"xterm-256color", true, true, true, "\x1b[2 q\x1b]112\a\x1b[?1l\x1b>\x1b[>4m\x1b[?1049l\x1b[23;0;0t"},
      {"tmux-256color", true, true, false, "\x1b[2 q\x1b[?1l\x1b>\x1b[>4m\x1b[?1049l"},
      // No alternate screen: colours off and the screen cleared; showing the cursor also
      // gives the console its own cursor size back. The console sets no cursor colour.
      {"linux", true, true, true, "\x1b[0m\x1b[?25h\x1b[?0c\x1b[H\x1b[J"},
      {"linux", true, false, false, "\x1b[0m\x1b[H\x1b[J"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const int devNull = ::open("/dev/null", O_RDWR);
    const TerminalDescription d = describeTerminal(devNull, c.term, nullptr);
    ::close(devNull);
    EXPECT_EQ(d.restoreFor(c.cursorShown, c.shapeSet, c.colorSet), c.restore) << c.term;
    EXPECT_EQ(d.restore, d.restoreFor(false, true, true)) << c.term;
    EXPECT_LT(d.restoreFor(true, true, true).size(), 48u) << c.term;
  }
}

TEST(TerminalDisplay, ColoursInEachDepth) {
  struct Depth {
    ColorDepth depth;
    const char* lightGreyOnBlue;
    const char* blinkingLightBlueOnBrown;
  } table[] = {
      {ColorDepth::TrueColor, "38;2;170;170;170;48;2;0;0;170", "5;38;2;85;85;255;48;2;170;85;0m"},
      {ColorDepth::Palette256, "38;5;248;48;5;19", "5;38;5;63;48;5;130m"},
      {ColorDepth::Sixteen, "37;44", "5;94;43m"},
  };
  for (const Depth& d : table) {
    std::string bytes;
    TerminalDisplay display(bare(d.depth), [&](std::string_view b) { bytes.append(b); });
    Screen screen;
    for (Cell& c : screen.cells) c = Cell{' ', 0x17};
    screen.cell(1, 1) = Cell{'A', 0x17};
    screen.cell(1, 2) = Cell{'B', 0x80 | 0x60 | 9};
    ScreenChanges all;
    all.touchAll();
    display.present(screen, all);
    display.flush();
    EXPECT_NE(bytes.find(d.lightGreyOnBlue), std::string::npos) << bytes.substr(0, 80);
    EXPECT_NE(bytes.find(d.blinkingLightBlueOnBrown), std::string::npos) << bytes.substr(0, 80);
  }
}

TEST(TerminalDisplay, NearestColoursOfTheSmallerTables) {
  EXPECT_EQ(nearest256(Rgb{0, 0, 0}), 16);
  EXPECT_EQ(nearest256(Rgb{255, 255, 255}), 231);
  EXPECT_EQ(nearest256(Rgb{0x55, 0x55, 0x55}), 240);  // a grey of the ramp
  EXPECT_EQ(nearest256(Rgb{0xAA, 0x55, 0x00}), 130);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(nearest16(textColor(i)), i);
  EXPECT_EQ(nearest16(egaColor(20)), 6);  // brown, as on the text screen
}

TEST(TerminalDisplay, CursorShownOnlyWhileAnEntryWaitsInItsShapeAndColour) {
  const TerminalCapabilities caps = entry("xterm-256color", ColorDepth::TrueColor);
  std::string bytes;
  TerminalDisplay display(caps, [&](std::string_view b) { bytes.append(b); }, {true, true});
  Screen screen;
  ScreenChanges changes;
  changes.touchAll();
  display.present(screen, changes);
  display.flush();
  bytes.clear();

  ScreenChanges none;
  screen.cursor = CursorState{10, 5, true, false};
  display.present(screen, none);
  display.flush();
  // The cursor takes its cell's foreground, light grey (OSC 12), once.
  EXPECT_EQ(bytes, "\x1b[10;5H" + caps.showCursor + caps.underlineCursor +
                       "\x1b]12;rgb:aa/aa/aa\a");
  bytes.clear();
  screen.cursor.insert = true;
  display.present(screen, none);
  display.flush();
  EXPECT_EQ(bytes, caps.blockCursor);
  EXPECT_TRUE(display.cursorColorSet());
  bytes.clear();
  // On a cell in yellow on blue, the cursor is yellow.
  screen.cell(10, 5).attr = 0x1E;
  ScreenChanges cell;
  cell.touch(10, 5, 5);
  display.present(screen, cell);
  display.flush();
  EXPECT_TRUE(bytes.ends_with("\x1b]12;rgb:ff/ff/55\a")) << bytes;
  bytes.clear();
  screen.cursor.visible = false;
  display.present(screen, none);
  display.present(screen, none);
  display.flush();
  EXPECT_EQ(bytes, caps.hideCursor) << "hidden once";
}

TEST(TerminalDisplay, BytesWaitForTheFlushAndCanBeDropped) {
  std::string bytes;
  TerminalDisplay display(bare(ColorDepth::TrueColor),
                          [&](std::string_view b) { bytes.append(b); });
  Screen screen;
  ScreenChanges all;
  all.touchAll();
  display.present(screen, all);
  display.beep();
  EXPECT_EQ(bytes, "");
  display.flush();
  EXPECT_EQ(bytes.back(), '\a');
  bytes.clear();
  screen.cell(3, 3).ch = 'Q';
  ScreenChanges one;
  one.touch(3, 3, 3);
  display.present(screen, one);
  display.discard();
  display.flush();
  EXPECT_EQ(bytes, "");
}

TEST(TerminalDisplay, ResizeDrawsEverythingAgainAndSmallWindowsShowANotice) {
  std::string bytes;
  TerminalDisplay display(entry("xterm-256color", ColorDepth::TrueColor),
                          [&](std::string_view b) { bytes.append(b); });
  Screen screen;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      screen.cell(row, column) = Cell{static_cast<std::uint8_t>('a' + row % 26), 0x17};
    }
  }
  screen.cursor = CursorState{25, 1, true, false};
  ScreenChanges all;
  all.touchAll();
  display.present(screen, all);
  display.flush();
  bytes.clear();

  display.resize(24, 80);  // row 25 does not fit: its cells and the cursor there are not sent
  EXPECT_EQ(bytes.find("z"), std::string::npos) << "row 25 holds z";
  EXPECT_NE(bytes.find("y"), std::string::npos);
  bytes.clear();

  display.resize(20, 60);
  EXPECT_NE(bytes.find("KESTRUN needs a window"), std::string::npos);
  bytes.clear();
  screen.cell(3, 3).ch = 'Q';
  ScreenChanges one;
  one.touch(3, 3, 3);
  display.present(screen, one);
  display.flush();
  EXPECT_EQ(bytes, "") << "the program goes on; nothing is drawn";

  TerminalEmulator terminal(TerminalEmulator::Options{});
  display.resize(25, 80);
  terminal.feed(bytes);
  EXPECT_EQ(terminal.shown(3, 3).ch, U'Q') << "the change made meanwhile is there";
  EXPECT_EQ(terminal.shown(25, 80).ch, U'z');
  EXPECT_TRUE(terminal.cursorVisible());
}

// Random work of the console on both screens, presented again and again: the terminal must
// show the model after every presentation, on every kind of terminal.
TEST(TerminalDisplay, RandomEditsShowTheModelOnEveryTerminal) {
  for (const Profile& p : profiles()) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(::testing::Message() << p.name << " seed " << seed);
      std::mt19937 random(seed);
      auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
      };
      MemoryKeyboard keys;
      CheckedTerminal terminal(p.caps, {true, true}, p.rows, p.columns, p.charset);
      Console console(terminal, keys);
      // Blanks, blocks and shades, a face, letters, accents, lines single and double.
      const std::string alphabet =
          std::string("  \xdb\xdb\xb0\xdf\x01 ABCabc.\x82\x81\xc4\xc4\xcd\xb3") + '\xc9' + '\xff';
      for (int step = 0; step < 60 && !::testing::Test::HasFailure(); ++step) {
        const bool graphics = console.screen().graphics();
        switch (pick(0, 12)) {
          case 0:
            console.setMode(pick(0, 5) == 0 ? ScreenMode::Graphics : ScreenMode::Text);
            break;
          case 1:
            if (graphics) console.setColors(pick(0, 15), pick(0, 63));
            else console.setColors(pick(0, 31), pick(0, 7));
            break;
          case 2:
            console.clear();
            break;
          case 3:
            if (graphics) {
              fillBox(console, pick(-20, 660), pick(-20, 370), pick(-20, 660), pick(-20, 370),
                      pick(0, 15));
            }
            break;
          case 4:
            console.moveCursor(24, pick(1, 80));
            console.lineEnd();  // a scroll of rows 1 to 24
            break;
          case 5: {
            // An entry, typed and edited: the cursor is shown at each key.
            console.moveCursor(pick(1, 25), pick(1, 80));
            std::vector<Key> typed;
            for (int k = pick(1, 6); k > 0; --k) {
              typed.push_back(pick(0, 3) == 0 ? Key::character(8)
                                              : Key::character('a' + pick(0, 25)));
            }
            if (pick(0, 1) == 0) typed.insert(typed.begin(), Key::named(KeyName::Insert));
            typed.push_back(Key::character(13));
            for (const Key& k : typed) keys.press(k);
            (void)console.readEntry("?", false, EntryTarget::Text);
            break;
          }
          default: {
            console.moveCursor(pick(1, 25), pick(1, 80));
            std::string text;
            for (int n = pick(1, 90); n > 0; --n) {
              text += alphabet[static_cast<std::size_t>(
                  pick(0, static_cast<int>(alphabet.size()) - 1))];
            }
            console.printText(text, pick(0, 1) == 1);
          }
        }
        if (pick(0, 2) == 0) console.present();
      }
      console.present();
    }
  }
}

// The bytes for a series of frames, shown in a real terminal, give the last frame.
TEST(TerminalDisplay, FramesShownInARealTerminalMatchTheModel) {
  kestrun::testing::TempDirectory dir;
  const auto file = dir.path() / "frames.bin";
  std::string bytes;
  TerminalDisplay display(entry("tmux-256color", ColorDepth::TrueColor),
                          [&](std::string_view b) { bytes.append(b); }, {true, true});
  MemoryKeyboard keys;
  struct Forward : Display {
    explicit Forward(TerminalDisplay& d) : to(d) {}
    void present(const Screen& s, const ScreenChanges& c) override { to.present(s, c); }
    void beep() override {}
    TerminalDisplay& to;
  } forward(display);
  Console console(forward, keys);
  console.setColors(7, 1);
  console.clear();
  for (int row = 1; row <= 24; ++row) console.printText(std::string(80, 'a' + row % 26), false);
  console.present();
  console.moveCursor(22, 20);
  console.printText("ENTER CHOICE (1-6): 12", false);
  console.present();
  console.setColors(14, 4);
  console.moveCursor(7, 78);
  console.printText("\x01\xb0Z", false);
  console.moveCursor(25, 80);
  console.setColors(15, 1);
  console.printText("#", false);
  console.present();
  display.flush();
  std::ofstream(file, std::ios::binary) << "\x1b[?1049h\x1b[?25l" << bytes;

  kestrun::testing::TmuxSession tmux("stty raw -echo; cat " + file.string() + "; exec sleep 60");
  ASSERT_TRUE(tmux.waitForText("ENTER CHOICE (1-6): 12"));
  ASSERT_TRUE(
      kestrun::testing::waitUntil([&] { return tmux.capture().find('#') != std::string::npos; }));
  const std::string shown = tmux.capture();
  std::string expected;
  for (int row = 1; row <= 25; ++row) {
    std::string line;
    for (int column = 1; column <= 80; ++column) {
      const std::uint8_t c = console.screen().cell(row, column).ch;
      if (c == 1) line += "\xe2\x98\xba";
      else if (c == 0xB0) line += "\xe2\x96\x91";
      else line += static_cast<char>(c);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    expected += line + "\n";
  }
  EXPECT_EQ(shown, expected);
  const std::string colours = tmux.capture(true);
  EXPECT_NE(colours.find("38;2;255;255;85"), std::string::npos);  // yellow on red
  EXPECT_NE(colours.find("48;2;170;0;0"), std::string::npos);
}

}  // namespace
}  // namespace kestrun::platform
