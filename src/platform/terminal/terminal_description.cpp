#include "platform/terminal/terminal_description.h"

#include <term.h>

#include <cstring>
#include <string_view>

namespace kestrun::platform {

namespace {

// A string capability, or "" when the terminal has none.
std::string capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

bool startsWith(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).starts_with(prefix);
}

bool flag(const char* name) { return tigetflag(name) > 0; }

// The capability instantiated with its parameters is the given ANSI form: the encoder then
// writes it with its own counts.
bool hasForm(const char* name, std::string_view expected, long p1 = 0, long p2 = 0) {
  const std::string value = capability(name);
  if (value.empty()) return false;
  const char* s = tparm(value.c_str(), p1, p2, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
  return s != nullptr && expected == s;
}

// What the entry declares that the encoder can use.
void readCapabilities(TerminalCapabilities& c) {
  c.autoWrap = flag("am");
  c.wrapDeferred = flag("xenl");
  c.wrapKnown = true;
  c.backgroundErase = flag("bce");
  c.eraseCharacters = hasForm("ech", "\x1b[5X", 5);
  c.repeatCharacter = hasForm("rep", "a\x1b[2b", 'a', 3);
  c.eraseLine = hasForm("el", "\x1b[K");
  c.columnAddress = hasForm("hpa", "\x1b[5G", 4);
  c.rowAddress = hasForm("vpa", "\x1b[5d", 4);
  c.relativeMoves = hasForm("cuf", "\x1b[3C", 3) && hasForm("cub", "\x1b[3D", 3) &&
                    hasForm("cuu", "\x1b[3A", 3) && hasForm("cud", "\x1b[3B", 3);
  c.backspace = hasForm("cub1", "\b");
  c.lineFeed = hasForm("cud1", "\n");
  c.carriageReturn = hasForm("cr", "\r");
  c.autoWrapOff = capability("rmam");
  c.autoWrapOn = capability("smam");
  if (c.autoWrapOff.empty() || c.autoWrapOn.empty()) c.autoWrapOff.clear(), c.autoWrapOn.clear();
}

}  // namespace

TerminalDescription describeTerminal(int fd, const char* term, const char* colorTerm) {
  TerminalDescription d;
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return d;

  int error = 0;
  const bool known = setupterm(term, fd, &error) == 0;
  const bool linuxConsole = startsWith(term, "linux");
  // Terminals that speak xterm's extensions: cursor shapes, modifier key reports.
  const bool xtermLike = startsWith(term, "xterm") || startsWith(term, "tmux") ||
                         startsWith(term, "screen") || startsWith(term, "rxvt") ||
                         startsWith(term, "alacritty") || startsWith(term, "foot") ||
                         startsWith(term, "kitty") || startsWith(term, "wezterm");

  std::string enterAlternate = "\x1b[?1049h", leaveAlternate = "\x1b[?1049l";
  std::string keypadOn = "\x1b[?1h\x1b=", keypadOff = "\x1b[?1l\x1b>";
  std::string shapeSet, shapeReset;
  int colours = 8;

  if (known) {
    if (capability("cup").empty()) {
      del_curterm(cur_term);
      return d;
    }
    enterAlternate = capability("smcup");
    leaveAlternate = capability("rmcup");
    keypadOn = capability("smkx");
    keypadOff = capability("rmkx");
    readCapabilities(d.capabilities);
    if (auto s = capability("clear"); !s.empty()) d.capabilities.clear = s;
    if (auto s = capability("civis"); !s.empty()) d.capabilities.hideCursor = s;
    if (auto s = capability("cnorm"); !s.empty()) d.capabilities.showCursor = s;
    if (auto s = capability("bel"); !s.empty()) d.capabilities.bellSequence = s;
    // The cursor shape by its DECSCUSR number, where the terminal describes it.
    if (auto ss = capability("Ss"); !ss.empty()) {
      auto shape = [&ss](long n) {
        const char* s = tparm(ss.c_str(), n, 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
        return s != nullptr ? std::string(s) : std::string();
      };
      d.capabilities.underlineCursor = shape(3);
      d.capabilities.blockCursor = shape(1);
      shapeSet = ss;
      shapeReset = capability("Se");
      if (shapeReset.empty()) shapeReset = shape(0);
    }
    colours = tigetnum("colors");

    static constexpr std::pair<const char*, KeyName> kNamed[] = {
        {"kcuu1", KeyName::Up},     {"kcud1", KeyName::Down},        {"kcub1", KeyName::Left},
        {"kcuf1", KeyName::Right},  {"khome", KeyName::Home},        {"kend", KeyName::End},
        {"kich1", KeyName::Insert}, {"kdch1", KeyName::Delete},      {"kpp", KeyName::PageUp},
        {"knp", KeyName::PageDown}, {"kcbt", KeyName::OtherExtended}};
    for (auto [name, key] : kNamed) {
      if (auto s = capability(name); !s.empty()) d.keys.push_back({s, Key::named(key)});
    }
    for (int n = 1; n <= 12; ++n) {
      const std::string name = "kf" + std::to_string(n);
      if (auto s = capability(name.c_str()); !s.empty()) {
        d.keys.push_back({s, Key::named(KeyName::Function, static_cast<std::uint8_t>(n))});
      }
    }
    if (auto s = capability("kent"); !s.empty()) d.keys.push_back({s, Key::character(13)});
    // A second call would leak the first description.
    del_curterm(cur_term);
  }

  if (shapeSet.empty() && xtermLike) {
    d.capabilities.underlineCursor = "\x1b[3 q";
    d.capabilities.blockCursor = "\x1b[1 q";
    shapeReset = "\x1b[0 q";
  } else if (linuxConsole) {
    // The Linux console's own cursor sizes: an underline, and the lower half in insert mode.
    d.capabilities.underlineCursor = "\x1b[?2c";
    d.capabilities.blockCursor = "\x1b[?4c";
  }

  if (startsWith(colorTerm, "truecolor") || startsWith(colorTerm, "24bit")) {
    d.capabilities.depth = ColorDepth::TrueColor;
  } else if (colours >= 256) {
    d.capabilities.depth = ColorDepth::Palette256;
  } else {
    d.capabilities.depth = ColorDepth::Sixteen;
  }

  // Keys that legacy terminals cannot tell apart (Ctrl-Enter, Ctrl-Backspace, Ctrl-2) are
  // reported distinctly under xterm's modifyOtherKeys.
  const bool distinctKeys = startsWith(term, "xterm") || startsWith(term, "tmux");

  d.setup = enterAlternate + keypadOn + d.capabilities.hideCursor;
  d.alternateScreenClears = enterAlternate.find("\x1b[?1049h") != std::string::npos;
  if (distinctKeys) d.setup += "\x1b[>4;1m";

  RestoreParts& r = d.restoreParts;
  r.attributes = "\x1b[0m";
  r.cursorShape = shapeReset;
  r.showCursor = d.capabilities.showCursor;
  r.keys = keypadOff;
  if (distinctKeys) r.keys += "\x1b[>4m";
  // Without an alternate screen the program's screen is cleared away.
  r.screen = leaveAlternate.empty() ? d.capabilities.clear : leaveAlternate;
  // Leaving xterm's mode 1049 restores the cursor as saved on entering, colours included.
  r.screenRestoresAttributes = leaveAlternate.find("\x1b[?1049l") != std::string::npos;
  d.restore = d.restoreFor(false, true);
  d.usable = true;
  return d;
}

std::string TerminalDescription::restoreFor(bool cursorShown, bool shapeSet) const {
  const RestoreParts& r = restoreParts;
  std::string restore;
  if (!r.screenRestoresAttributes) restore += r.attributes;
  if (shapeSet) restore += r.cursorShape;
  // Showing the cursor also puts back its shape where no shape reset of its own exists.
  if (!cursorShown || (shapeSet && r.cursorShape.empty())) restore += r.showCursor;
  restore += r.keys;
  restore += r.screen;
  return restore;
}

}  // namespace kestrun::platform
