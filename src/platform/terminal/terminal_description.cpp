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

TerminalDescription describeTerminal(int fd, const char* term, const char* colorTerm,
                                     std::string_view codeset) {
  TerminalDescription d;
  const bool named = term != nullptr && *term != '\0';
  // A terminal that cannot move its cursor (dumb, a printing terminal) cannot show the
  // screens: the start fails, and the note says why.
  const auto cannotAddress = [&d, term] {
    d.unusable = std::string("TERM=") + term +
                 ": this terminal cannot move its cursor, which the program's screens need; run "
                 "it in a terminal that can, such as xterm, or in a window of its own: kestrun "
                 "--window";
    return d;
  };
  if (named && std::strcmp(term, "dumb") == 0) return cannotAddress();

  // No TERM, or one that terminfo does not know: a plain ANSI terminal.
  int error = 0;
  const bool known = named && setupterm(term, fd, &error) == 0;
  // setupterm refuses a hard-copy entry outright.
  if (named && !known && error == 1) return cannotAddress();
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

  LineDrawingSet lineSet;
  std::string colorSet, colorReset;
  if (known) {
    if (capability("cup").empty()) {
      del_curterm(cur_term);
      return cannotAddress();
    }
    lineSet = LineDrawingSet{capability("acsc"), capability("smacs"), capability("rmacs"),
                             capability("enacs")};
    // The cursor colour where the entry says how (tmux's and xterm's Cs, Cr).
    colorSet = capability("Cs");
    colorReset = capability("Cr");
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

  // Else OSC 12 and 112, which the terminals of xterm's kind take (not screen, not the
  // console).
  const std::size_t parameter = colorSet.find("%p1%s");
  if (parameter != std::string::npos && colorSet.find('%', parameter + 5) == std::string::npos &&
      colorSet.find('%') == parameter) {
    d.capabilities.cursorColorStart = colorSet.substr(0, parameter);
    d.capabilities.cursorColorEnd = colorSet.substr(parameter + 5);
  } else if (xtermLike && !startsWith(term, "screen")) {
    d.capabilities.cursorColorStart = "\x1b]12;";
    d.capabilities.cursorColorEnd = "\a";
    colorReset = "\x1b]112\a";
  }
  if (colorReset.empty()) d.capabilities.cursorColorStart.clear();

  d.charset = CharacterSet::forCodeset(codeset, lineSet);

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
  // The line-drawing set made ready, and the ordinary one on.
  if (d.charset.usesLineDrawing()) {
    d.setup += d.charset.enableLineDrawing() + d.charset.leaveLineDrawing();
  }
  d.alternateScreenClears = enterAlternate.find("\x1b[?1049h") != std::string::npos;
  if (distinctKeys) d.setup += "\x1b[>4;1m";

  RestoreParts& r = d.restoreParts;
  r.attributes = "\x1b[0m";
  r.cursorShape = shapeReset;
  r.cursorColor = colorReset;
  r.lineDrawing = d.charset.leaveLineDrawing();
  r.showCursor = d.capabilities.showCursor;
  r.keys = keypadOff;
  if (distinctKeys) r.keys += "\x1b[>4m";
  // Without an alternate screen the program's screen is cleared away.
  r.screen = leaveAlternate.empty() ? d.capabilities.clear : leaveAlternate;
  // Leaving xterm's mode 1049 restores the cursor as saved on entering, colours included.
  r.screenRestoresAttributes = leaveAlternate.find("\x1b[?1049l") != std::string::npos;
  d.restore = d.restoreFor(false, true, true);
  d.usable = true;
  return d;
}

std::string TerminalDescription::restoreFor(bool cursorShown, bool shapeSet, bool colorSet) const {
  const RestoreParts& r = restoreParts;
  std::string restore;
  if (!r.screenRestoresAttributes) restore += r.attributes;
  restore += r.lineDrawing;
  if (shapeSet) restore += r.cursorShape;
  if (colorSet) restore += r.cursorColor;
  // Showing the cursor also puts back its shape where no shape reset of its own exists.
  if (!cursorShown || (shapeSet && r.cursorShape.empty())) restore += r.showCursor;
  restore += r.keys;
  restore += r.screen;
  return restore;
}

}  // namespace kestrun::platform
