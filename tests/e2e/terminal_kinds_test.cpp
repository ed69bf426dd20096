// The built program on terminals of every kind, on a pseudo-terminal of its own: no TERM at
// all, terminals that cannot address their cursor, the locale's character set (ASCII and
// Latin-1 as well as UTF-8) on the screens and in the keys, and the cursor's colour.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kestrun_session.h"
#include "support/pty_program.h"
#include "support/terminal_emulator.h"

namespace {

namespace fs = std::filesystem;
using kestrun::testing::ChildOptions;
using kestrun::testing::PtyProgram;
using kestrun::testing::readFile;
using kestrun::testing::TempDirectory;
using kestrun::testing::TerminalEmulator;
using kestrun::testing::writeFile;

constexpr auto kSlowStart = std::chrono::seconds(40);  // the title's wait, under the sanitizers

// A return address in code page 437: u and e with accents (129, 130), a line-drawing run (196)
// and a full block (219).
const std::string kCp437Book =
    "\"M\x81ller \xC4\xC4\xC4 \xDB\",\"1 Rue\",\"Qu\x82"
    "bec\",\"QC\",\"G1A\"\r\n";
const std::string kPlainBook = "\"Ida Quill\",\"5 Fern Row\",\"Elmstead\",\"QC\",\"J0J 1J0\"\r\n";

// The program on a pseudo-terminal in a folder of books, everything it writes kept and shown
// on a terminal of the tests' own; its standard error goes to a file.
class TerminalRun {
 public:
  TerminalRun(std::vector<std::string> environment, std::vector<std::string> unset = {},
              bool utf8 = true)
      : screen_(emulatorOptions(utf8)),
        program_({KESTRUN_BINARY}, childOptions(std::move(environment), std::move(unset))) {}

  const fs::path& folder() const { return dir_.path(); }
  const std::string& bytes() const { return bytes_; }
  const TerminalEmulator& screen() const { return screen_; }
  std::string errors() const { return readFile(dir_.path() / "stderr"); }
  void send(const std::string& keys) { program_.send(keys); }
  pid_t pid() const { return program_.pid(); }

  // Reads what the program writes until `done` holds for the screen, or the time is up.
  bool waitFor(const std::function<bool(const TerminalEmulator&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done(screen_)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      take(program_.read(std::chrono::milliseconds(20), "", std::chrono::milliseconds(50)));
    }
    return true;
  }
  bool waitForText(int row, const std::u32string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waitFor([&](const TerminalEmulator&) { return rowText(row).find(text) != npos; },
                   timeout);
  }
  bool waitForMenu() {
    return waitForText(22, U"ENTER CHOICE (1-6):", kSlowStart) &&
           waitFor([](const TerminalEmulator& s) { return s.cursorVisible(); });
  }

  // The row as the terminal shows it.
  std::u32string rowText(int row) const {
    std::u32string text;
    for (int column = 1; column <= 80; ++column) text += screen_.raw(row, column).ch;
    return text;
  }

  // Reads what the program writes until it ends (10 s at most); its exit status, -1 when it
  // has not ended.
  int finish() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<int> status;
    while (!(status = program_.ended()) && std::chrono::steady_clock::now() < end) {
      take(program_.read(std::chrono::milliseconds(20), "", std::chrono::milliseconds(50)));
    }
    take(program_.read(std::chrono::milliseconds(20), "", std::chrono::milliseconds(200)));
    return status.value_or(-1);
  }

  static constexpr std::size_t npos = std::u32string::npos;

