#pragma once

// The narrow interface between the program and the machine it runs on. The core reaches the
// outside world only through these classes; src/platform/posix puts Linux behind them and
// src/platform/memory gives tests an in-memory machine with faults on demand.
//
// On Linux the display, the keyboard, the clock and the system console come as one session
// (session.h), chosen at start: the terminal (terminal/terminal_session.h) or a window of its
// own (window/sdl_window.h). A new display is a Session and a row of the table in
// posix/display_choice.cpp.
//
// The display pipeline. The Console owns the Screen (screen.h: the text cells, or the
// graphics pixels with their palette, and the cursor) and records, as it writes, which cells
// of each row it touched (ScreenChanges). At the moments the user can look (an entry waits
// for a key, the title waits, "Hit any key" waits) it calls Display::present with the screen
// and those changes, and starts recording afresh. A display may rely on the changes: every
// cell outside them is as it was at its last presentation, so it never needs to copy or
// compare the whole screen. The screen passed in is the Console's own and lives for the run.
//  - The terminal display (terminal/terminal_display.h) maps the changed cells to what a
//    terminal cell can show (picture/shown_cell.h: a character with two colours; graphics
//    cells become the closest character or block element) and hands the cells that differ
//    from what the terminal shows to its encoder (terminal/terminal_encoder.h), which writes
//    them in the fewest bytes its terminfo entry allows. Its bytes are written when the
//    program next waits (the terminal session's clock and keyboard call flush()), so a
//    screen that the end of the program would discard is never sent.
//  - The window (window/sdl_window.h) draws the changed cells into its picture of the
//    screen (picture/screen_picture.h) and scales them into the window.
//  - The screenshot writer (picture/screenshot_display.h) keeps its own copy up to date with
//    applyChanges() and saves a PNG when something visible changed.
//  - The memory display of the tests keeps its copy the same way, so that every core test
//    also checks that the Console recorded what it wrote.
// A new display implements present() by redrawing the named cells (the text cells, or the
// 8x14 pixel blocks of those cells on the graphics screen; the cursor flag says the cursor
// moved or changed shape), and beep(), and comes with its own Keyboard (readKey waits for the
// next PC key, pollKey never waits, discardTypeAhead drops what is waiting).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/screen.h"

namespace kestrun::platform {

// ---------------------------------------------------------------------------------------------
// Keyboard: PC keys, a character code or a named extended key.

enum class KeyName : std::uint8_t {
  None,  // an ordinary character: Key::code
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  CtrlLeft,
  CtrlRight,
  CtrlHome,
  CtrlEnd,
  CtrlPageUp,
  CtrlPageDown,
  Function,       // F1..F12, Key::number 1..12
  ShiftFunction,  // Shift with F1..F12
  CtrlFunction,   // Ctrl with F1..F12
  AltFunction,    // Alt with F1..F12
  AltLetter,      // Alt with a letter, Key::number the upper-case letter
  CtrlTwo,        // the key that gives character code 0
  CtrlBreak,
  OtherExtended,  // an extended key with no meaning to the program
};

struct Key {
  KeyName name = KeyName::None;
  std::uint8_t code = 0;    // character code, when name is None
  std::uint8_t number = 0;  // F-key number or Alt letter

  static constexpr Key character(std::uint8_t c) { return Key{KeyName::None, c, 0}; }
  static constexpr Key named(KeyName n, std::uint8_t number = 0) { return Key{n, 0, number}; }
  constexpr bool isCharacter() const { return name == KeyName::None; }
  bool operator==(const Key&) const = default;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next key (without using the CPU). nullopt when the input has ended for good:
  // redirected standard input that is exhausted.
  virtual std::optional<Key> readKey() = 0;
  // The next key if one is already waiting; never waits.
  virtual std::optional<Key> pollKey() = 0;
  // Drops every key that is waiting in the type-ahead.
  virtual void discardTypeAhead() = 0;
};

// ---------------------------------------------------------------------------------------------
// Display: shows the screen model.

class Display {
 public:
  virtual ~Display() = default;
  // Shows the screen as it stands now. `changes` names everything that may differ from the
  // screen of the last presentation (all of it at the first one).
  virtual void present(const Screen& screen, const ScreenChanges& changes) = 0;
  virtual void beep() = 0;
};

// ---------------------------------------------------------------------------------------------
// Clock: monotonic time and sleeping.

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t nowNanoseconds() = 0;
  // Sleeps until the monotonic clock reaches the given time; the display keeps serving the
  // terminal (resizes, suspend and resume) meanwhile.
  virtual void sleepUntil(std::uint64_t nanoseconds) = 0;
};

// ---------------------------------------------------------------------------------------------
// Files: the book files, by name in the current directory.

// What a call that gives a value gives: the value, or the error code the program reports
// and, where the platform has more to say than the code (what is not installed, which
// setting it does not know), the reason, for a note or a message.
template <class T>
struct Result {
  ErrorCode error = ErrorCode::None;
  T value{};
  std::string reason{};
  bool ok() const { return error == ErrorCode::None; }
};

