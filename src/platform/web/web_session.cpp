/*
 * Runs the screen, keyboard and clock over one queue of page events and one canvas image. Reading
 * a key and sleeping go through serve, which empties the queue, turns the blink, draws, and then
 * returns or waits; present empties the queue and draws without waiting. Events are text records
 * that handle splits and turns into keys, a new canvas size or a hidden state. Changes gather in
 * view_ until flush scales them into canvas_ and hands the touched rectangles to the page, so
 * whatever alters the size or visibility must set redrawCanvas_.
 */
#include "platform/web/web_session.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/web/web_keys.h"

// The page's side (site/page.js), reached through the module's `page` object.

// Waits for the next event, or `milliseconds` (none when negative); hands the thread to the
// browser meanwhile.
EM_ASYNC_JS(void, kestrun_page_wait, (double milliseconds), {
  await Module.page.wait(milliseconds);
});
EM_JS(int, kestrun_page_pending, (), { return Module.page.pendingEvents(); });
// The next queued event as text (freed by the caller), or null.
EM_JS(char*, kestrun_page_next_event, (), {
  const event = Module.page.nextEvent();
  return event === null ? 0 : allocateUTF8(event);
});
// Puts pixels (RGBA, w x h) on the canvas at (x, y), if it is still `width` x `height`.
EM_JS(void, kestrun_page_blit,
      (const void* pixels, int width, int height, int x, int y, int w, int h),
      {
        const data = new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4);
        Module.page.blit(new ImageData(data, w, h), width, height, x, y);
      });
EM_JS(void, kestrun_page_beep, (), { Module.page.beep(); });
EM_JS(void, kestrun_page_full_screen, (), { Module.page.toggleFullScreen(); });
EM_JS(void, kestrun_page_ended, (), { Module.page.ended(); });
EM_JS(void, kestrun_page_console, (const char* text, int size), {
  Module.page.consoleText(UTF8ToString(text, size));
});

namespace kestrun::platform {

namespace {

constexpr std::uint64_t kMillisecond = 1'000'000;

std::uint64_t now() {
  return static_cast<std::uint64_t>(emscripten_get_now() * static_cast<double>(kMillisecond));
}

// The fields of an event: its kind, then values separated by the unit separator.
std::vector<std::string_view> fields(std::string_view event) {
  // The parts point into the event's text, which must outlive them. An empty text still gives one
  // empty part, so f[0] in handle exists.
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t end = event.find('\x1f');
    parts.push_back(event.substr(0, end));
    if (end == std::string_view::npos) return parts;
    event.remove_prefix(end + 1);
  }
}

// The copy supplies the ending zero that atoi needs; text that is no number gives 0.
int number(std::string_view text) { return std::atoi(std::string(text).c_str()); }

}  // namespace

WebSession::WebSession() : view_(now()) {}

void WebSession::shutdown() {
  if (ended_) return;
  ended_ = true;
  kestrun_page_ended();
}

void WebSession::PageConsole::write(std::string_view text) {
  kestrun_page_console(text.data(), static_cast<int>(text.size()));
}

// -------------------------------------------------------------------------------------------
// Serving the page

void WebSession::serve(std::optional<std::uint64_t> deadline, bool untilKey, bool wait) {
  for (;;) {
    takeEvents();
    const std::uint64_t time = now();
    // A hidden page takes no blink phase and, below, sets no blink timer, so without a deadline it
    // sleeps until an event.
    if (!hidden_) view_.takeBlinkPhase(time);
    flush();
    if (untilKey && !typeAhead_.empty()) return;
    if (!wait || (deadline && time >= *deadline)) return;

    std::optional<std::uint64_t> until = hidden_ ? std::nullopt : view_.nextBlinkTurn(time);
    if (deadline) until = until ? std::min(*until, *deadline) : *deadline;
    if (kestrun_page_pending() > 0) continue;
    // The wait is in milliseconds: 5'000'000 ns left gives 5.0. A time already past gives 0, as
    // the unsigned subtraction would wrap.
    kestrun_page_wait(until ? static_cast<double>(*until > time ? *until - time : 0) /
                                  static_cast<double>(kMillisecond)
                            : -1.0);
  }
}

void WebSession::takeEvents() {
  while (char* event = kestrun_page_next_event()) {
    // The call makes a std::string that lasts until handle returns, so the views cut from it stay
    // valid and the page's block can be freed next.
    handle(event);
    std::free(event);
  }
  typeAhead_.endOfEvents();
}

