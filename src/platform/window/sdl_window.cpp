#include "platform/window/sdl_window.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/posix/linux_clock.h"
#include "platform/posix/write_all.h"
#include "platform/window/x11_connection.h"

namespace kestrun::platform {

namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;
// The beep: a square wave at 800 Hz for a quarter of a second.
constexpr int kToneHertz = 800;
constexpr std::uint64_t kToneNanoseconds = kSecond / 4;
// The window at start: 4:3, no more than 90% of the desktop's height.
constexpr int kStartWidth = 960;
constexpr int kStartHeight = 720;
// The smallest window: the text screen's 720 pixels across one for one, at 4:3, where the
// desktop has room for it.
constexpr int kMinimumWidth = 720;
constexpr int kMinimumHeight = 540;

// Off X11 SDL waits by itself and cannot watch the signal handlers' pipe: it is looked at
// between waits of at most this long, so that an interrupt from outside is taken soon enough.
constexpr std::uint64_t kSignalCheckNanoseconds = kSecond / 5;

// Without a hook of its own, a closed window ends the process by the hang-up signal: its
// handler gives everything back, and the default action ends the process (also when the
// signal was ignored at start).
void hangUp() {
  raise(SIGHUP);
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _Exit(128 + SIGHUP);
}

SdlWindow* lostWindow = nullptr;

// ALSA's library writes its own diagnostics on standard error when it finds no sound card;
// with SDL using it for the beep they are silenced (a missing device means no beep).
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(ignoreAlsaMessage);
  }
  dlclose(alsa);
}

PixelPacking packingOf(const SDL_PixelFormat& format) {
  return PixelPacking{format.Rshift, format.Gshift, format.Bshift, format.Amask};
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Opening and closing

Result<std::unique_ptr<SdlWindow>> SdlWindow::open(WindowHooks hooks) {
  // The program's own signal handlers stay; a text program lets the screen saver run.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, "KESTRUN");
  // The window's own pixels, put by the display server (shared memory on X11): no graphics
  // driver, no threads of its own, a few megabytes.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A display server named by the environment, never SDL's fall-backs that show nothing;
  // SDL_VIDEODRIVER, when set, has the last word.
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!set("SDL_VIDEODRIVER")) {
    std::string drivers;
    if (set("DISPLAY")) drivers = "x11";
    if (set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty()) {
      return {ErrorCode::DeviceUnavailable, nullptr,
              "no display server to open a window on (DISPLAY is not set)"};
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::string where;
    if (set("DISPLAY")) where = std::string(" DISPLAY=") + std::getenv("DISPLAY");
    if (set("WAYLAND_DISPLAY"))
      where += std::string(" WAYLAND_DISPLAY=") + std::getenv("WAYLAND_DISPLAY");
    return {
        ErrorCode::DeviceUnavailable, nullptr,
        "cannot open a window on the display server (" + where.substr(1) + "): " + SDL_GetError()};
  }

  int width = kStartWidth, height = kStartHeight;
  int minimumWidth = kMinimumWidth, minimumHeight = kMinimumHeight;
  SDL_Rect desktop{};
  if (SDL_GetDisplayUsableBounds(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    minimumWidth = std::min(minimumWidth, desktop.w);
    minimumHeight = std::min(minimumHeight, desktop.h);
    if (desktop.h * 9 / 10 < height) {
      height = std::max(minimumHeight, desktop.h * 9 / 10);
      width = std::max(minimumWidth, height * 4 / 3);
    }
  }
  SDL_Window* window = SDL_CreateWindow("KESTRUN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    const std::string reason = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return {ErrorCode::DeviceUnavailable, nullptr, reason};
  }
  SDL_SetWindowMinimumSize(window, minimumWidth, minimumHeight);
  std::unique_ptr<SdlWindow> opened(new SdlWindow(std::move(hooks), window));
  opened->windowResized();
  if (opened->surface_ == nullptr) {
    return {ErrorCode::DeviceUnavailable, nullptr,
            std::string("cannot draw in the window: ") + SDL_GetError()};
  }
  return {ErrorCode::None, std::move(opened)};
}

SdlWindow::SdlWindow(WindowHooks hooks, SDL_Window* window)
    : hooks_(std::move(hooks)),
      window_(window),
      view_(monotonicNanoseconds()) {
  if (!hooks_.closed) hooks_.closed = hangUp;
  connectionFd_ = displayConnectionFd(window_);
  lostWindow = this;
  onDisplayServerLost(window_, [] {
    if (lostWindow != nullptr) lostWindow->hooks_.closed();
    hangUp();
  });
  SDL_StartTextInput();
}

SdlWindow::~SdlWindow() { close(); }

void SdlWindow::close() {
  if (window_ == nullptr) return;
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
  shadow_ = nullptr;
  SDL_StopTextInput();
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  surface_ = nullptr;
  if (lostWindow == this) lostWindow = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_AUDIO);
  SDL_Quit();
}

// -------------------------------------------------------------------------------------------
// The event loop

void SdlWindow::serve(std::optional<std::uint64_t> deadline, bool untilKey, bool wait) {
  if (window_ == nullptr) return;
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    typeAhead_.endOfEvents();

    const std::uint64_t now = monotonicNanoseconds();
    view_.takeBlinkPhase(now);
    finishTone(now);
    // Drawing talks to the display server, which may bring in events: take them first.
    if (flush()) continue;
    if (untilKey && !typeAhead_.empty()) return;
    if (!wait || (deadline && now >= *deadline)) return;
    waitForEvents(deadline);
  }
}

