// The program in its own window on a private X server: real key events in, the window's
// pixels out, compared with the program's own pictures of the same screens.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "window_session.h"
// After GoogleTest, whose names Xlib's macros would take.
#include <X11/Xutil.h>

namespace kestrun::testing {
namespace {

// Whole-number factors at which the window shows its pictures pixel for pixel: 3 x 4 for
// both screens, in windows of these sizes.
constexpr int kTextWidth = 2160, kTextHeight = 1600;          // 720x400
constexpr int kGraphicsWidth = 1920, kGraphicsHeight = 1400;  // 640x350

const char* const kReturnBook =
    "\"Tomasz Wierzbicki\",\"14 Kiln Road\",\"Port Alder\",\"BC\",\"V0R 2K1\"\r\n";
const char* const kMailingBook =
    "\"Odile Marchetti\",\"903 Linden Row\",\"Saint-Yves\",\"QC\",\"G0L 4T9\"\r\n"
    "\"Bram Okonkwo\",\"2 Ferry Terrace\",\"Grand Lisle\",\"NB\",\"E3Z 1X5\"\r\n";

WindowOptions withBooks() {
  WindowOptions options;
  options.files = {{"RETADD.DAT", kReturnBook}, {"MAILADD.DAT", kMailingBook}};
  return options;
}

// The number of the next picture once it is written, after `known` pictures.
int nextPicture(WindowProgram& program, int known) {
  waitUntil([&] { return program.pictureCount() > known; }, std::chrono::seconds(30));
  return program.pictureCount();
}

// The newest picture once no new one has come for half a second: the screen that the
// program waits on.
std::optional<Picture> settledPicture(WindowProgram& program) {
  int count = program.pictureCount();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int now = program.pictureCount();
    if (now == count) break;
    count = now;
  }
  return program.picture(count);
}

// Without a display server the run ends at once: one line on standard error, status 1,
// nothing on standard output, no picture taken.
TEST(WindowE2E, NoDisplayServerEndsWithOneLineAndStatusOne) {
  TempDirectory folder;
  const pid_t pid =
      spawn({KESTRUN_BINARY, "--window"},
            {"DISPLAY=", "WAYLAND_DISPLAY=", "KESTRUN_SCREENSHOTS=" + folder.path().string()},
            folder.path(), folder / "stdout", folder / "stderr");
  EXPECT_EQ(waitChild(pid), 1);
  const std::string errors = readFile(folder.path() / "stderr");
  EXPECT_EQ(errors, "kestrun: no display server to open a window on (DISPLAY is not set)\n");
  EXPECT_EQ(readFile(folder.path() / "stdout"), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator{}),
            2);  // the two stream files only
}

// The title screen pixel for pixel; keys typed during it wait in the type-ahead and, once
// the title hands over, choose both addresses and open the preview, which is shown pixel
// for pixel too.
TEST(WindowE2E, TitleHandsOverAndTheTypeAheadOpensThePreview) {
  WindowOptions options = withBooks();
  options.fastClock = false;  // the title's 15 s leave time to compare it and type ahead
  WindowProgram program(options);
  ASSERT_FALSE(program.window().empty()) << program.errors();
  program.resize(kGraphicsWidth, kGraphicsHeight);
  const auto title = program.picture(1);
  ASSERT_TRUE(title);
  ASSERT_EQ(title->width, 640);
  ASSERT_EQ(title->height, 350);
  EXPECT_EQ(program.waitForPicture(*title, 3, 4), "");

  // Menu choice 1, return address 1, mailing address 2, then choice 4: all typed now.
  program.keys("1 Return 1 Return 2 Return 4 Return");
  // The menu (720x400), the choosing screen twice, the menu again, then the preview.
  int last = 1;
  std::optional<Picture> preview;
  for (int n = 2; n <= 8 && !preview; ++n) {
    last = nextPicture(program, last);
    auto picture = program.picture(last);
    ASSERT_TRUE(picture);
    if (n == 2) {
      EXPECT_EQ(picture->width, 720);  // the menu after the hand-over: the text screen
      EXPECT_EQ(picture->height, 400);
    }
    if (picture->width == 640 && last > 2) preview = picture;
  }
  ASSERT_TRUE(preview) << "no preview among " << last << " pictures";
  EXPECT_EQ(program.waitForPicture(*preview, 3, 4), "");

  program.keys("Return 6 Return");
  const auto status = program.waitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << program.errors();
  EXPECT_EQ(program.output(), "");
}

