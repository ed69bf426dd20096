#pragma once

// The screens the display benchmark hands to the ncurses peer: the final screens of a run of
// the program, as the terminal showed them, with the colours as terminal colour numbers.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrun::bench {

struct PeerCell {
  std::uint32_t ch = ' ';  // Unicode
  std::int16_t fg = 7;     // terminal colour number
  std::int16_t bg = 0;
  std::uint8_t blink = 0;
};

struct PeerScreen {
  std::array<PeerCell, 80 * 25> cells{};
  std::int32_t cursorRow = 1;
  std::int32_t cursorColumn = 1;
  std::int32_t cursorVisible = 0;
};

struct PeerScript {
  std::vector<PeerScreen> screens;  // the title, then one after each Enter
  PeerCell echo;                    // the colours an entry echoes in
};

inline bool writeScript(const std::string& path, const PeerScript& script) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const std::uint32_t count = static_cast<std::uint32_t>(script.screens.size());
  bool ok = std::fwrite(&count, sizeof count, 1, f) == 1 &&
            std::fwrite(&script.echo, sizeof script.echo, 1, f) == 1;
  for (const PeerScreen& s : script.screens) ok = ok && std::fwrite(&s, sizeof s, 1, f) == 1;
  return std::fclose(f) == 0 && ok;
}

inline bool readScript(const std::string& path, PeerScript& script) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::uint32_t count = 0;
  bool ok = std::fread(&count, sizeof count, 1, f) == 1 &&
            std::fread(&script.echo, sizeof script.echo, 1, f) == 1 && count < 64;
  script.screens.resize(ok ? count : 0);
  for (PeerScreen& s : script.screens) ok = ok && std::fread(&s, sizeof s, 1, f) == 1;
  std::fclose(f);
  return ok;
}

}  // namespace kestrun::bench