 private:
  static TerminalEmulator::Options emulatorOptions(bool utf8) {
    TerminalEmulator::Options options;
    options.utf8 = utf8;
    return options;
  }
  ChildOptions childOptions(std::vector<std::string> environment, std::vector<std::string> unset) {
    writeFile(dir_.path() / "RETADD.DAT", kCp437Book);
    writeFile(dir_.path() / "MAILADD.DAT", kPlainBook);
    std::vector<std::string> settings = kestrun::testing::fastClockEnvironment();
    settings.push_back("COLORTERM=truecolor");
    settings.insert(settings.end(), environment.begin(), environment.end());
    ChildOptions options = kestrun::testing::programOptions(dir_.path(), settings);
    options.unset = std::move(unset);
    error_ =
        ::open((dir_.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    options.error = error_;
    return options;
  }
  void take(const std::string& bytes) {
    bytes_ += bytes;
    screen_.feed(bytes);
  }

  TempDirectory dir_;
  int error_ = -1;
  TerminalEmulator screen_;
  PtyProgram program_;
  std::string bytes_;
};

TEST(TerminalKinds, WithoutTermTheProgramRunsAsOnAPlainAnsiTerminal) {
  TerminalRun run({"LC_ALL=C.UTF-8"}, {"TERM"});
  ASSERT_TRUE(run.waitForMenu()) << run.errors();
  EXPECT_NE(run.rowText(5).find(U"MAIN MENU"), TerminalRun::npos);
  run.send("6\r");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.errors(), "");
  EXPECT_EQ(run.bytes().find("Error during run-time initialization"), std::string::npos);
}

TEST(TerminalKinds, ATerminalThatCannotAddressItsCursorGetsTheReportAndANote) {
  // dumb, and a printing terminal of a terminfo entry of the test's own.
  const TempDirectory terminfo;
  writeFile(terminfo / "printing.src",
            "kestrun-printing|a printing terminal, cols#80, hc, os,\n"
            "\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n");
  ASSERT_EQ(kestrun::testing::runProcess(
                {"tic", "-o", terminfo.path().string(), terminfo / "printing.src"})
                .status,
            0);
  for (const std::string term : {"dumb", "kestrun-printing"}) {
    SCOPED_TRACE(term);
    std::vector<std::string> environment{"TERM=" + term, "LC_ALL=C.UTF-8"};
    if (term != "dumb") environment.push_back("TERMINFO=" + terminfo.path().string());
    TerminalRun run(environment);
    EXPECT_EQ(run.finish(), 0);
    // Written before the terminal is set up: the terminal's own line ends turn LF into CR LF.
    EXPECT_EQ(run.bytes(), "\r\r\nError during run-time initialization\r\r\n");
    const std::string note = run.errors();
    EXPECT_TRUE(note.starts_with("kestrun: TERM=" + term + ": ")) << note;
    EXPECT_NE(note.find("cannot move its cursor"), std::string::npos) << note;
    EXPECT_NE(note.find("xterm"), std::string::npos) << note;
    EXPECT_NE(note.find("kestrun --window"), std::string::npos) << note;
    EXPECT_EQ(note.find('\n'), note.size() - 1) << "one line: " << note;
  }
}

// The screens in a character set that is not UTF-8: code page 437's characters in the set
// where it has them, line drawing through the terminal's own line-drawing set, blocks as the
// nearest the set can show, "?" for the rest; keys typed in the set reach the program.
struct CharacterSetCase {
  const char* name;
  std::string locale;    // LC_ALL
  std::u32string name1;  // the return address's name on the choose screen
  std::string typed;     // a mailing name typed in the set
  std::string stored;    // ... as the book keeps it
  std::string high;      // every byte above 127 the program may write, one of each
};

void PrintTo(const CharacterSetCase& c, std::ostream* out) { *out << c.name; }

class CharacterSets : public ::testing::TestWithParam<CharacterSetCase> {};

// A locale of the tests' own, compiled into a private folder (LOCPATH).
std::string latin1Locale(const TempDirectory& folder) {
  const auto made = kestrun::testing::runProcess(
      {"localedef", "-i", "en_US", "-f", "ISO-8859-1", folder / "en_US.ISO-8859-1"});
  EXPECT_EQ(made.status, 0) << "localedef (Debian's locales package) is needed";
  return "LOCPATH=" + folder.path().string();
}

TEST_P(CharacterSets, ScreensShowNoStrayBytesAndKeysArriveInCodePage437) {
  const CharacterSetCase& c = GetParam();
  const TempDirectory locales;
  std::vector<std::string> environment = {"TERM=xterm-256color", "LC_ALL=" + c.locale};
  if (c.locale != "C") environment.push_back(latin1Locale(locales));
  TerminalRun run(environment, {}, false);
  ASSERT_TRUE(run.waitForMenu()) << run.errors();
  // Choice 1 lists the books (the name in row 5), then the preview shows the envelope.
  run.send("1\r");
  ASSERT_TRUE(run.waitForText(22, U"RETURN ADDRESS FOR #"));
  const std::u32string listed = run.rowText(5);
  const std::size_t name = listed.find(c.name1);
  ASSERT_NE(name, TerminalRun::npos) << "row 5 is not the listed name";
  // The full block is a blank in the text's colour, light grey.
  const int block = static_cast<int>(name) + 1 + 11;
  EXPECT_EQ(run.screen().shown(5, block), (kestrun::platform::TermCell{U' ', 0, 0xAAAAAA}));
  EXPECT_GT(run.screen().lineDrawn(), 0) << "the line-drawing run is drawn as lines";
  run.send("1\r");
  ASSERT_TRUE(run.waitForText(22, U"MAILING ADDRESS FOR #"));
  run.send("1\r");
  ASSERT_TRUE(run.waitForMenu());
  run.send("4\r");
  ASSERT_TRUE(run.waitForText(20, U"HIT ENTER TO CONTINUE :"));
  run.send("\r");
  ASSERT_TRUE(run.waitForMenu());
  // A mailing address typed in the terminal's set.
  run.send("3\r");
  ASSERT_TRUE(run.waitForText(7, U"NAME"));
  run.send(c.typed + "\r2 Elm\rOxbow\rSK\rS0K\r");
  ASSERT_TRUE(run.waitForMenu());
  run.send("6\r");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.errors(), "");

