#include "console/console.h"

#include <algorithm>
#include <array>

#include "common/program_end.h"
#include "platform/colors.h"
#include "platform/font.h"

namespace kestrun {

using platform::Cell;
using platform::Screen;
using platform::ScreenMode;

namespace {

// Every console argument must be a byte before its own range is looked at.
void checkRange(std::optional<int> value, int low, int high) {
  if (!value) return;
  if (*value < 0 || *value > 255) raiseFatal(ErrorCode::IllegalFunctionCall);
  if (*value < low || *value > high) raiseFatal(ErrorCode::IllegalFunctionCall);
}

// The control characters that act when printed; the others print as glyphs.
bool actsWhenPrinted(std::uint8_t byte) {
  switch (byte) {
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 28:
    case 29:
    case 30:
    case 31:
      return true;
    default:
      return false;
  }
}

}  // namespace

Console::Console(platform::Display& display, platform::Keyboard& keyboard)
    : display_(display), keyboard_(keyboard) {
  // Nothing has been shown yet: the first presentation shows everything.
  changes_.touchAll();
  changes_.cursor = true;
}

// ---------------------------------------------------------------------------------------------
// Modes and colours

void Console::setMode(std::optional<int> mode) {
  if (!mode) raiseFatal(ErrorCode::IllegalFunctionCall);
  checkRange(mode, 0, 255);
  const auto wanted = static_cast<ScreenMode>(*mode);
  if (wanted != ScreenMode::Text && wanted != ScreenMode::Graphics) {
    raiseFatal(ErrorCode::IllegalFunctionCall);
  }
  if (wanted == screen_.mode) return;
  enterMode(wanted);
}

void Console::enterMode(ScreenMode mode) {
  screen_.mode = mode;
  const bool text = mode == ScreenMode::Text;
  foreground_ = text ? 7 : 15;
  background_ = 0;
  attribute_ = 7;
  fillAttribute_ = text ? 7 : 0;
  screen_.foreground = 15;
  screen_.palette = platform::kDefaultPalette;
  // The adapter's mode change wipes its memory, graphics included.
  std::fill(screen_.pixels.begin(), screen_.pixels.end(), std::uint8_t{0});
  clearScreen();
  screen_.cursor = platform::CursorState{kWindowTop, 1, false, false};
}

void Console::setColors(std::optional<int> foreground, std::optional<int> background,
                        std::optional<int> border) {
  checkRange(foreground, 0, 255);
  checkRange(background, 0, 255);
  checkRange(border, 0, 255);

  if (screen_.graphics()) {
    if (border) raiseFatal(ErrorCode::IllegalFunctionCall);
    checkRange(foreground, 0, 15);
    checkRange(background, 0, 63);
    if (foreground) {
      foreground_ = *foreground;
      screen_.foreground = static_cast<std::uint8_t>(*foreground);
    }
    if (background) {
      // Attribute 0 is shown in this EGA colour: everything in the background changes at once.
      background_ = *background;
      if (screen_.palette[0] != *background) changes_.touchAll();
      screen_.palette[0] = static_cast<std::uint8_t>(*background);
    }
    return;
  }

  if (!foreground && !background && !border) raiseFatal(ErrorCode::IllegalFunctionCall);
  checkRange(foreground, 0, 31);
  checkRange(background, 0, 15);
  checkRange(border, 0, 15);
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  // The border colour shows only on CGA-class displays: it is checked, and nothing more.
  attribute_ = static_cast<std::uint8_t>((foreground_ >= 16 ? 0x80 : 0) | ((background_ % 8) << 4) |
                                         (foreground_ % 16));
  fillAttribute_ = attribute_;
}

// ---------------------------------------------------------------------------------------------
// The screen memory

void Console::writeCell(int row, int column, std::uint8_t byte) {
  changes_.touch(row, column, column);
  if (screen_.graphics()) {
    // The whole 8x14 cell is painted: glyph pixels in the foreground attribute, the rest in
    // attribute 0, replacing whatever graphics were under it. The cell keeps what was printed
    // in it for displays that show cells.
    const std::uint8_t foreground = screen_.foreground;
    const std::array<std::uint8_t, Screen::kCellHeight>& glyph = platform::glyph8x14(byte);
    auto line = screen_.pixels.begin() + (row - 1) * Screen::kCellHeight * Screen::kWidth +
                (column - 1) * Screen::kCellWidth;
    for (const std::uint8_t bits : glyph) {
      for (int x = 0; x < Screen::kCellWidth; ++x) {
        line[x] = (bits & (0x80 >> x)) != 0 ? foreground : std::uint8_t{0};
      }
      line += Screen::kWidth;
    }
    screen_.cell(row, column) = Cell{byte, foreground};
    return;
  }
  screen_.cell(row, column) = Cell{byte, attribute_};
}

void Console::scrollWindow() {
  // Rows 1 to 24 move up one text row; row 25 stays.
  auto rowStart = [this](int row) { return screen_.cells.begin() + (row - 1) * kColumns; };
  std::copy(rowStart(kWindowTop + 1), rowStart(kWindowBottom + 1), rowStart(kWindowTop));
  std::fill(rowStart(kWindowBottom), rowStart(kWindowBottom + 1), Cell{' ', fillAttribute_});
  changes_.touchRows(kWindowTop, kWindowBottom);

  if (screen_.graphics()) {
    auto pixelRow = [this](int textRow) {
      return screen_.pixels.begin() + (textRow - 1) * Screen::kCellHeight * Screen::kWidth;
    };
    std::copy(pixelRow(kWindowTop + 1), pixelRow(kWindowBottom + 1), pixelRow(kWindowTop));
    std::fill(pixelRow(kWindowBottom), pixelRow(kWindowBottom + 1), std::uint8_t{0});
  }
}

void Console::clearScreen() {
  std::fill(screen_.cells.begin(), screen_.cells.end(), Cell{' ', fillAttribute_});
  changes_.touchAll();
  if (screen_.graphics()) {
    std::fill(screen_.pixels.begin(), screen_.pixels.end(), std::uint8_t{0});
  }
}

// ---------------------------------------------------------------------------------------------
// Cursor and text output

void Console::moveCursor(std::optional<int> row, std::optional<int> column) {
  checkRange(row, 0, 255);
  checkRange(column, 0, 255);
  // Row 25 is always free: the function-key line that could cover it is never shown.
  checkRange(row, 1, kLastRow);
  checkRange(column, 1, kColumns);
  if (row) screen_.cursor.row = *row;
  if (column) screen_.cursor.column = *column;
}

void Console::clear() {
  clearScreen();
  screen_.cursor.row = kWindowTop;
  screen_.cursor.column = 1;
}

void Console::lineEnd() {
  if (screen_.cursor.row >= kWindowBottom) {
    scrollWindow();
    screen_.cursor.row = kWindowBottom;
  } else {
    ++screen_.cursor.row;
  }
  screen_.cursor.column = 1;
}

void Console::putGlyph(std::uint8_t byte) {
  if (screen_.cursor.column == kPendingColumn) lineEnd();
  writeCell(screen_.cursor.row, screen_.cursor.column, byte);
  ++screen_.cursor.column;
}

void Console::writeCharacter(std::uint8_t byte) {
  int& row = screen_.cursor.row;
  int& column = screen_.cursor.column;
  switch (byte) {
    case 7:
      beep();
      break;
    case 9:
      putGlyph(' ');
      while ((column - 1) % 8 != 0) putGlyph(' ');
      break;
    case 10:
    case 13:
      lineEnd();
      break;
    case 11:
      row = kWindowTop;
      column = 1;
      break;
    case 12:
      clear();
      break;
    case 28:  // right; from the last column to the start of the next row, not past row 24
      if (column < kColumns) {
        ++column;
      } else if (row < kWindowBottom) {
        ++row;
        column = 1;
      }
      break;
    case 29:  // left; from the first column to the end of the row above
      if (column > 1) {
        column = std::min(column, kColumns + 1) - 1;
      } else if (row > kWindowTop) {
        --row;
        column = kColumns;
      }
      break;
    case 30:
      if (row > kWindowTop) --row;
      break;
    case 31:
      if (row < kWindowBottom) ++row;
      break;
    default:
      putGlyph(byte);
  }
}

void Console::writeRaw(std::string_view text) {
  const int column = screen_.cursor.column;
  const bool fits =
      column <= kColumns && text.size() <= static_cast<std::size_t>(kPendingColumn - column);
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    return actsWhenPrinted(static_cast<std::uint8_t>(c));
  });
  if (fits && plain) {
    // The common case: the text lands in one row and needs no per-character decisions.
    if (!screen_.graphics()) {
      auto out = screen_.cells.begin() + (screen_.cursor.row - 1) * kColumns + (column - 1);
      changes_.touch(screen_.cursor.row, column, column + static_cast<int>(text.size()) - 1);
      const std::uint8_t attribute = attribute_;
      std::transform(text.begin(), text.end(), out, [attribute](char c) {
        return Cell{static_cast<std::uint8_t>(c), attribute};
      });
    } else {
      for (std::size_t i = 0; i < text.size(); ++i) {
        writeCell(screen_.cursor.row, column + static_cast<int>(i),
                  static_cast<std::uint8_t>(text[i]));
      }
    }
    screen_.cursor.column = column + static_cast<int>(text.size());
    return;
  }
  for (char c : text) writeCharacter(static_cast<std::uint8_t>(c));
}