void WebSession::handle(const std::string& event) {
  const std::vector<std::string_view> f = fields(event);
  const std::string_view kind = f[0];
  if ((kind == "down" || kind == "up") && f.size() == 4) {
    bool toggle = false;
    for (const WindowKeyEvent& key : windowKeyEvents(
             WebKeyEvent{kind == "down", f[1], f[2], static_cast<std::uint32_t>(number(f[3]))})) {
      if (typeAhead_.take(key)) toggle = true;
    }
    // One press can yield a key-down and its text, so the switch is made once, after both are
    // taken.
    if (toggle) kestrun_page_full_screen();
  } else if (kind == "break") {
    // The page's own Ctrl-Break control.
    typeAhead_.push(Key::named(KeyName::CtrlBreak));
  } else if (kind == "size" && f.size() == 3) {
    resizeCanvas(number(f[1]), number(f[2]));
  } else if (kind == "hidden" && f.size() == 2) {
    hidden_ = f[1] == "1";
    // Areas that changed while hidden were taken and dropped by flush, so only a whole redraw
    // brings the canvas up to date.
    if (!hidden_) redrawCanvas_ = true;
  } else if (kind == "blur") {
    typeAhead_.forgetHalfTyped();
  }
}

std::optional<Key> WebSession::nextKey() { return typeAhead_.next(); }

// -------------------------------------------------------------------------------------------
// Drawing

void WebSession::resizeCanvas(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (width == canvasWidth_ && height == canvasHeight_) return;
  canvasWidth_ = width;
  canvasHeight_ = height;
  canvas_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  scaler_ = Scaler(view_.picture().width, view_.picture().height, width, height);
  redrawCanvas_ = true;
}

void WebSession::flush() {
  // The areas are taken even when nothing can be drawn. Dropping them loses nothing, because
  // redrawCanvas_ is still set before the first drawing and is set again when the page shows.
  std::vector<PictureRect> areas = view_.takeChangedAreas();
  if (hidden_ || canvas_.empty() || !view_.presented()) return;
  // Bytes R, G, B, A in memory: a little-endian word with red lowest.
  constexpr PixelPacking kCanvasPacking{0, 8, 16, 0xFF000000u};
  std::vector<PictureRect> shown;
  if (redrawCanvas_) {
    shown.push_back({0, 0, canvasWidth_, canvasHeight_});
  } else {
    for (const PictureRect& area : areas) {
      const PictureRect rect = scaler_.windowRect(area);
      if (rect.width > 0) shown.push_back(rect);
    }
  }
  redrawCanvas_ = false;
  for (const PictureRect& rect : shown) {
    scaler_.draw(view_.picture(), rect, canvas_.data(), canvasWidth_, kCanvasPacking);
    // The browser takes the rectangle's pixels alone, one row after the other.
    const std::uint32_t* pixels = canvas_.data();
    // A narrower rectangle is packed, since the page reads width x height pixels without gaps. On
    // a canvas 800 wide, a 100 x 16 rectangle at (10, 20) starts at index 16010 and fills 1600
    // pixels of blit_.
    if (rect.width != canvasWidth_) {
      blit_.resize(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
      for (int y = 0; y < rect.height; ++y) {
        const std::uint32_t* row =
            &canvas_[static_cast<std::size_t>(rect.y + y) * canvasWidth_ + rect.x];
        std::copy(row, row + rect.width, &blit_[static_cast<std::size_t>(y) * rect.width]);
      }
      pixels = blit_.data();
    } else {
      // Rows of full width already lie one after the other, so no copy is needed.
      pixels += static_cast<std::size_t>(rect.y) * canvasWidth_;
    }
    kestrun_page_blit(pixels, canvasWidth_, canvasHeight_, rect.x, rect.y, rect.width,
                      rect.height);
  }
}

// -------------------------------------------------------------------------------------------
// The three faces

void WebSession::WebDisplay::present(const Screen& screen, const ScreenChanges& changes) {
  WebSession& s = session_;
  // A waiting size event is applied first, so that the picture is scaled for the current canvas.
  s.takeEvents();
  if (s.view_.present(screen, changes, now())) {
    // A new mode: the picture has another size, placed anew and drawn whole.
    s.scaler_ = Scaler(s.view_.picture().width, s.view_.picture().height, s.canvasWidth_,
                       s.canvasHeight_);
    s.redrawCanvas_ = true;
  }
  s.flush();
}

void WebSession::WebDisplay::beep() { kestrun_page_beep(); }

std::optional<Key> WebSession::WebKeyboard::readKey() {
  // With no deadline, serve returns only once a key is waiting.
  session_.serve(std::nullopt, true);
  return session_.nextKey();
}

std::optional<Key> WebSession::WebKeyboard::pollKey() {
  session_.serve(std::nullopt, false, false);
  return session_.nextKey();
}

void WebSession::WebKeyboard::discardTypeAhead() {
  // Keys still in the page's queue are first moved into typeAhead_; otherwise they would outlive
  // the discard.
  session_.serve(std::nullopt, false, false);
  session_.typeAhead_.discard();
}

std::uint64_t WebSession::WebClock::nowNanoseconds() { return now(); }

void WebSession::WebClock::sleepUntil(std::uint64_t nanoseconds) {
  // The deadline is a point on the clock of now(), not a duration. Keys typed meanwhile do not end
  // the sleep; they stay in typeAhead_.
  session_.serve(nanoseconds, false);
}

}  // namespace kestrun::platform
