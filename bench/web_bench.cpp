// The site's figures, in Debian's headless Chromium on this machine:
//   - its size over the wire: each file gzip'd (as a web server sends it compressed), the
//     fonts apart from the rest;
//   - navigation to the complete title screen, cold (the first visit) and warm (the site in
//     the service worker's cache), median of 10;
//   - key to changed pixels: from the key event to the canvas holding the echo (and to the
//     next frame after it), median of 100 keys at the menu;
//   - CPU while idle at the menu with the cursor blinking, over 10 s: the page's renderer
//     process and all of the browser's processes (from /proc), the program's own part (from
//     the end of each wait to the start of the next, in the page), beside the same browser
//     with a page that only blinks a rectangle on a canvas of the same size at the same rate,
//     and idle on an empty page.
//
//   kestrun_web_bench SITE-FOLDER

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_browser.h"

namespace {

using kestrun::testing::HeadlessBrowser;
using kestrun::testing::Json;
using kestrun::testing::SiteServer;

std::size_t gzipSize(const std::string& bytes) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(deflateBound(&stream, bytes.size()) + 64);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  const std::size_t size = stream.total_out;
  deflateEnd(&stream);
  return size;
}

void siteSize(const std::filesystem::path& site) {
  std::size_t raw[2] = {0, 0}, wire[2] = {0, 0};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(site)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string bytes = kestrun::testing::readFile(path);
    const int font = path.parent_path().filename() == "fonts" ? 1 : 0;
    raw[font] += bytes.size();
    wire[font] += gzipSize(bytes);
    std::printf("  %-42s %8zu bytes, %7zu gzip'd\n",
                std::filesystem::relative(path, site).c_str(), bytes.size(), gzipSize(bytes));
  }
  std::printf("site without the fonts: %zu bytes, %.1f KB over the wire (aim: under 400 KB)\n",
              raw[0], wire[0] / 1024.0);
  std::printf("the fonts:              %zu bytes, %.1f KB over the wire\n", raw[1],
              wire[1] / 1024.0);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds from the navigation's start to the title on the canvas (its first drawing:
// the title is drawn whole before it is shown).
double navigationToTitle(HeadlessBrowser& browser, const std::string& url) {
  browser.navigate(url);
  browser.waitFor("window.kestrunPage !== undefined && kestrunPage.lastDrawn > 0");
  return browser.evaluate("kestrunPage.lastDrawn").get<double>();
}

// CPU seconds of a process and all its descendants; `renderer`: of its renderers alone.
double treeCpuSeconds(pid_t root, bool renderer = false) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    parents.emplace_back(std::stoi(name), parent);
  }
  std::vector<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (std::find(tree.begin(), tree.end(), parent) != tree.end() &&
          std::find(tree.begin(), tree.end(), pid) == tree.end()) {
        tree.push_back(pid);
        grew = true;
      }
    }
  }
  double seconds = 0;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const pid_t pid : tree) {
    if (renderer) {
      std::ifstream commandLine("/proc/" + std::to_string(pid) + "/cmdline");
      const std::string arguments((std::istreambuf_iterator<char>(commandLine)),
                                  std::istreambuf_iterator<char>());
      if (arguments.find("--type=renderer") == std::string::npos) continue;
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    seconds += (utime + stime) / tick;
  }
  return seconds;
}

