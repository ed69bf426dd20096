// The settings file: its lines, its values and its errors, and where it is looked for.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/posix/settings_file.h"
#include "platform/settings.h"
#include "support/temp_files.h"

namespace kestrun {
namespace {

using platform::Settings;
using platform::Turn;

TEST(Settings, EveryKeyWithItsValues) {
  Settings settings;
  // One text mixes the forms a line may take: a CRLF ending, a leading tab, no blanks around the
  // =, blanks inside a value, and a # after blanks that starts a comment and is cut off with those
  // blanks.
  const auto problem = platform::parseSettings(
      "# the printer at home\n"
      "\n"
      "  printer = cups:Home Office  # the queue's name may hold blanks\n"
      "display=window\r\n"
      "books = ~/my envelopes\n"
      "turn = reverse-landscape\n"
      "shift-right = 0.5in\n"
      "\tshift-down = -3 mm\n"
      "   # a comment after blanks\n",
      settings);
  // The message may dereference problem because it is built only when the assertion fails, which
  // is when there is one.
  ASSERT_FALSE(problem.has_value()) << problem->line << ": " << problem->problem;
  EXPECT_EQ(settings.printer, "cups:Home Office");
  EXPECT_EQ(settings.display, "window");
  EXPECT_EQ(settings.books, "~/my envelopes");
  EXPECT_EQ(settings.turn, Turn::ReverseLandscape);
  EXPECT_DOUBLE_EQ(settings.shiftRight, 0.5);
  // -3 / 25.4 is -0.1181102..., stored rounded to six decimals.
  EXPECT_DOUBLE_EQ(settings.shiftDown, -0.11811);  // to a millionth of an inch
}

TEST(Settings, DefaultsWithoutLinesAndForEmptyValues) {
  // The fields start away from their defaults, so the test can tell a key with an empty value,
  // which resets its field, from a line that is skipped.
  Settings settings;
  settings.printer = "pdf:old.pdf";
  settings.turn = Turn::Landscape;
  settings.shiftRight = 1;
  ASSERT_FALSE(platform::parseSettings("printer =\nturn=\nshift-right = \n", settings));
  EXPECT_EQ(settings.printer, "");
  EXPECT_EQ(settings.turn, Turn::Printer);
  EXPECT_EQ(settings.shiftRight, 0);

  // An empty text is no error and leaves a fresh Settings as it was constructed.
  Settings none;
  ASSERT_FALSE(platform::parseSettings("", none));
  EXPECT_EQ(none.printer, "");
  EXPECT_EQ(none.display, "");
  EXPECT_EQ(none.turn, Turn::Printer);
  EXPECT_EQ(none.shiftDown, 0);
}

TEST(Settings, ValuesKeepWhatIsNoComment) {
  // A # inside a value (a file name, a URI's fragment) is part of it.
  Settings settings;
  // The # here follows a letter directly. With blanks before it, as in the first test's printer
  // line, it would start a comment.
  ASSERT_FALSE(platform::parseSettings("printer = pdf:envelopes#2.pdf\n", settings));
  EXPECT_EQ(settings.printer, "pdf:envelopes#2.pdf");
  // The same Settings is parsed into again: the new value replaces the old, and a key counts as
  // given twice only within one text.
  ASSERT_FALSE(platform::parseSettings("printer = ipp://printer.local/ipp/print\n", settings));
  EXPECT_EQ(settings.printer, "ipp://printer.local/ipp/print");
}

TEST(Settings, LengthsInInchesAndMillimetres) {
  // The sign, the digit before the point and the blank before the unit are all optional.
  // Millimetres are divided by 25.4, so -12.7 mm is -0.5. 9.5in is the envelope's full width and
  // still accepted; the error cases below show 10in refused.
  const struct {
    const char* value;
    double inches;
  } cases[] = {
      {"0.5in", 0.5},     {"+0.25 in", 0.25}, {"-1in", -1},  {"25.4mm", 1},
      {"-12.7 mm", -0.5}, {"0mm", 0},         {".5in", 0.5}, {"9.5in", 9.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Settings settings;
    const auto problem =
        platform::parseSettings(std::string("shift-right = ") + c.value + "\n", settings);
    ASSERT_FALSE(problem.has_value()) << problem->problem;
    EXPECT_DOUBLE_EQ(settings.shiftRight, c.inches);
  }
}

TEST(Settings, TheFirstLineThatCannotBeReadStopsWithWhatIsWrong) {
  using namespace std::literals;
  // Each text breaks one rule, and the whole message is compared, so any rewording must be made
  // here too. The limits hold for negative shifts as well: -105mm exceeds the height of 4.125in,
  // which is 104.775mm. An empty value still counts as giving the key, so turn= after turn =
  // landscape is a repeat.
  const struct {
    // A string_view rather than a C string, because the last case holds a NUL byte: its sv suffix
    // keeps the length, where a conversion from const char* would stop at the NUL.
    std::string_view text;
    int line;
    const char* problem;
  } cases[] = {
      {"printer = pdf:a.pdf\nprnter = pdf:b.pdf\n", 2,
       "unknown key \"prnter\" (the keys are printer, display, books, turn, shift-right, "
       "shift-down)"},
      {"turn = landscape\n\njust words\n", 3, "\"just words\" is no key = value line"},
      {"= window\n", 1, "no key before the ="},
      {"display = windowed\n", 1, "display is \"windowed\"; it can be terminal or window"},
      {"turn = portrait\n", 1,
       "turn is \"portrait\"; it can be printer, landscape or reverse-landscape"},
      {"shift-right = 0.5\n", 1,
       "shift-right is \"0.5\"; give it a unit, in or mm, such as 0.5in or 0.5mm"},
      {"shift-down = 2 cm\n", 1,
       "shift-down is \"2 cm\"; give it a unit, in or mm, such as 2in or 2mm"},
      {"shift-down = half an inch\n", 1,
       "shift-down is \"half an inch\"; it is a length such as 0.25in or -3mm"},
      {"shift-right = 1.2.3in\n", 1,
       "shift-right is \"1.2.3in\"; it is a length such as 0.25in or -3mm"},
      {"shift-right = --1in\n", 1,
       "shift-right is \"--1in\"; it is a length such as 0.25in or -3mm"},
      {"shift-right = 0.1234567890123456in\n", 1,
       "shift-right is \"0.1234567890123456in\"; it is a length such as 0.25in or -3mm"},
      {"shift-right = .in\n", 1, "shift-right is \".in\"; it is a length such as 0.25in or -3mm"},
      {"shift-right = 10in\n", 1,
       "shift-right is \"10in\"; the envelope is only 9.5in (241.3mm) wide"},
      {"shift-down = -105mm\n", 1,
       "shift-down is \"-105mm\"; the envelope is only 4.125in (104.8mm) high"},
      {"printer = pdf:\n", 1, "printer \"pdf:\" names no file"},
      {"printer = pcl+ipp://\n", 1, "printer \"pcl+ipp://\" names no host"},
      {"turn = landscape\nturn = reverse-landscape\n", 2, "turn is given twice (also on line 1)"},
      {"turn = landscape\nturn=\n", 2, "turn is given twice (also on line 1)"},
      {"display = terminal\nprinter = a\0b\n"sv, 2, "a NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Settings settings;
    const auto problem = platform::parseSettings(c.text, settings);
    // This has to be an ASSERT, since the next lines dereference problem.
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->line, c.line);
    EXPECT_EQ(problem->problem, c.problem);
  }
}

TEST(Settings, OneValueAtATimeAsTheFileReadsIt) {
  Settings settings;
  // Blanks around the value are dropped as in a file, and nullopt means it was stored. The result
  // is rounded the same way: -2 / 25.4 = -0.0787401... becomes -0.07874. Errors come back as the
  // bare message, as there is no line to name.
  EXPECT_EQ(platform::storeSetting("shift-down", " -2 mm ", settings), std::nullopt);
  EXPECT_DOUBLE_EQ(settings.shiftDown, -0.07874);
  EXPECT_EQ(platform::storeSetting("turn", "landscape", settings), std::nullopt);
  // A value that does not read changes nothing.
  EXPECT_EQ(platform::storeSetting("shift-down", "2 furlongs", settings),
            "shift-down is \"2 furlongs\"; give it a unit, in or mm, such as 2in or 2mm");
  EXPECT_DOUBLE_EQ(settings.shiftDown, -0.07874);
  EXPECT_EQ(platform::storeSetting("shift", "1in", settings),
            "unknown key \"shift\" (the keys are printer, display, books, turn, shift-right, shift-down)");
  // An empty value is the default.
  EXPECT_EQ(platform::storeSetting("turn", " ", settings), std::nullopt);
  // Landscape was stored above, so this shows a real reset and not a value that was never set.
  EXPECT_EQ(settings.turn, Turn::Printer);
}

TEST(SettingsFile, FollowsTheXdgConfigurationFolder) {
  // The arguments are the values of XDG_CONFIG_HOME and HOME, passed in so that the test need not
  // touch the environment. An absolute first one wins and gets no .config added.
  EXPECT_EQ(platform::settingsFilePath("/home/ada/conf", "/home/ada"),
            "/home/ada/conf/kestrun/kestrun.conf");
  EXPECT_EQ(platform::settingsFilePath(nullptr, "/home/ada"),
            "/home/ada/.config/kestrun/kestrun.conf");
  // A relative XDG_CONFIG_HOME is to be ignored, as an empty one is.
  EXPECT_EQ(platform::settingsFilePath("conf", "/home/ada"),
            "/home/ada/.config/kestrun/kestrun.conf");
  EXPECT_EQ(platform::settingsFilePath("", "/home/ada"), "/home/ada/.config/kestrun/kestrun.conf");
  // With neither folder to go by the path is empty, which loadSettings takes as no settings, as
  // the next test shows.
  EXPECT_EQ(platform::settingsFilePath(nullptr, nullptr), "");
  EXPECT_EQ(platform::settingsFilePath(nullptr, ""), "");
}

// Having no settings file is the normal case, so each of these paths must give defaults and an
// empty error.
TEST(SettingsFile, MissingFileOrFolderIsNoSettings) {
  testing::TempDirectory folder;
  for (const std::string& path :
       {folder / "kestrun.conf", folder / "no-folder/kestrun.conf", std::string()}) {
    SCOPED_TRACE(path);
    const platform::LoadedSettings loaded = platform::loadSettings(path);
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.settings.printer, "");
  }
  // A file where a folder should be is no folder either.
  testing::writeFile(folder / "file", "");
  // Here the system reports that a path component is not a directory (ENOTDIR), a different error
  // from a missing file (ENOENT); both must count as no file.
  EXPECT_EQ(platform::loadSettings(folder / "file/kestrun.conf").error, "");
}

TEST(SettingsFile, ReadsTheFileAndNamesItInEveryError) {
  testing::TempDirectory folder;
  const std::string path = folder / "kestrun.conf";
  // The same path serves every stage below, so each one replaces what the stage before left there.
  testing::writeFile(path, "printer = pdf:/tmp/envelopes.pdf\nturn = landscape\n");
  platform::LoadedSettings loaded = platform::loadSettings(path);
  EXPECT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.path, path);
  EXPECT_EQ(loaded.settings.printer, "pdf:/tmp/envelopes.pdf");
  EXPECT_EQ(loaded.settings.turn, Turn::Landscape);

