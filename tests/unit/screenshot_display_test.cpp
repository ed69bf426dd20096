/*
 * Wraps a MemoryDisplay in a ScreenshotDisplay that writes real PNG files, then compares the
 * presents that reached the wrapped display with the numbered pictures on disk. Presents pass
 * through whether or not a picture is due or can be written.
 */
#include "platform/picture/screenshot_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/memory/memory_platform.h"
#include "platform/picture/png_screenshot.h"

namespace kestrun::platform {
namespace {

namespace fs = std::filesystem;

bool writePicture(const Screen& screen, const std::string& path) {
  return writeScreenPng(screen, path);
}

TEST(ScreenshotDisplay, SavesANumberedPictureForEachNewScreenAndShowsEveryOne) {
  const fs::path folder = fs::temp_directory_path() / ("kestrun-shots-" + std::to_string(getpid()));
  // The process id keeps parallel runs apart; clearing first matters because a leftover 0004.png
  // would fail the last check.
  fs::remove_all(folder);
  fs::create_directories(folder);
  MemoryDisplay shown;
  ScreenshotDisplay display(shown, folder.string(), writePicture);

  Screen screen;
  ScreenChanges all;
  all.touchAll();
  display.present(screen, all);
  display.present(screen, all);  // everything named, nothing new: no second picture
  screen.cell(1, 1).ch = 'A';
  ScreenChanges one;
  one.touch(1, 1, 1);
  display.present(screen, one);
  screen.cursor.visible = true;  // the cursor counts as something new
  display.present(screen, ScreenChanges{});

  // Four presents give three pictures: 0001 for the first, none for the repeat, 0002 for the 'A',
  // 0003 for the cursor.
  EXPECT_EQ(shown.presents, 4);
  EXPECT_TRUE(fs::is_regular_file(folder / "0001.png"));
  EXPECT_TRUE(fs::is_regular_file(folder / "0002.png"));
  EXPECT_TRUE(fs::is_regular_file(folder / "0003.png"));
  EXPECT_FALSE(fs::exists(folder / "0004.png"));
  fs::remove_all(folder);
}

TEST(ScreenshotDisplay, AFolderThatCannotBeWrittenStopsNothing) {
  MemoryDisplay shown;
  ScreenshotDisplay display(shown, "/nonexistent/kestrun-shots", writePicture);
  Screen screen;
  ScreenChanges all;
  all.touchAll();
  display.present(screen, all);
  EXPECT_EQ(shown.presents, 1);
}

}  // namespace
}  // namespace kestrun::platform