// Tests that compare a screen with a blinking cursor run on the real clock: the cursor then
// shows for 133 ms at a time, longer than a capture takes (on the fast clock, 13 ms). So do
// the tests of a run's exit status: under the sanitizers the fake clock's library now and then
// breaks a timed wait at the end of SDL's shutdown ("The futex facility returned an
// unexpected error code"), which a real run never meets.
WindowOptions realClock() {
  WindowOptions options;
  options.fastClock = false;
  return options;
}

// The menu, once the title has handed over, in a window that shows it pixel for pixel.
Picture menu(WindowProgram& program) {
  EXPECT_FALSE(program.window().empty()) << program.errors();
  program.resize(kTextWidth, kTextHeight);
  const auto picture = program.picture(2);
  EXPECT_TRUE(picture && picture->width == 720 && picture->height == 400);
  return picture ? *picture : Picture{};
}

// Where the pixel (x, y) of a picture starts among its bytes.
std::size_t byteOf(const Picture& picture, int x, int y) {
  return (static_cast<std::size_t>(y) * picture.width + x) * 3;
}

// The picture of the cell (row, column) of the text screen: 9x16 pixels.
Picture cellOf(const Picture& picture, int row, int column) {
  Picture cell{9, 16, {}};
  for (int y = 0; y < 16; ++y) {
    const std::uint8_t* line = &picture.rgb[byteOf(picture, (column - 1) * 9, (row - 1) * 16 + y)];
    cell.rgb.insert(cell.rgb.end(), line, line + 9 * 3);
  }
  return cell;
}

// The menu pixel for pixel, and its cursor blinking: the window shows the picture (cursor
// on) and, at other moments, the same picture with the cursor's cell blank.
TEST(WindowE2E, MenuShowsPixelForPixelWithItsCursorBlinking) {
  WindowProgram program(realClock());
  const Picture picture = menu(program);
  ASSERT_EQ(program.waitForPicture(picture, 3, 4), "");

  // The cursor's two pixel rows as the row above them.
  Picture cursorOff = picture;
  const int left = 39 * 9, top = 21 * 16;  // row 22, column 40
  for (int y = 14; y < 16; ++y) {
    std::copy_n(&picture.rgb[byteOf(picture, left, top + 13)], 9 * 3,
                &cursorOff.rgb[byteOf(picture, left, top + y)]);
  }
  ASSERT_NE(cursorOff.rgb, picture.rgb);
  bool sawOn = false, sawOff = false;
  waitUntil(
      [&] {
        const Picture window = program.capture();
        sawOn = sawOn || WindowProgram::differences(window, picture, 3, 4).empty();
        sawOff = sawOff || WindowProgram::differences(window, cursorOff, 3, 4).empty();
        return sawOn && sawOff;
      },
      std::chrono::seconds(60));  // a loaded machine may take a second per capture
  EXPECT_TRUE(sawOn);
  EXPECT_TRUE(sawOff);
}

// Ins in an entry: the cursor becomes the lower half of the cell, pixel for pixel.
TEST(WindowE2E, InsertModeShowsTheBlockCursor) {
  WindowProgram program(realClock());
  (void)menu(program);
  program.keys("1 2 Left Insert");
  std::optional<Picture> picture;
  // The picture of the last key: insert mode at column 41, over the 2: the lower half of
  // the cell light grey.
  ASSERT_TRUE(waitUntil(
      [&] {
        picture = program.picture(program.pictureCount());
        if (!picture || picture->width != 720) return false;
        const Picture cell = cellOf(*picture, 22, 41);
        for (int y = 8; y < 16; ++y) {
          for (int x = 0; x < 9; ++x) {
            if (cell.at(x, y) != 0xAAAAAA) return false;
          }
        }
        return true;
      },
      std::chrono::seconds(10)));
  EXPECT_EQ(program.waitForPicture(*picture, 3, 4), "");
}

// What a Ctrl-Break in the entry writes on standard output, before the key that ends the run.
constexpr const char* kBreakReport = "*Break*\r\nHit any key to return to system";

bool waitForBreakReport(const WindowProgram& program) {
  return waitUntil([&] { return program.output() == kBreakReport; }, std::chrono::seconds(10));
}

// Ctrl with Pause is Ctrl-Break: "*Break*" after the typed text and "Hit any key to return
// to system" on the window's screen, pixel for pixel, and on standard output (a file here);
// one key ends the run with status 0.
TEST(WindowE2E, CtrlBreakEndsTheEntryWithTheBreakReport) {
  WindowProgram program(realClock());
  (void)menu(program);
  program.keys("1 2 ctrl+Pause");
  ASSERT_TRUE(waitForBreakReport(program)) << program.output();
  const auto picture = settledPicture(program);
  ASSERT_TRUE(picture);
  EXPECT_EQ(program.waitForPicture(*picture, 3, 4), "");
  // "*Break*" right after "12" on row 22.
  EXPECT_NE(cellOf(*picture, 22, 42).rgb, cellOf(*picture, 22, 50).rgb);

  program.keys("space");
  const auto status = program.waitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << program.errors();
  EXPECT_EQ(program.output(), std::string(kBreakReport) + "\r\n");
}