void SdlWindow::handle(const SDL_Event& event) {
  bool toggle = false;
  switch (event.type) {
    case SDL_QUIT:
      hooks_.closed();
      return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          hooks_.closed();
          return;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          windowResized();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          hidden_ = false;
          redrawWindow_ = true;
          break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
          hidden_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          typeAhead_.forgetHalfTyped();
          break;
        default:
          break;
      }
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      toggle = typeAhead_.take(WindowKeyEvent{
          event.type == SDL_KEYDOWN ? WindowKeyEvent::Type::Down : WindowKeyEvent::Type::Up,
          event.key.keysym.sym,
          event.key.keysym.scancode,
          event.key.keysym.mod,
          {}});
      break;
    case SDL_TEXTINPUT:
      toggle = typeAhead_.take(WindowKeyEvent::typed(event.text.text));
      break;
    default:
      return;
  }
  if (toggle) toggleFullScreen();
}

std::optional<std::uint64_t> SdlWindow::nextTimer() const {
  std::optional<std::uint64_t> next;
  if (audio_ != 0) next = toneEnd_;
  if (hidden_) return next;
  const std::optional<std::uint64_t> turn = view_.nextBlinkTurn(monotonicNanoseconds());
  if (!turn) return next;
  return next ? std::min(*next, *turn) : *turn;
}

