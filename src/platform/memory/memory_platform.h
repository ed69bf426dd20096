#pragma once

// An in-memory machine for tests: scripted keys, a display that keeps what it was shown, a
// clock moved by hand, standard output kept as a string, and files and a printer that live
// in memory and can fail on demand.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory/memory_files.h"
#include "platform/memory/memory_printer.h"
#include "platform/platform.h"

namespace kestrun::platform {

class MemoryKeyboard : public Keyboard {
 public:
  // Queues keys; bytes of text become character keys.
  void type(std::string_view text);
  void press(Key key);

  std::optional<Key> readKey() override;
  std::optional<Key> pollKey() override;
  void discardTypeAhead() override;

  // Called when an entry waits for a key and none is queued: a test can type more then.
  // Without it, or when it queues nothing, the input has ended (nullopt).
  std::function<void()> onEmpty;
  // Called before every key is handed out, with the number of keys read so far.
  std::function<void(std::size_t)> onRead;

  std::size_t keysRead = 0;
  std::size_t discarded = 0;

 private:
  std::deque<Key> keys_;
};

// Keeps what it was shown as a real display does: only the changes it is handed are copied
// into `last`, so a write the Console did not record shows up as a stale cell there.
class MemoryDisplay : public Display {
 public:
  void present(const Screen& screen, const ScreenChanges& changes) override {
    applyChanges(last, screen, changes);
    lastChanges = changes;
    ++presents;
  }
  void beep() override { ++beeps; }

  Screen last;
  ScreenChanges lastChanges;
  int presents = 0;
  int beeps = 0;
};

class ManualClock : public Clock {
 public:
  std::uint64_t nowNanoseconds() override { return now; }
  // Sleeping moves the clock to the wake-up time at once.
  void sleepUntil(std::uint64_t nanoseconds) override {
    if (onSleep) onSleep(nanoseconds);
    if (nanoseconds > now) now = nanoseconds;
  }

  std::uint64_t now = 0;
  std::function<void(std::uint64_t)> onSleep;
};

class MemorySystemConsole : public SystemConsole {
 public:
  bool stdinIsConsole() override { return stdinConsole; }
  bool stdoutIsConsole() override { return stdoutConsole; }
  void write(std::string_view text) override { output += text; }

  bool stdinConsole = true;
  bool stdoutConsole = true;
  std::string output;
};

// Standard output and error of the commands kept as strings. The locale's character set is
// UTF-8, or with `asciiLocale` plain ASCII: every other character becomes '?'.
class MemoryCommandConsole : public CommandConsole {
 public:
  bool writeOutput(std::string_view bytes) override {
    if (outputFails) return false;
    output += bytes;
    return true;
  }
  void writeError(std::string_view bytes) override { error += bytes; }
  bool errorIsTerminal() override { return errorTerminal; }
  // Each look at the clock moves it on by `tick`.
  std::uint64_t nowNanoseconds() override { return now += tick; }
  std::string localeText(std::string_view utf8) override;

  bool errorTerminal = false;
  std::uint64_t now = 0;
  std::uint64_t tick = 0;
  bool asciiLocale = false;
  bool outputFails = false;
  std::string output;
  std::string error;
};

// The machine of the program and of the commands beside it.
class MemoryPlatform : public Platform, public CommandPlatform {
 public:
  Display& display() override { return displayMemory; }
  Keyboard& keyboard() override { return keys; }
  Clock& clock() override { return clockMemory; }
  FileSystem& files() override { return fileSystem; }
  PrinterPort& printer() override { return printerMemory; }
  SystemConsole& systemConsole() override { return console; }
  CommandConsole& commandConsole() override { return commands; }
  // The settings file's books folder, `booksSetting`, unless the command gives one; every
  // name is a folder but `notAFolder`.
  bool booksFolder(std::string_view given, std::string& folder, std::string& problem) override {
    folder = given.empty() ? booksSetting : std::string(given);
    if (folder.empty() || folder != notAFolder) return true;
    problem = folder + " is not a folder";
    return false;
  }
  void finish() override { ++finishes; }
  bool startUp() override { return startUpWorks; }
  void shutdown() override { ++shutdowns; }

  MemoryDisplay displayMemory;
  MemoryKeyboard keys;
  ManualClock clockMemory;
  MemoryFileSystem fileSystem;
  MemoryPrinter printerMemory;
  MemorySystemConsole console;
  MemoryCommandConsole commands;
  std::string booksSetting;
  std::string notAFolder;
  bool startUpWorks = true;
  int shutdowns = 0;
  int finishes = 0;
};

}  // namespace kestrun::platform