// An interrupt from outside (SIGINT, a Ctrl-C in the terminal the program was started from)
// is Ctrl-Break in the window too.
TEST(WindowE2E, AnInterruptFromOutsideActsAsCtrlBreak) {
  WindowProgram program;
  (void)menu(program);
  program.keys("3");
  ASSERT_TRUE(waitUntil([&] { return program.pictureCount() >= 3; }, std::chrono::seconds(10)));
  ASSERT_EQ(kill(program.pid(), SIGINT), 0);
  EXPECT_TRUE(waitForBreakReport(program)) << program.output();
}

// Off X11 (here SDL's own offscreen driver, as on a display server that SDL waits on by
// itself) an interrupt from outside still reaches the waiting entry.
TEST(WindowE2E, AnInterruptFromOutsideActsAsCtrlBreakOnAnotherVideoDriver) {
  WindowOptions options;
  options.environment = {"SDL_VIDEODRIVER=offscreen"};
  WindowProgram program(options);
  // The title, then the menu: the second picture is the menu waiting for its entry.
  ASSERT_TRUE(waitUntil([&] { return program.pictureCount() >= 2; }, std::chrono::seconds(20)))
      << program.errors();
  ASSERT_EQ(kill(program.pid(), SIGINT), 0);
  EXPECT_TRUE(waitForBreakReport(program)) << program.output();
}

// Keys no terminal reports: Ctrl-Backspace types byte 127 (its glyph, a house), Ctrl-Enter
// and Ctrl-2 type nothing; Enter then ends the entry, which is no number.
TEST(WindowE2E, CtrlBackspaceTypesItsGlyphAndCtrlEnterNothing) {
  WindowProgram program(realClock());
  const Picture before = menu(program);
  program.keys("7 ctrl+BackSpace ctrl+Return ctrl+2");
  std::optional<Picture> picture;
  ASSERT_TRUE(waitUntil(
      [&] {
        picture = program.picture(program.pictureCount());
        // The cursor has moved on to column 42: two characters typed.
        return picture && picture->width == 720 && cellOf(*picture, 22, 42).at(4, 15) == 0xAAAAAA;
      },
      std::chrono::seconds(10)));
  EXPECT_EQ(program.waitForPicture(*picture, 3, 4), "");
  // Column 41 holds something that is not a blank, and no digit that the menu shows.
  const Picture typed = cellOf(*picture, 22, 41);
  EXPECT_NE(typed.rgb, cellOf(before, 22, 41).rgb);
  EXPECT_NE(typed.rgb, cellOf(*picture, 22, 40).rgb);

  const int known = program.pictureCount();
  program.keys("Return");
  const int last = nextPicture(program, known);
  const auto redo = program.picture(last);
  ASSERT_TRUE(redo);
  // "Redo from start" two rows below: the entry was not a number.
  EXPECT_NE(cellOf(*redo, 24, 1).rgb, cellOf(before, 24, 1).rgb);
}

// A missing return book: the fatal report on row 2 and "Hit any key" on row 4 of the
// window's screen, the report on standard output too; a key ends the run with status 0.
TEST(WindowE2E, MissingBookShowsTheReportInTheWindow) {
  WindowProgram program(realClock());
  (void)menu(program);
  program.keys("1 Return");
  ASSERT_TRUE(waitUntil(
      [&] { return program.output().find("Hit any key to return to system") != std::string::npos; },
      std::chrono::seconds(10)))
      << program.output();
  const std::string output = program.output();
  EXPECT_EQ(output.rfind("\r\nFile not found in module KESTRUN1 at address ", 0), 0u) << output;
  const auto picture = settledPicture(program);
  ASSERT_TRUE(picture);
  EXPECT_EQ(program.waitForPicture(*picture, 3, 4), "");
  program.keys("Return");
  const auto status = program.waitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << program.errors();
}

// Closing the window in the middle of the add form ends the run as a hang-up does: by the
// signal, with no report and nothing added to the book.
TEST(WindowE2E, ClosingTheWindowEndsTheRunAsAHangUp) {
  WindowProgram program(withBooks());
  (void)menu(program);
  program.keys("2 Return");
  program.type("Half a name");
  ASSERT_TRUE(waitUntil([&] { return program.pictureCount() >= 5; }, std::chrono::seconds(10)));
  program.closeWindow();
  const auto status = program.waitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << *status;
  EXPECT_EQ(program.output(), "");
  EXPECT_EQ(readFile(program.folder() / "RETADD.DAT"), kReturnBook);
}