void Console::printText(std::string_view text, bool withLineEnd) {
  if (!text.empty()) {
    const int column = screen_.cursor.column;
    if (column != 1 && text.size() > static_cast<std::size_t>(kPendingColumn - column)) {
      lineEnd();
    }
    writeRaw(text);
  }
  if (withLineEnd) lineEnd();
}

void Console::writeSystem(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == 13) {
      screen_.cursor.column = 1;
    } else if (byte == 10) {
      lineEnd();
    } else if (byte == 7) {
      beep();
    } else {
      putGlyph(byte);
    }
  }
}

void Console::fillPixels(int left, int top, int right, int bottom, std::uint8_t attribute) {
  for (int y = top; y <= bottom; ++y) {
    auto line = screen_.pixels.begin() + y * Screen::kWidth;
    std::fill(line + left, line + right + 1, attribute);
  }
  const int firstColumn = left / Screen::kCellWidth + 1;
  const int lastColumn = right / Screen::kCellWidth + 1;
  for (int row = top / Screen::kCellHeight + 1; row <= bottom / Screen::kCellHeight + 1; ++row) {
    changes_.touch(row, firstColumn, lastColumn);
  }
}

void Console::present() {
  changes_.cursor = changes_.cursor || screen_.cursor != presentedCursor_;
  display_.present(screen_, changes_);
  changes_.clear();
  presentedCursor_ = screen_.cursor;
}

void Console::beep() { display_.beep(); }

}  // namespace kestrun