  std::string high;
  for (const char byte : run.bytes()) {
    if (static_cast<unsigned char>(byte) >= 0x80 && high.find(byte) == std::string::npos) {
      high += byte;
    }
  }
  std::sort(high.begin(), high.end());
  EXPECT_EQ(high, c.high) << "bytes above 127 that the set does not mean";
  EXPECT_EQ(readFile(run.folder() / "MAILADD.DAT"),
            kPlainBook + "\"" + c.stored + "\",\"2 Elm\",\"Oxbow\",\"SK\",\"S0K\"\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Locales, CharacterSets,
    ::testing::Values(
        // ASCII: the letters with accents are "?", and a key beyond ASCII is no character.
        CharacterSetCase{"ascii", "C", U"M?ller \u2500\u2500\u2500  ",
                         "Ren\xE9"
                         "e",
                         "Rene", ""},
        // Latin-1 has both letters; the key of e with an accent is code page 437's 130.
        CharacterSetCase{"latin1", "en_US.ISO-8859-1", U"M\u00FCller \u2500\u2500\u2500  ",
                         "Ren\xE9"
                         "e \xFC",
                         "Ren\x82"
                         "e \x81",
                         "\xE9\xFC"}),
    [](const auto& info) { return std::string(info.param.name); });

// The cursor takes the colour the PC's had, its cell's foreground (OSC 12), and every end
// gives the terminal its own colour back (OSC 112).
TEST(TerminalKinds, TheCursorHasItsCellsColourUntilTheEnd) {
  for (const bool byChoice : {true, false}) {
    SCOPED_TRACE(byChoice ? "choice 6" : "SIGTERM");
    TerminalRun run({"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(run.waitForMenu()) << run.errors();
    // The menu is light grey on blue.
    EXPECT_EQ(run.screen().cursorColor(), "rgb:aa/aa/aa");
    if (byChoice) {
      run.send("6\r");
    } else {
      ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    }
    EXPECT_EQ(run.finish(), byChoice ? 0 : 128 + SIGTERM);
    EXPECT_EQ(run.screen().cursorColor(), "");
  }
}

}  // namespace