  testing::writeFile(path, "# mine\nturn = sideways\n");
  // The loader puts the path and the line number in front of the parser's message.
  EXPECT_EQ(platform::loadSettings(path).error,
            path +
                ": line 2: turn is \"sideways\"; it can be printer, landscape or "
                "reverse-landscape");

  // 70 KiB is over the limit of 64 KiB. The text is a single comment that would otherwise parse,
  // so only the size can cause the error.
  testing::writeFile(path, std::string(70 * 1024, '#'));
  EXPECT_EQ(platform::loadSettings(path).error,
            path + ": is larger than 64 KiB: it is no settings file");

  // The file has to go first, as a directory cannot be created over it. Unlike a missing path, a
  // directory in the file's place is an error.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(platform::loadSettings(path).error, path + ": is not a file");
}

// The example file that is installed with the documentation reads as no settings, and with
// its example lines taken in as given; it and the manual page show every key.
TEST(SettingsFile, TheExampleFileAndTheManualPageShowEveryKey) {
  const std::string example = testing::readFile(KESTRUN_SOURCE_DIR "/samples/kestrun.conf");
  const std::string manual = testing::readFile(KESTRUN_SOURCE_DIR "/docs/kestrun.1.in");
  // An empty example would also parse as no settings, and the checks up to the uncommenting would
  // pass without testing anything.
  ASSERT_FALSE(example.empty());
  Settings settings;
  const auto problem = platform::parseSettings(example, settings);
  ASSERT_FALSE(problem.has_value()) << problem->line << ": " << problem->problem;
  EXPECT_EQ(settings.printer, "");

  // The example marks its settings with a # directly before the key and its prose with "# ".
  // Removing the # only before a lower-case letter turns "#printer = cups:Home" into a setting and
  // leaves the prose a comment.
  std::string uncommented;
  for (std::size_t at = 0; at < example.size();) {
    std::size_t end = example.find('\n', at);
    // A last line without a newline ends at the end of the text; at then becomes size + 1, which
    // ends the loop.
    if (end == std::string::npos) end = example.size();
    std::string line = example.substr(at, end - at);
    if (line.size() > 1 && line[0] == '#' && line[1] >= 'a' && line[1] <= 'z') line.erase(0, 1);
    uncommented += line + "\n";
    at = end + 1;
  }
  // Prose written as "#word" would lose its # too and fail here as an unreadable line.
  const auto uncommentedProblem = platform::parseSettings(uncommented, settings);
  ASSERT_FALSE(uncommentedProblem.has_value())
      << uncommentedProblem->line << ": " << uncommentedProblem->problem;
  EXPECT_EQ(settings.printer, "cups:Home");
  EXPECT_EQ(settings.display, "terminal");
  EXPECT_EQ(settings.books, "~/envelopes");

  // The keys come from the program's own list, so a newly added key fails here until both texts
  // show it.
  for (const platform::SettingKey& key : platform::settingKeys()) {
    SCOPED_TRACE(std::string(key.name));
    // The match is exact: the # must start a line other than the file's first, with one blank on
    // each side of the =.
    EXPECT_NE(example.find("\n#" + std::string(key.name) + " = "), std::string::npos);
    // In the manual page the key must stand alone on a .B line, the man macro for bold.
    EXPECT_NE(manual.find(".B " + std::string(key.name) + "\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace kestrun