// The display server's connection lost (the client killed at the server) ends it the
// same way.
TEST(WindowE2E, LosingTheDisplayServerEndsTheRunAsAHangUp) {
  WindowProgram program;
  (void)menu(program);
  program.x("xdotool windowkill " + program.window());
  const auto status = program.waitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << *status;
  EXPECT_EQ(program.output(), "");
}

// The beep, on an audio device that writes what it plays into a file (SDL's disk driver):
// about a quarter of a second of a tone of about 800 Hz, for each beep. Up beeps.
TEST(WindowE2E, TheBeepIsAQuarterSecondAt800Hertz) {
  WindowOptions options;
  TempDirectory sound;
  const std::string file = sound / "beep.raw";
  options.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file,
                         "SDL_AUDIO_FREQUENCY=44100"};
  WindowProgram program(options);
  (void)menu(program);
  program.keys("Up");
  // Written once the device is closed after the tone: the file stops growing.
  std::uintmax_t size = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        if (!std::filesystem::exists(file)) return false;
        const std::uintmax_t before = size;
        size = std::filesystem::file_size(file);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return size >= 22050 && size == before && size == std::filesystem::file_size(file);
      },
      std::chrono::seconds(20)))
      << program.errors();
  // 16-bit samples at 44100 Hz: the tone is where they are not silent.
  const std::string bytes = readFile(file);
  std::vector<int> samples;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  int sounding = 0, changes = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i] != 0) ++sounding;
    if ((samples[i] > 0) != (samples[i - 1] > 0) && samples[i] != 0) ++changes;
  }
  const double seconds = sounding / 44100.0;
  EXPECT_NEAR(seconds, 0.25, 0.01);
  EXPECT_NEAR(changes / 2.0 / seconds, 800, 20);
}

// Alt+Enter asks the window manager for full screen, and a second time for the window
// again. The test stands in for the window manager: it takes the requests sent to the root.
TEST(WindowE2E, AltEnterAsksTheWindowManagerForFullScreen) {
  WindowProgram program;
  (void)menu(program);
  Display* display = XOpenDisplay(program.server().display().c_str());
  ASSERT_NE(display, nullptr);
  XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
  XSync(display, False);
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  // The next full-screen request: 1 to add it, 0 to remove it, -1 when none comes.
  const auto request = [&] {
    long action = -1;
    waitUntil(
        [&] {
          while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == state &&
                static_cast<Atom>(event.xclient.data.l[1]) == fullScreen) {
              action = event.xclient.data.l[0];
            }
          }
          return action >= 0;
        },
        std::chrono::seconds(10));
    return action;
  };
  const int pictures = program.pictureCount();
  program.keys("alt+Return");
  EXPECT_EQ(request(), 1);
  program.keys("alt+Return");
  EXPECT_EQ(request(), 0);
  XCloseDisplay(display);
  // Nothing was typed into the entry: the screen is as it was, with no new picture of it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(program.pictureCount(), pictures);
}

// The window manager is asked for a window no smaller than the text screen's 720 pixels
// across one for one, at 4:3.
TEST(WindowE2E, TheWindowIsNeverSmallerThanTheTextScreenPixelForPixel) {
  WindowProgram program;
  (void)menu(program);
  Display* display = XOpenDisplay(program.server().display().c_str());
  ASSERT_NE(display, nullptr);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, std::stoul(program.window()), &hints, &supplied));
  XCloseDisplay(display);
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 720);
  EXPECT_EQ(hints.min_height, 540);
}

// In a window of no whole-number fit the picture is scaled smoothly to 4:3, centred on
// black: bars left and right, the menu's blue inside.
TEST(WindowE2E, OtherWindowSizesShowThePictureAtFourToThreeOnBlack) {
  WindowProgram program;
  (void)menu(program);
  program.resize(1100, 700);
  ASSERT_TRUE(waitUntil(
      [&] {
        const Picture window = program.capture();
        if (window.width != 1100 || window.height != 700) return false;
        // 4:3 in 1100x700: 933x700 at x 83.
        const std::uint32_t black = 0x000000, blue = 0x0000AA;
        return window.at(82, 350) == black && window.at(83 + 932 + 1, 350) == black &&
               window.at(84, 1) == blue && window.at(83 + 931, 698) == blue;
      },
      std::chrono::seconds(10)));
}

}  // namespace
}  // namespace kestrun::testing