enum class OpenMode {
  Read,             // existing file, reading only
  ReadWrite,        // existing file, reading and writing ("File not found" when missing)
  ReadWriteCreate,  // reading and writing, created empty when missing
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to buffer.size() bytes at the current position; 0 bytes at the end of the file.
  virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
  // Writes all bytes at the current position, or fails.
  virtual ErrorCode write(std::span<const std::uint8_t> bytes) = 0;
  virtual ErrorCode seek(std::uint64_t position) = 0;
  virtual Result<std::uint64_t> size() = 0;
  // Cuts the file to a length; used only to take back a failed append.
  virtual ErrorCode truncate(std::uint64_t length) = 0;
  // Makes sure the file's data is on the device.
  virtual ErrorCode sync() = 0;
  // Takes an exclusive advisory lock, waiting a few seconds for another holder; PermissionDenied
  // when it is not given in that time. Released by close().
  virtual ErrorCode lock() = 0;
  // True when the name this file was opened by now names another file, or none: another
  // program has written the file anew and renamed it over this one (or removed it), so what
  // is written here would be lost. Asked after lock(), whose holder may have done that.
  virtual bool replaced() { return false; }
  virtual ErrorCode close() = 0;
};

// A new file made to be renamed over another once it is written whole.
struct TemporaryFile {
  std::unique_ptr<File> file;
  std::string name;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Result<std::unique_ptr<File>> open(std::string_view name, OpenMode mode) = 0;
  // A new, empty file, open for reading and writing, in the folder of `beside` under a name
  // that no other file has; with the permissions of `beside` where that file exists.
  virtual Result<TemporaryFile> createBeside(std::string_view beside) = 0;
  // Gives the file `from` the name `to` in one step, replacing a file of that name: a reader
  // of `to` finds the old file or the new one, never neither.
  virtual ErrorCode rename(std::string_view from, std::string_view to) = 0;
  virtual ErrorCode remove(std::string_view name) = 0;
};

// ---------------------------------------------------------------------------------------------
// Printer: what LPT1 stands for.

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Opens the device; called once, before the first byte ever printed.
  virtual ErrorCode open() = 0;
  // Hands bytes to the device at once. On failure, the bytes before the failing one have been
  // handed over and none after it.
  virtual ErrorCode write(std::span<const std::uint8_t> bytes) = 0;
  // The envelope's stream is complete (a network job or a spooler job ends here).
  virtual ErrorCode endJob() = 0;
  virtual void close() = 0;

  // For the commands that print a list in one run. Both are asked before the first open().
  // What LPT1 stands for in this run, written as a KESTRUN_LPT1 value, in place of the
  // machine's own choice; DeviceUnavailable where the port cannot be chosen.
  virtual ErrorCode setTarget(std::string_view setting) {
    (void)setting;
    return ErrorCode::DeviceUnavailable;
  }
  // The run prints many envelopes: a target that keeps the whole run in one file (a PDF)
  // writes that file once, at endRun(), instead of anew after each envelope.
  virtual void writeRunAtEnd() {}
  // The run's last envelope has been sent: a target that writes at the end writes now.
  virtual ErrorCode endRun() { return ErrorCode::None; }
};

// ---------------------------------------------------------------------------------------------
// System console: plain character output to standard output, and what standard input and
// output are.

class SystemConsole {
 public:
  virtual ~SystemConsole() = default;
  virtual bool stdinIsConsole() = 0;
  virtual bool stdoutIsConsole() = 0;
  // Writes to standard output. When standard output is the terminal, the core also writes the
  // text into the screen model at the cursor; the platform then keeps it to be written once
  // more on the normal screen after the terminal has been given back.
  virtual void write(std::string_view text) = 0;
};

// ---------------------------------------------------------------------------------------------
// The commands beside the program (kestrun import, check, list, remove, merge): they never open
// the screens, and reach the machine through a CommandPlatform of their own: the files and the
// printer as the program has them, and a command console for their standard output and error.

class CommandConsole {
 public:
  virtual ~CommandConsole() = default;
  // Bytes to standard output as they are; false when they could not all be written.
  virtual bool writeOutput(std::string_view bytes) = 0;
  virtual void writeError(std::string_view bytes) = 0;
  // Standard error is a terminal: a long run shows its progress there.
  virtual bool errorIsTerminal() = 0;
  // The monotonic clock, for the progress of a long run (the Platform's Clock belongs to the
  // screens, which the commands never open).
  virtual std::uint64_t nowNanoseconds() = 0;
  // UTF-8 text in the character set of the user's locale: the same bytes where that is UTF-8;
  // a character the set lacks is transliterated, or becomes '?'.
  virtual std::string localeText(std::string_view utf8) = 0;
};

class CommandPlatform {
 public:
  virtual ~CommandPlatform() = default;
  virtual FileSystem& files() = 0;
  virtual PrinterPort& printer() = 0;
  virtual CommandConsole& commandConsole() = 0;
  // The folder of the books that a command names as return or mailing, as the program finds
  // them: `given` (the command's --books) when not empty, else the one the settings file
  // names; empty for the current folder. False, with a one-line reason, when the folder named
  // is not a folder.
  virtual bool booksFolder(std::string_view given, std::string& folder, std::string& problem) = 0;
  // The command is done: what the printer could not say in a message (a part of the program
  // or a font that is not installed) is told now.
  virtual void finish() = 0;
};

// ---------------------------------------------------------------------------------------------
// The whole machine.

class Platform {
 public:
  virtual ~Platform() = default;
  // Valid once startUp() has returned true; each is then the same object until the process
  // ends (the Console keeps references to them).
  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Clock& clock() = 0;
  // Valid at any time.
  virtual FileSystem& files() = 0;
  virtual PrinterPort& printer() = 0;
  // Valid at any time: a failed start-up is reported through it.
  virtual SystemConsole& systemConsole() = 0;
  // Prepares the screen and keyboard; false when they cannot be prepared.
  virtual bool startUp() = 0;
  // Gives the terminal back as it was found (or closes the window); the last thing before
  // the process ends, also after a failed startUp().
  virtual void shutdown() = 0;
};

}  // namespace kestrun::platform
