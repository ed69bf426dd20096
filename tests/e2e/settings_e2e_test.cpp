// The built program with a settings file in its configuration folder: a line it cannot read
// ends the run before anything is shown, with the file, the line and the problem on standard
// error and status 2; what the file chooses is taken unless the environment says otherwise.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kestrun_session.h"

namespace {

using kestrun::testing::Outcome;
using kestrun::testing::runWithoutTerminal;
using kestrun::testing::TempDirectory;
using kestrun::testing::writeFile;

const std::string kBook = "\"Ines Marlow\",\"40 Copse Rd\",\"Elmvale\",\"ON\",\"L0L 1P0\"\r\n";

// A folder with both books and a settings file of `text` in its configuration folder; the
// file's path.
std::string prepare(const TempDirectory& dir, const std::string& text) {
  writeFile(dir.path() / "RETADD.DAT", kBook);
  writeFile(dir.path() / "MAILADD.DAT", kBook);
  std::filesystem::create_directories(dir.path() / "config/kestrun");
  const std::string path = (dir.path() / "config/kestrun/kestrun.conf").string();
  writeFile(path, text);
  return path;
}

TEST(SettingsEndToEnd, ALineThatCannotBeReadEndsTheRunBeforeItStarts) {
  TempDirectory dir;
  const std::string path = prepare(dir, "printer = pdf:envelopes.pdf\nturn = sideways\n");
  // Keys that would print: nothing is read of them.
  const Outcome run = runWithoutTerminal(dir.path(), "1\r1\r1\r5\r6\r", {},
                                         {"XDG_CONFIG_HOME=" + (dir.path() / "config").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kestrun: " + path +
                         ": line 2: turn is \"sideways\"; it can be printer, landscape or "
                         "reverse-landscape\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "envelopes.pdf"));
}

TEST(SettingsEndToEnd, TheFileChoosesTheDisplayAndTheEnvironmentOverridesIt) {
  TempDirectory dir;
  prepare(dir, "display = window\n");
  const std::string config = "XDG_CONFIG_HOME=" + (dir.path() / "config").string();
  // The window, from the file: with no display server the run ends with its one line.
  const Outcome window =
      runWithoutTerminal(dir.path(), "6\r", {}, {config, "DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(window.status, 1);
  EXPECT_TRUE(window.err.starts_with("kestrun: ")) << window.err;
  EXPECT_EQ(window.err.find('\n'), window.err.size() - 1) << window.err;
  // KESTRUN_DISPLAY says the terminal: the run goes to its end as usual.
  const Outcome terminal = runWithoutTerminal(
      dir.path(), "6\r", {}, {config, "DISPLAY=", "WAYLAND_DISPLAY=", "KESTRUN_DISPLAY=terminal"});
  EXPECT_EQ(terminal.status, 0);
  EXPECT_EQ(terminal.err, "");
}

}  // namespace
