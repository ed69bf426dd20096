// The graphics screens of the built binary: the title screen handing over to the menu, keys
// typed during the title, and the picture of the envelope preview.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrun_session.h"
#include "platform/font.h"
#include "support/png_picture.h"

namespace {

namespace fs = std::filesystem;
using kestrun::testing::Picture;
using kestrun::testing::readPicture;
using kestrun::testing::ProgramOptions;
using kestrun::testing::ProgramSession;
using kestrun::testing::TempDirectory;
using kestrun::testing::writeFile;

const std::string kReturnBook =
    "\"Wendeline Castellane\",\"9 Ropewalk Row\",\"Quillby\",\"PE\",\"C0A 1H0\"\r\n";
const std::string kMailingBook =
    "\"Abernethy Kettle Works\",\"400 Foundry Road\",\"Marsh End\",\"MB\",\"R0C 2Z0\"\r\n";

TEST(TitleScreen, OpensOnTheTitleAndHandsOverToTheMenuOnce) {
  // The title's 15 seconds pass ten times faster on the fast clock; the program is unchanged.
  ProgramSession tmux;
  ASSERT_TRUE(tmux.waitForText("K E S T R U N   v 1.00", std::chrono::seconds(20)));
  const std::string title = tmux.capture();
  EXPECT_NE(title.find("H. P.  D E S K J E T   E N V E L O P E   P R I N T E R"),
            std::string::npos);
  EXPECT_NE(title.find("Your Address here."), std::string::npos);
  EXPECT_NE(title.find("wait......."), std::string::npos);
  EXPECT_EQ(title.find("MAIN MENU"), std::string::npos);

  ASSERT_TRUE(tmux.waitForText("MAIN MENU", std::chrono::seconds(40)));
  const std::string menu = tmux.capture();
  EXPECT_EQ(menu.find("wait......."), std::string::npos);
  EXPECT_EQ(menu.find("Your Address here."), std::string::npos);
  tmux.sendKeys({"6", "Enter"});
  ASSERT_TRUE(tmux.waitForProgramEnd(std::chrono::seconds(20)));
  EXPECT_EQ(tmux.programExitCode(), 0);
}

TEST(TitleScreen, KeysTypedDuringTheTitleOpenThePreviewOnceTheMenuIsDrawn) {
  ProgramOptions options;
  options.files = {{"RETADD.DAT", kReturnBook}, {"MAILADD.DAT", kMailingBook}};
  ProgramSession tmux(options);
  ASSERT_TRUE(tmux.waitForText("wait.......", std::chrono::seconds(20)));
  tmux.sendKeys({"4", "Enter"});
  ASSERT_TRUE(tmux.waitForText("HIT ENTER TO CONTINUE :", std::chrono::seconds(40)));
  EXPECT_EQ(tmux.capture().find("wait......."), std::string::npos);
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("MAIN MENU", std::chrono::seconds(20)));
  tmux.sendKeys({"6", "Enter"});
  ASSERT_TRUE(tmux.waitForProgramEnd(std::chrono::seconds(20)));
}

constexpr std::uint32_t kLightGrey = 0xAAAAAA, kDarkGrey = 0x555555, kBlue = 0x0000AA;

TEST(PreviewPicture, MatchesTheEnvelopeStampAndAddressPixels) {
  TempDirectory dir;
  writeFile(dir.path() / "RETADD.DAT", kReturnBook);
  writeFile(dir.path() / "MAILADD.DAT", kMailingBook);
  fs::create_directory(dir.path() / "shots");
  // No terminal at all: the pictures are the only view of the screens.
  const auto result = kestrun::testing::runWithoutTerminal(dir.path(), "1\r1\r1\r4\r\r6\r", {},
                                                           {"KESTRUN_SCREENSHOTS=shots"});
  ASSERT_EQ(result.status, 0) << result.err;

  // The preview is the picture with the dark grey envelope in its top left corner.
  Picture preview;
  for (const auto& entry : fs::directory_iterator(dir.path() / "shots")) {
    Picture picture = readPicture(entry.path());
    if (picture.width == 640 && picture.at(0, 0) == kDarkGrey) preview = std::move(picture);
  }
  ASSERT_EQ(preview.width, 640) << "no picture of the preview";
  ASSERT_EQ(preview.height, 350);

  // Envelope (0,0)-(600,250) inclusive, stamp (520,10)-(590,60), light grey around them.
  EXPECT_EQ(preview.at(600, 250), kDarkGrey);
  EXPECT_EQ(preview.at(601, 100), kLightGrey);
  EXPECT_EQ(preview.at(300, 251), kLightGrey);
  EXPECT_EQ(preview.at(520, 10), kBlue);
  EXPECT_EQ(preview.at(590, 60), kBlue);
  EXPECT_EQ(preview.at(519, 30), kDarkGrey);
  EXPECT_EQ(preview.at(591, 30), kDarkGrey);
  EXPECT_EQ(preview.at(550, 61), kDarkGrey);

  // Every pixel of the return name's cells on row 2 from column 3, and of the mailing name's
  // on row 12 from column 30: the glyph in blue on light grey.
  const auto expectText = [&](const std::string& text, int row, int column, bool onEnvelope) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto& glyph = kestrun::platform::glyph8x14(static_cast<std::uint8_t>(text[i]));
      const int x0 = (column - 1 + static_cast<int>(i)) * 8, y0 = (row - 1) * 14;
      for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool on = glyph[static_cast<std::size_t>(y)] & (0x80 >> x);
          ASSERT_EQ(preview.at(x0 + x, y0 + y), on ? kBlue : kLightGrey)
              << text << " character " << i << " pixel " << x << "," << y;
        }
      }
    }
    // On the envelope the band is exactly as long as the text.
    if (onEnvelope) {
      EXPECT_EQ(preview.at((column - 1 + static_cast<int>(text.size())) * 8, (row - 1) * 14 + 7),
                kDarkGrey);
    }
  };
  expectText("Wendeline Castellane", 2, 3, true);
  expectText("Quillby PE", 4, 3, true);
  expectText("Abernethy Kettle Works", 12, 30, true);
  expectText("R0C 2Z0", 15, 30, true);
  expectText("HIT ENTER TO CONTINUE :", 20, 2, false);
}

}  // namespace
