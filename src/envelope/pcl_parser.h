#pragma once

// The grammar of a PCL 5 stream, byte by byte, as a printer reads it: printable bytes,
// control codes, two-character escapes and parameterized commands with their values and
// data, transparent print data and display functions. What each means is the renderer's.
//
// A parameterized command is ESC, a parameterized character (33 to 47), an optional group
// character (96 to 126), then values each ended by a parameter character: lower case when
// another value of the same group follows ("combined"), upper case for the last. A value is
// digits with an optional sign and fraction; blanks inside it are ignored, and so are other
// bytes from 32 to 63 (once a value has begun, up to the next byte outside that range). A byte
// that fits nowhere in the grammar ends the command unobeyed and is then read as itself.
// Commands that end in W (downloads, raster rows, ...), ESC * b # V and ESC & p # X carry as
// many bytes of data as their value says (its sign dropped); transparent print data prints
// when the last of its bytes has come (or 32767 of them, for more).

#include <cstdint>
#include <span>
#include <vector>

namespace kestrun {

struct PclValue {
  std::uint32_t integer = 0;  // the digits before the point, held to 99999999
  double fraction = 0;
  bool negative = false;
  bool sign = false;     // a + or - was given: a relative move
  bool present = false;  // any digit, sign or point was given

  // The value as PCL's commands take it: unsigned (the sign dropped), signed, or with its
  // fraction.
  std::uint32_t magnitude() const { return integer; }
  long long whole() const { return negative ? -static_cast<long long>(integer) : integer; }
  double number() const { return (negative ? -1.0 : 1.0) * (integer + fraction); }
};

class PclParser {
 public:
  class Handler {
   public:
    virtual ~Handler() = default;
    // A byte to print; `literal` with display functions on, where every byte prints its glyph
    // and none is a control.
    virtual void character(std::uint8_t byte, bool literal) = 0;
    // Transparent print data: bytes that all print their glyphs.
    virtual void transparent(std::span<const std::uint8_t> bytes) = 0;
    // BS, HT, LF, FF, CR, SO or SI.
    virtual void control(std::uint8_t byte) = 0;
    // The CR of display functions, which prints nothing and ends the line (CR and LF).
    virtual void displayLineEnd() = 0;
    // ESC E, ESC 9 or ESC =.
    virtual void escape(char letter) = 0;
    // A parameterized command: ESC `kind` `group` value `letter` (letter in upper case,
    // group 0 when there is none).
    virtual void command(char kind, char group, char letter, const PclValue& value) = 0;
  };

  explicit PclParser(Handler& handler) : handler_(handler) {}

  void parse(std::uint8_t byte);

 private:
  enum class State : std::uint8_t {
    Text,
    Escape,
    Group,
    Value,
    Garbage,
    Data,
    Display,
    DisplayEscape
  };

  void text(std::uint8_t byte);
  void value(std::uint8_t byte);
  void end(std::uint8_t letter, bool combined);
  void display(std::uint8_t byte);

  Handler& handler_;
  State state_ = State::Text;
  bool display_ = false;
  char kind_ = 0;
  char group_ = 0;
  PclValue value_;
  double scale_ = 1;  // of the next fraction digit
  bool fraction_ = false;
  std::uint32_t dataLeft_ = 0;
  bool transparent_ = false;  // the data prints
  std::vector<std::uint8_t> data_;
  bool combined_ = false;  // more values follow the data
};

}  // namespace kestrun