void SdlWindow::waitForEvents(std::optional<std::uint64_t> deadline) {
  std::optional<std::uint64_t> until = nextTimer();
  if (deadline) until = until ? std::min(*until, *deadline) : *deadline;
  const std::uint64_t now = monotonicNanoseconds();
  const std::uint64_t left = until ? (*until > now ? *until - now : 0) : 0;

  const auto takeSignal = [this](bool woken) {
    if (woken && hooks_.takeInterrupt && hooks_.takeInterrupt()) {
      typeAhead_.push(Key::named(KeyName::CtrlBreak));
    }
  };
  if (connectionFd_ < 0) {
    // Not on X11 (another video driver): SDL waits, in slices, with the signal pipe looked at
    // after each.
    const std::uint64_t slice =
        until ? std::min(left, kSignalCheckNanoseconds) : kSignalCheckNanoseconds;
    SDL_WaitEventTimeout(nullptr, static_cast<int>((slice + 999'999) / 1'000'000));
    pollfd wake{hooks_.wakeFd, POLLIN, 0};
    takeSignal(hooks_.wakeFd >= 0 && ::poll(&wake, 1, 0) > 0);
    return;
  }
  pollfd fds[2] = {{connectionFd_, POLLIN, 0}, {hooks_.wakeFd, POLLIN, 0}};
  timespec timeout{static_cast<time_t>(left / kSecond), static_cast<long>(left % kSecond)};
  const int n = ppoll(fds, hooks_.wakeFd >= 0 ? 2 : 1, until ? &timeout : nullptr, nullptr);
  takeSignal((n > 0 && (fds[1].revents & POLLIN)) || (n < 0 && errno == EINTR));
}

// -------------------------------------------------------------------------------------------
// Drawing

void SdlWindow::show(const Screen& screen, const ScreenChanges& changes) {
  // A new mode changes the picture's size: it is placed anew in the window.
  if (view_.present(screen, changes, monotonicNanoseconds())) placePicture();
  flush();
}

void SdlWindow::windowResized() {
  if (window_ == nullptr) return;
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ == nullptr) return;
  if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
  shadow_ = nullptr;
  if (surface_->format->BytesPerPixel != 4) {
    shadow_ =
        SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_RGB888);
  }
  packing_ = packingOf(*(shadow_ != nullptr ? shadow_ : surface_)->format);
  placePicture();
}

void SdlWindow::placePicture() {
  if (surface_ == nullptr) return;
  scaler_ = Scaler(view_.picture().width, view_.picture().height, surface_->w, surface_->h);
  redrawWindow_ = true;
}

bool SdlWindow::flush() {
  const std::vector<PictureRect> changed = view_.takeChangedAreas();
  if (surface_ == nullptr || hidden_) return false;
  SDL_Surface* target = shadow_ != nullptr ? shadow_ : surface_;
  auto* pixels = static_cast<std::uint32_t*>(target->pixels);
  const int pitch = target->pitch / 4;
  std::vector<SDL_Rect> rects;
  if (redrawWindow_) {
    rects.push_back(SDL_Rect{0, 0, target->w, target->h});
  } else {
    for (const PictureRect& area : changed) {
      const PictureRect shown = scaler_.windowRect(area);
      if (shown.width > 0) rects.push_back(SDL_Rect{shown.x, shown.y, shown.width, shown.height});
    }
  }
  const bool full = redrawWindow_;
  redrawWindow_ = false;
  if (rects.empty()) return false;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  for (const SDL_Rect& r : rects) {
    scaler_.draw(view_.picture(), {r.x, r.y, r.w, r.h}, pixels, pitch, packing_);
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (shadow_ != nullptr) {
    for (SDL_Rect r : rects) SDL_BlitSurface(shadow_, &r, surface_, &r);
  }
  if (full) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
  return true;
}

void SdlWindow::toggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// -------------------------------------------------------------------------------------------
// The beep

void SdlWindow::beep() {
  if (audioMissing_) return;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    // Started for the tone and stopped after it, so that no audio thread runs while idle.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      audioMissing_ = true;
      return;
    }
    quietAlsa();
  }
  if (audio_ == 0) {
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_ == 0) {
      // No audio device: no sound, and no further tries.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      audioMissing_ = true;
      return;
    }
    toneRate_ = have.freq;
  }
  const int samples = toneRate_ / 4;
  const int fade = toneRate_ / 200;  // 5 ms each end, so that the tone does not click
  std::vector<std::int16_t> tone(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    const bool high = (static_cast<long>(i) * kToneHertz * 2 / toneRate_) % 2 == 0;
    const double envelope =
        std::min({1.0, i / static_cast<double>(fade), (samples - i) / static_cast<double>(fade)});
    tone[i] = static_cast<std::int16_t>((high ? 6000 : -6000) * envelope);
  }
  SDL_QueueAudio(audio_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(std::int16_t)));
  SDL_PauseAudioDevice(audio_, 0);
  const std::uint64_t now = monotonicNanoseconds();
  toneEnd_ = std::max(toneEnd_, now) + kToneNanoseconds;
}

void SdlWindow::finishTone(std::uint64_t now) {
  if (audio_ == 0 || now < toneEnd_) return;
  if (SDL_GetQueuedAudioSize(audio_) > 0) {
    toneEnd_ = now + kSecond / 20;
    return;
  }
  // What the device still holds plays out before it closes.
  SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// -------------------------------------------------------------------------------------------
// The four faces

void SdlWindow::WindowDisplay::present(const Screen& screen, const ScreenChanges& changes) {
  window_.show(screen, changes);
}

void SdlWindow::WindowDisplay::beep() { window_.beep(); }

std::optional<Key> SdlWindow::WindowKeyboard::readKey() {
  window_.serve(std::nullopt, true);
  return window_.typeAhead_.next();  // none: the window is gone
}

std::optional<Key> SdlWindow::WindowKeyboard::pollKey() {
  window_.serve(std::nullopt, false, false);
  return window_.typeAhead_.next();
}

void SdlWindow::WindowKeyboard::discardTypeAhead() {
  window_.serve(std::nullopt, false, false);
  window_.typeAhead_.discard();
}

std::uint64_t SdlWindow::WindowClock::nowNanoseconds() { return monotonicNanoseconds(); }

void SdlWindow::WindowClock::sleepUntil(std::uint64_t nanoseconds) {
  window_.serve(nanoseconds, false);
}

void SdlWindow::WindowConsole::write(std::string_view text) {
  if (isatty(STDOUT_FILENO)) return;
  (void)writeAll(STDOUT_FILENO, text);
}

}  // namespace kestrun::platform
