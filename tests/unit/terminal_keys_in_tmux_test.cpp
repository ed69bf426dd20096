// The bytes a real terminal (tmux) sends for each key, in the modes the program sets up,
// decoded into the program's keys.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_description.h"
#include "support/tmux_session.h"

namespace kestrun::platform {
namespace {

Key ch(int c) { return Key::character(static_cast<std::uint8_t>(c)); }
Key name(KeyName n, int number = 0) { return Key::named(n, static_cast<std::uint8_t>(number)); }

TEST(TerminalKeysInTmux, EveryKeyOfTheTableDecodes) {
  // The pane records what it receives, in keypad mode with distinct key reports switched on,
  // as the program does; tmux reports Ctrl-Enter and the like when extended keys are on.
  kestrun::testing::TmuxSession tmux(
      "tmux set -s extended-keys on; printf '\\033[?1h\\033=\\033[>4;1m'; stty raw -echo; "
      "cat > keys.bin");
  const auto file = tmux.directory() / "keys.bin";
  ASSERT_TRUE(kestrun::testing::waitUntil([&] { return std::filesystem::exists(file); }));

  const int devNull = ::open("/dev/null", O_RDWR);
  TerminalDescription description = describeTerminal(devNull, "tmux-256color", nullptr);
  ::close(devNull);
  ASSERT_TRUE(description.usable);

  const std::pair<const char*, Key> cases[] = {
      {"Up", name(KeyName::Up)},
      {"Down", name(KeyName::Down)},
      {"Left", name(KeyName::Left)},
      {"Right", name(KeyName::Right)},
      {"Home", name(KeyName::Home)},
      {"End", name(KeyName::End)},
      {"IC", name(KeyName::Insert)},
      {"DC", name(KeyName::Delete)},
      {"PPage", name(KeyName::PageUp)},
      {"NPage", name(KeyName::PageDown)},
      {"C-Left", name(KeyName::CtrlLeft)},
      {"C-Right", name(KeyName::CtrlRight)},
      {"C-Home", name(KeyName::CtrlHome)},
      {"C-End", name(KeyName::CtrlEnd)},
      {"C-NPage", name(KeyName::CtrlPageDown)},
      {"F1", name(KeyName::Function, 1)},
      {"F5", name(KeyName::Function, 5)},
      {"F12", name(KeyName::Function, 12)},
      {"S-F1", name(KeyName::ShiftFunction, 1)},
      {"S-F11", name(KeyName::ShiftFunction, 11)},
      {"C-F2", name(KeyName::CtrlFunction, 2)},
      {"M-F3", name(KeyName::AltFunction, 3)},
      {"M-F12", name(KeyName::AltFunction, 12)},
      {"M-a", name(KeyName::AltLetter, 'A')},
      {"C-a", ch(1)},
      {"C-c", ch(3)},
      {"C-s", ch(19)},
      {"C-q", ch(17)},
      {"C-z", ch(26)},
      {"C-\\", ch(28)},
      {"BSpace", ch(8)},
      {"C-BSpace", ch(127)},
      {"Enter", ch(13)},
      {"C-Enter", ch(10)},
      {"C-2", name(KeyName::CtrlTwo)},
      {"Tab", ch(9)},
      {"x", ch('x')},
      {"Escape", ch(27)},
  };
  KeyDecoder decoder(description.keys);
  std::size_t seen = 0;
  for (const auto& [keyName, expected] : cases) {
    tmux.sendKeys({keyName});
    std::string bytes;
    ASSERT_TRUE(kestrun::testing::waitUntil([&] {
      std::ifstream in(file, std::ios::binary);
      std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (all.size() <= seen) return false;
      bytes = all.substr(seen);
      return true;
    })) << keyName;
    seen += bytes.size();
    decoder.feed(bytes);
    std::optional<Key> key = decoder.next();
    if (!key && decoder.pending()) {
      decoder.expire();  // a lone Esc: nothing more comes
      key = decoder.next();
    }
    EXPECT_EQ(key, expected) << keyName;
    EXPECT_EQ(decoder.next(), std::nullopt) << keyName;
  }
}

}  // namespace
}  // namespace kestrun::platform
