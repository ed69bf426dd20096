#pragma once

// The signals that concern the terminal, for the whole process: a window size change, an
// interrupt from outside (Ctrl-Break), suspend and resume, and every signal that ends the
// process. Handlers only set flags and wake the waiting loop through a self-pipe, except the
// ends and the suspend, which give the terminal back at once with async-signal-safe writes of
// sequences prepared in advance.

#include <termios.h>

#include <string_view>

namespace kestrun::platform::terminal_signals {

// Installs the handlers (signals that are ignored stay ignored) and the self-pipe.
void install();
// Puts every handler back as it was found.
void uninstall();

// The read end of the self-pipe: readable when a signal has arrived. drainWake() empties it.
int wakeFd();
void drainWake();

// Takes over the terminal: from now on a suspend or an end gives it back with `restore` and
// the saved modes, and a resume sets it up again with `setup` and the raw modes.
void takeTerminal(int fd, const termios& saved, const termios& raw, std::string_view setup,
                  std::string_view restore);
// Gives the terminal back (the normal end); then writes the kept text to standard output.
// Idempotent.
void giveBackTerminal();
// The normal end's own restore sequence, where it can leave out what the program knows it
// never changed; the one of takeTerminal() stays for every other end.
void giveBackTerminal(std::string_view restore);
// True while the terminal is set up for the program (not given back, not suspended).
bool terminalActive();

// Text written to standard output while it was the terminal, to be written once more on the
// normal screen once the terminal is given back.
void keepText(std::string_view text);

// Flags set by handlers; each take clears it.
bool takeResized();
bool takeResumed();
bool takeInterrupt();
void clearInterrupt();

}  // namespace kestrun::platform::terminal_signals