// The share of one core used over `seconds`: the page's renderer process (the program, the
// page's script, the canvas), and all of the browser (its compositor, its own chores).
void idleCpu(HeadlessBrowser& browser, const char* what, int seconds) {
  const double renderer0 = treeCpuSeconds(browser.pid(), true);
  const double tree0 = treeCpuSeconds(browser.pid());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double renderer = treeCpuSeconds(browser.pid(), true) - renderer0;
  const double tree = treeCpuSeconds(browser.pid()) - tree0;
  std::printf("CPU idle %-31s the page's renderer %.2f%% of a core, all of the browser %.2f%%\n",
              what, 100.0 * renderer / seconds, 100.0 * tree / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::filesystem::exists(std::filesystem::path(argv[1]) / "kestrun.wasm")) {
    std::printf("web figures skipped: no site (make web builds it)\n");
    return 0;
  }
  const std::filesystem::path site = argv[1];
  siteSize(site);

  SiteServer server(site);
  HeadlessBrowser browser(1280, 800);
  const double cold = navigationToTitle(browser, server.url());
  browser.waitFor("navigator.serviceWorker.controller !== null");
  std::vector<double> warm;
  for (int i = 0; i < 10; ++i) warm.push_back(navigationToTitle(browser, server.url()));
  std::printf("navigation to the complete title: %.0f ms on the first visit, %.0f ms warm "
              "(median of 10; aim: under 300 ms)\n",
              cold, median(warm));

  // The menu, once the title has handed over.
  std::this_thread::sleep_for(std::chrono::seconds(16));
  browser.evaluate(
      "window.benchKeys = []; window.benchDrawn = []; window.benchFrames = [];"
      "addEventListener('keydown', e => benchKeys.push(e.timeStamp), true);"
      "const blit = kestrunPage.blit; kestrunPage.blit = (...a) => { blit(...a);"
      " benchDrawn.push(performance.now());"
      " requestAnimationFrame(t => benchFrames.push(performance.now())); }; true");
  std::vector<double> toCanvas, toFrame;
  for (int i = 0; i < 100; ++i) {
    const int drawn = browser.evaluate("benchDrawn.length").get<int>();
    if (i % 2 == 0) {
      browser.key("1", "Digit1", 49, "1");
    } else {
      browser.key("Backspace", "Backspace", 8);
    }
    browser.waitFor("benchDrawn.length > " + std::to_string(drawn) +
                    " && benchFrames.length >= benchDrawn.length");
    const Json times = browser.evaluate(
        "[benchKeys[benchKeys.length - 1], benchDrawn[" + std::to_string(drawn) + "], "
        "benchFrames[" + std::to_string(drawn) + "]]");
    toCanvas.push_back(times[1].get<double>() - times[0].get<double>());
    toFrame.push_back(times[2].get<double>() - times[0].get<double>());
  }
  std::printf("key to changed canvas pixels: median %.2f ms, slowest %.2f ms; to the next frame "
              "%.2f ms (100 keys; aim: under 16.7 ms)\n",
              median(toCanvas), *std::max_element(toCanvas.begin(), toCanvas.end()),
              median(toFrame));

  // The program's own part: the time from the end of each wait to the start of the next.
  browser.evaluate(
      "window.benchBusy = 0; window.benchWaits = 0; let woke = 0; const wait = kestrunPage.wait;"
      "kestrunPage.wait = (ms) => { if (woke) benchBusy += performance.now() - woke;"
      " benchWaits += 1; return wait(ms).then(() => { woke = performance.now(); }); }; true");
  idleCpu(browser, "at the menu (cursor blinking):", 10);
  const Json own = browser.evaluate("[benchBusy, benchWaits]");
  std::printf("  the program itself: %.2f%% of a core, %.1f waits a second\n",
              own[0].get<double>() / 100.0, own[1].get<double>() / 10.0);
  // The least a page can do for the same: a cell's rectangle on a canvas of the same size
  // turned at the cursor's rate by a timer, and nothing else.
  const Json size = browser.evaluate(
      "[document.querySelector('#screen').width, document.querySelector('#screen').height]");
  browser.navigate("about:blank");
  browser.evaluate("document.body.style.margin = 0; const c = document.createElement('canvas');"
                   "c.width = " + size[0].dump() + "; c.height = " + size[1].dump() + ";"
                   "document.body.appendChild(c); const g = c.getContext('2d'); let on = false;"
                   "setInterval(() => { on = !on; g.fillStyle = on ? '#aaa' : '#00a';"
                   " g.fillRect(351, 672, 27, 8); }, 133); true");
  idleCpu(browser, "a canvas blinking a rectangle:", 10);
  browser.navigate("about:blank");
  idleCpu(browser, "on an empty page:", 10);
  return 0;
}
