// Printing from the built program to a PDF file, read back by poppler; the print module
// loaded only when the first envelope needs it, next to the binary, or the port unavailable
// when it is not there; and the port unavailable without the printed page's fonts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kestrun_session.h"
#include "support/pdf_pages.h"

namespace {

using kestrun::testing::ProgramOptions;
using kestrun::testing::ProgramSession;
using kestrun::testing::waitUntil;

// The books of plainEnvelopeLines: slot 1 of each.
const std::map<std::string, std::string> kBooks = {
    {"RETADD.DAT", "\"Ada Hill\",\"12 Fern Row\",\"Port Alder\",\"BC\",\"V0N 1A0\"\r\n"},
    {"MAILADD.DAT", "\"Lena Marchand\",\"88 Rue Cartier\",\"Lac-Brome\",\"ON\",\"E4L 1B2\"\r\n"},
};

void chooseFirstAddresses(ProgramSession& tmux) {
  tmux.sendText("1");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForRow(22, " RETURN ADDRESS FOR # ?")) << tmux.capture();
  tmux.sendText("1");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("MAILING ADDRESS FOR # ?")) << tmux.capture();
  tmux.sendText("1");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
}

void printEnvelope(ProgramSession& tmux) {
  tmux.sendText("5");
  ASSERT_TRUE(tmux.waitForRow(22, "                   ENTER CHOICE (1-6): 5"));
  tmux.sendKeys({"Enter"});
}

// The shared objects mapped into a process.
std::string mappedFiles(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return maps;
}

TEST(PrintPdfEndToEnd, EnvelopesBecomePagesAndThePrintModuleLoadsAtTheFirst) {
  ProgramOptions options;
  options.files = kBooks;
  options.environment = {"KESTRUN_LPT1=pdf:envelopes.pdf"};
  ProgramSession tmux(options);
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  const pid_t program = tmux.childPid();
  ASSERT_GT(program, 0);
  // At the menu, none of the printing libraries is loaded.
  for (const char* library : {"libcups", "libcairo", "libfontconfig", "libpng", "kestrun-print"}) {
    EXPECT_EQ(mappedFiles(program).find(library), std::string::npos) << library;
  }

  chooseFirstAddresses(tmux);
  const std::filesystem::path pdf = tmux.directory() / "envelopes.pdf";
  for (int job = 1; job <= 2; ++job) {
    printEnvelope(tmux);
    ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  }
  EXPECT_NE(mappedFiles(program).find("/kestrun-print.so"), std::string::npos);
  EXPECT_EQ(mappedFiles(program).find("kestrun-pictures"), std::string::npos);
  kestrun::testing::expectPdfPages(pdf.string(), {kestrun::testing::plainEnvelopeLines(0),
                                                  kestrun::testing::plainEnvelopeLines(1)});
  EXPECT_FALSE(tmux.programExitCode().has_value());
}

TEST(PrintPdfEndToEnd, WithoutItsPrintModuleTheProgramSaysWhatIsMissing) {
  const std::string installed = std::string(KESTRUN_MODULE_DIR) + "/kestrun-print.so";
  if (std::filesystem::exists(installed)) GTEST_SKIP() << installed << " is installed";
  ProgramOptions options;
  options.files = kBooks;
  options.environment = {"KESTRUN_LPT1=pdf:envelopes.pdf"};
  // The binary alone, in a folder without its modules.
  options.shellBefore = "cp \"" KESTRUN_BINARY "\" ./kestrun-alone 2>/dev/null; ";
  options.binary = "./kestrun-alone";
  ProgramSession tmux(options);
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  printEnvelope(tmux);
  ASSERT_TRUE(tmux.waitForText("Hit any key to return to system")) << tmux.capture();
  EXPECT_NE(tmux.capture().find("Device unavailable in module KESTRUN1"), std::string::npos);
  // Keys during the short pause before the wait are discarded: press until it ends.
  for (int attempt = 0; attempt < 20 && !tmux.waitForProgramEnd(std::chrono::milliseconds(500));
       ++attempt) {
    tmux.sendKeys({"Enter"});
  }
  EXPECT_EQ(tmux.programExitCode(), 0);
  // After the terminal is given back, the reason stands on the normal screen.
  EXPECT_TRUE(waitUntil([&] {
    return tmux.capture().find("kestrun-print.so is not installed") != std::string::npos;
  })) << tmux.capture();
  EXPECT_FALSE(std::filesystem::exists(tmux.directory() / "envelopes.pdf"));
}

TEST(PrintPdfEndToEnd, WithoutItsFontsTheProgramSaysWhichPackageToInstall) {
  kestrun::testing::TempDirectory dir;
  for (const auto& [name, text] : kBooks) std::ofstream(dir.path() / name) << text;
  // A fontconfig set-up that knows no font folder at all.
  std::ofstream(dir.path() / "fonts.conf")
      << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  const kestrun::testing::Outcome run = kestrun::testing::runWithoutTerminal(
      dir.path(), "1\r1\r1\r5\r", {},
      {"KESTRUN_LPT1=pdf:envelopes.pdf",
       "FONTCONFIG_FILE=" + (dir.path() / "fonts.conf").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Device unavailable in module KESTRUN1"), std::string::npos) << run.out;
  EXPECT_EQ(run.err,
            "kestrun: LPT1: no sans monospaced font for the envelope (looked for DejaVu Sans "
            "Mono, Liberation Mono); install fonts-dejavu-core or fonts-liberation\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "envelopes.pdf"));
}

}  // namespace
