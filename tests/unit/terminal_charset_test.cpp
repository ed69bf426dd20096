// The terminal's character set: the locale's codeset, what each set shows and how, keys typed
// in it, and the terminals that cannot show the screens at all.

#include "platform/terminal/character_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_description.h"

namespace kestrun::platform {
namespace {

// xterm's line-drawing set: the VT100 characters as they are, switched with ESC ( 0.
const LineDrawingSet kXtermLines{"``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0",
                                 "\x1b(B", ""};

struct Shown {
  char32_t ch;
  std::optional<std::string> bytes;  // nullopt: not shown
  bool lineDrawing = false;
};

std::string written(const CharacterSet& set, char32_t c) {
  std::string out;
  set.append(out, c);
  return out;
}

TEST(CharacterSet, EachSetShowsWhatItHasAndTheLineDrawingSetTheRest) {
  struct Case {
    const char* codeset;
    LineDrawingSet lines;
    std::vector<Shown> shown;
  };
  // clang-format off
  const Case cases[] = {
      {"UTF-8", {}, {{U'A', "A"}, {U'\u00E9', "\xC3\xA9"}, {U'\u2500', "\xE2\x94\x80"},
                     {U'\u2580', "\xE2\x96\x80"}}},
      {"ANSI_X3.4-1968", kXtermLines, {{U'A', "A"}, {U'\u00E9', std::nullopt},
                                       {U'\u2500', "q", true}, {U'\u2588', std::nullopt},
                                       {U'\u2592', "a", true}, {U'\u00B0', "f", true}}},
      // Latin-1 has the degree sign itself; the line drawing only what Latin-1 lacks.
      {"ISO-8859-1", kXtermLines, {{U'\u00E9', "\xE9"}, {U'\u00B0', "\xB0"},
                                   {U'\u2500', "q", true}, {U'\u2580', std::nullopt}}},
      // No line-drawing set: no lines.
      {"ISO-8859-1", {}, {{U'\u2500', std::nullopt}}},
      // KOI8-R has lines and blocks of its own.
      {"KOI8-R", kXtermLines, {{U'\u2500', "\x80"}, {U'\u2580', "\x8B"}, {U'\u00E9', std::nullopt}}},
      // A set that iconv does not know is ASCII.
      {"NO-SUCH-SET", {}, {{U'A', "A"}, {U'\u00E9', std::nullopt}}},
      // Characters of several bytes in a set that is not UTF-8 are left out: their width in
      // the terminal is not known.
      {"EUC-JP", {}, {{U'A', "A"}, {U'\u2500', std::nullopt}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const CharacterSet set = CharacterSet::forCodeset(c.codeset, c.lines);
    EXPECT_EQ(set.utf8(), std::string(c.codeset) == "UTF-8") << c.codeset;
    for (const Shown& s : c.shown) {
      SCOPED_TRACE(::testing::Message() << c.codeset << " U+" << std::hex << int(s.ch));
      EXPECT_EQ(set.shows(s.ch), s.bytes.has_value());
      EXPECT_EQ(written(set, s.ch), s.bytes.value_or("?"));
      EXPECT_EQ(set.length(s.ch), static_cast<int>(s.bytes.value_or("?").size()));
      EXPECT_EQ(set.lineDrawing(s.ch), s.lineDrawing);
    }
    // (KOI8-R has no pi, which xterm's line drawing has.)
    const bool usesLines = std::string(c.codeset) != "UTF-8" && !c.lines.empty();
    EXPECT_EQ(set.usesLineDrawing(), usesLines) << c.codeset;
    EXPECT_EQ(set.enterLineDrawing(), usesLines ? "\x1b(0" : "") << c.codeset;
  }
}

TEST(CharacterSet, TypedBytesAreReadInTheSet) {
  struct Case {
    const char* codeset;
    std::string bytes;
    Utf8Step::Kind kind;
    std::size_t length;
    char32_t code;
  };
  // clang-format off
  const Case cases[] = {
      {"UTF-8", "\xC3\xA9", Utf8Step::Kind::Character, 2, U'\u00E9'},
      {"ISO-8859-1", "\xE9x", Utf8Step::Kind::Character, 1, U'\u00E9'},
      {"KOI8-R", "\xC1", Utf8Step::Kind::Character, 1, U'\u0430'},
      {"ANSI_X3.4-1968", "\xE9", Utf8Step::Kind::Invalid, 1, 0},
      {"EUC-JP", "\xA4\xA2", Utf8Step::Kind::Character, 2, U'\u3042'},
      {"EUC-JP", "\xA4", Utf8Step::Kind::Incomplete, 1, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    const Utf8Step step = CharacterSet::forCodeset(c.codeset).first(c.bytes);
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.length, c.length);
    EXPECT_EQ(step.kind == Utf8Step::Kind::Character ? step.code : 0, c.code);
  }
}

TEST(CharacterSet, KeysTypedInTheSetArriveInCodePage437) {
  struct Case {
    const char* codeset;
    std::string bytes;
    std::vector<Key> keys;
  };
  // clang-format off
  const Case cases[] = {
      // e and u with accents, then a Latin-1 letter that code page 437 has not (Y acute).
      {"ISO-8859-1", "\xE9\xFC\xDDz", {Key::character(0x82), Key::character(0x81), Key::character('z')}},
      {"UTF-8", "\xC3\xA9", {Key::character(0x82)}},
      // The same byte is no character in ASCII, and half of one in UTF-8.
      {"ANSI_X3.4-1968", "\xE9z", {Key::character('z')}},
      // Alt with a letter of the set: an extended key without meaning.
      {"ISO-8859-1", "\x1b\xE9", {Key::named(KeyName::OtherExtended)}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    KeyDecoder decoder({}, CharacterSet::forCodeset(c.codeset));
    decoder.feed(c.bytes);
    decoder.expire();
    std::vector<Key> keys;
    while (auto key = decoder.next()) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys);
  }
}

// The locale's codeset, from an installed locale or from the name of one that is not.
TEST(CharacterSet, TheLocaleNamesTheCodeset) {
  struct Case {
    const char* lcAll;
    const char* codeset;
  };
  const Case cases[] = {
      {"C", "ANSI_X3.4-1968"},
      {"C.UTF-8", "UTF-8"},
      {"xx_YY.ISO-8859-15@euro", "ISO-8859-15"},  // not installed: what its name says
      {"xx_YY", "ANSI_X3.4-1968"},
  };
  const std::string saved = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  for (const Case& c : cases) {
    ::setenv("LC_ALL", c.lcAll, 1);
    EXPECT_EQ(localeCodeset(), c.codeset) << c.lcAll;
  }
  if (saved.empty()) {
    ::unsetenv("LC_ALL");
  } else {
    ::setenv("LC_ALL", saved.c_str(), 1);
  }
}

// Without TERM the terminal is a plain ANSI one; one that cannot move its cursor cannot show
// the screens, and its description says why and what to do.
TEST(TerminalDescription, NoTermIsPlainAnsiAndDumbCannotBeUsed) {
  const int devNull = ::open("/dev/null", O_RDWR);
  for (const char* term : {static_cast<const char*>(nullptr), "", "no-such-terminal"}) {
    const TerminalDescription d = describeTerminal(devNull, term, nullptr);
    EXPECT_TRUE(d.usable) << (term ? term : "(unset)");
    EXPECT_EQ(d.unusable, "");
    EXPECT_EQ(d.setup, "\x1b[?1049h\x1b[?1h\x1b=\x1b[?25l");
  }
  const TerminalDescription dumb = describeTerminal(devNull, "dumb", nullptr);
  ::close(devNull);
  EXPECT_FALSE(dumb.usable);
  EXPECT_EQ(dumb.unusable,
            "TERM=dumb: this terminal cannot move its cursor, which the program's screens need; "
            "run it in a terminal that can, such as xterm, or in a window of its own: kestrun "
            "--window");
}

// In a set that is not UTF-8 the set-up makes the line-drawing set ready, and every way of
// giving the terminal back leaves it.
TEST(TerminalDescription, TheLineDrawingSetIsReadyAtTheStartAndLeftAtTheEnd) {
  const int devNull = ::open("/dev/null", O_RDWR);
  const TerminalDescription linux = describeTerminal(devNull, "linux", nullptr, "ISO-8859-1");
  const TerminalDescription utf8 = describeTerminal(devNull, "linux", nullptr, "UTF-8");
  ::close(devNull);
  EXPECT_TRUE(linux.charset.usesLineDrawing());
  EXPECT_TRUE(linux.setup.ends_with("\x1b)0\x0f")) << linux.setup;
  EXPECT_NE(linux.restoreFor(true, false, false).find('\x0f'), std::string::npos);
  EXPECT_EQ(utf8.setup.find('\x0f'), std::string::npos);
  EXPECT_EQ(utf8.restore.find('\x0f'), std::string::npos);
}

}  // namespace
}  // namespace kestrun::platform
