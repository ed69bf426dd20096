// Choice 5 in the browser: the envelope laid out by the renderer of `pdf:`, printed through
// the print dialog (here printed to PDF over the DevTools protocol) and read back with
// pdftotext -bbox, beside the native program's `pdf:` pages of the same keys in the same
// fonts, also turned and shifted by the page's settings as the settings file turns and
// shifts `pdf:` pages; the settings' own errors; and the run's raw PCL stream for download.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "platform/settings.h"
#include "site_session.h"
#include "support/pdf_pages.h"

namespace kestrun::testing {
namespace {

// With the bytes that markup must escape, letters of code page 437 beyond ASCII, and printer
// commands: bold italic, and an underline.
const std::map<std::string, std::string> kBooks = {
    {"MAILADD.DAT",
     "\"Lena \x1b(s3b1SMarchand\x1b(s0b0S\",\"88 Rue \x82tienne-Cartier\",\"\x1b&d0DLac-Brome"
     "\x1b&d@\",\"ON\",\"E4L 1B2\"\r\n"},
    {"RETADD.DAT", "\"Ada & Co <Hill>\",\"12 Fern Row\",\"Port Alder\",\"BC\",\"V0N 1A0\"\r\n"},
};

// The native program with these keys on standard input, printing to LPT1 (a PDF file, say),
// with only the site's fonts for fontconfig to find, and these lines as its settings file.
void runNative(const TempDirectory& folder, const std::string& keys, const std::string& lpt1,
               const std::string& settings = "") {
  for (const auto& [name, bytes] : kBooks) writeFile(folder.path() / name, bytes);
  writeFile(folder.path() / "keys", keys);
  writeFile(folder.path() / "fonts.conf",
            std::string("<?xml version=\"1.0\"?><fontconfig><dir>") + KESTRUN_SITE_DIR +
                "/fonts</dir><cachedir>" + (folder.path() / "cache").string() +
                "</cachedir></fontconfig>");
  ChildOptions options;
  options.directory = folder.path();
  options.input = ::open((folder.path() / "keys").c_str(), O_RDONLY | O_CLOEXEC);
  options.output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  options.environment = fastClockEnvironment();
  options.environment.push_back("KESTRUN_LPT1=" + lpt1);
  options.environment.push_back("FONTCONFIG_FILE=" + (folder.path() / "fonts.conf").string());
  const std::filesystem::path config = folder.path() / "config";
  std::filesystem::create_directories(config / "kestrun");
  writeFile(config / "kestrun" / "kestrun.conf", settings);
  options.environment.push_back("XDG_CONFIG_HOME=" + config.string());
  const pid_t pid = startChild({KESTRUN_BINARY}, options).pid;
  ::close(options.input);
  ::close(options.output);
  EXPECT_EQ(waitChild(pid), 0);
}

// The page's print: printed to PDF as its dialog would, then the dialog closes.
void printedPage(HeadlessBrowser& browser, int envelope, const std::filesystem::path& path) {
  ASSERT_TRUE(browser.waitFor("kestrunPage.printed === " + std::to_string(envelope)))
      << browser.consoleMessages();
  const Json pdf = browser.call("Page.printToPDF", {{"preferCSSPageSize", true}});
  writeFile(path, decodeBase64(pdf["data"].get<std::string>()));
  browser.evaluate("dispatchEvent(new Event('afterprint'))");
}

constexpr double kDotInPoints = 72.0 / 300.0;

// The browser's one page has the size of the native page and every word of it, each within
// a dot of where the native page has it.
void expectSamePage(const std::string& web, const std::string& native, std::size_t nativePage) {
  const auto pageSize = [](const std::string& path) {
    const std::string info = toolOutput({"pdfinfo", "-f", "1", "-l", "999", path});
    std::vector<std::pair<double, double>> sizes;
    const std::regex size("Page +[0-9]+ size: *([0-9.]+) x ([0-9.]+) pts");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), size);
         it != std::sregex_iterator(); ++it) {
      sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    }
    return sizes;
  };
  const auto webSizes = pageSize(web);
  const auto nativeSizes = pageSize(native);
  ASSERT_EQ(webSizes.size(), 1u);
  ASSERT_GT(nativeSizes.size(), nativePage);
  // The browser rounds the sheet to its own units.
  EXPECT_LE(std::abs(webSizes[0].first - nativeSizes[nativePage].first), kDotInPoints);
  EXPECT_LE(std::abs(webSizes[0].second - nativeSizes[nativePage].second), kDotInPoints);

  const auto pages = pdfWords(web);
  const auto expected = pdfWords(native);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_GT(expected.size(), nativePage);
  const auto& want = expected[nativePage];
  const auto& got = pages[0];
  ASSERT_EQ(got.size(), want.size());
  ASSERT_FALSE(want.empty());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text);
    for (const auto& [a, b] : {std::pair{got[i].xMin, want[i].xMin}, {got[i].xMax, want[i].xMax},
                               {got[i].yMin, want[i].yMin}, {got[i].yMax, want[i].yMax}}) {
      EXPECT_LE(std::abs(a - b), kDotInPoints) << want[i].text << ": " << a << " against " << b;
    }
  }
}

TEST(WebPrint, EnvelopesPrintAtThePlacesOfPdfPagesWithinADot) {
  TempDirectory folder;
  const std::string keys = "1\r1\r1\r5\r5\r6\r";
  runNative(folder, keys, "pdf:native.pdf");
  runNative(folder, keys, "file:native.pcl");
  const std::filesystem::path native = folder.path() / "native.pdf";

  SiteSession site;
  // Headless Chromium has no print dialog: the test plays it, printing the page to PDF and
  // then closing it.
  site.browser().beforeEveryDocument("window.print = () => {};");
  site.open();
  site.openBooks(kBooks);
  HeadlessBrowser& browser = site.browser();
  browser.type("1\r1\r1\r5\r");
  printedPage(browser, 1, folder.path() / "web1.pdf");
  browser.type("5\r");
  printedPage(browser, 2, folder.path() / "web2.pdf");

  // The run's raw stream, byte for byte as the native program sends it.
  browser.command("Browser.setDownloadBehavior",
                  {{"behavior", "allow"}, {"downloadPath", folder.path() / "downloads"}});
  browser.evaluate("document.querySelector('#download-job').click()");
  const std::filesystem::path job = folder.path() / "downloads" / "envelopes.pcl";
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(job); }));
  EXPECT_EQ(readFile(job), readFile(folder.path() / "native.pcl"));

  for (int envelope = 1; envelope <= 2; ++envelope) {
    SCOPED_TRACE("envelope " + std::to_string(envelope));
    expectSamePage((folder.path() / ("web" + std::to_string(envelope) + ".pdf")).string(),
                   native.string(), static_cast<std::size_t>(envelope - 1));
  }
}

// Gives a setting through its control beside the screen, as a user does: the turn chosen, a
// shift typed and ended with Enter.
void giveSetting(HeadlessBrowser& browser, const std::string& name, const std::string& value) {
  if (name == "turn") {
    browser.evaluate("(turn => { turn.value = '" + value +
                     "'; turn.dispatchEvent(new Event('change')); })(document.querySelector('#turn'))");
    return;
  }
  browser.evaluate("(shift => { shift.value = ''; shift.focus(); })(document.querySelector('#" +
                   name + "'))");
  browser.type(value + "\r");
}

std::string status(HeadlessBrowser& browser) {
  return browser.evaluate("document.querySelector('#status').textContent").get<std::string>();
}

// The page's kept settings: name and value after name and value, each ended by a unit
// separator.
std::string keptSettings(HeadlessBrowser& browser) {
  return browser.evaluate("kestrunPage.keptSettings()").get<std::string>();
}

// The site opened, once its settings' controls take values.
HeadlessBrowser& openForSettings(SiteSession& site) {
  site.open();
  HeadlessBrowser& browser = site.browser();
  EXPECT_TRUE(browser.waitFor("!document.querySelector('#print-settings').disabled"));
  return browser;
}

TEST(WebPrint, TurnedAndShiftedAsPdfPagesWithTheSameSettings) {
  const struct {
    const char* turn;
    const char* right;
    const char* down;
  } cases[] = {
      {"landscape", "0.3in", "-2 mm"},
      {"reverse-landscape", "-0.1in", "0.25in"},
      {"printer", "5mm", "0.1in"},  // the envelope's own page, shifted
  };
  TempDirectory folder;
  SiteSession site;
  site.browser().beforeEveryDocument("window.print = () => {};");
  HeadlessBrowser& browser = openForSettings(site);
  site.openBooks(kBooks);
  browser.type("1\r1\r1\r");
  int envelope = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.turn) + ", " + c.right + " right, " + c.down + " down");
    ++envelope;
    giveSetting(browser, "turn", c.turn);
    giveSetting(browser, "shift-right", c.right);
    giveSetting(browser, "shift-down", c.down);
    EXPECT_EQ(status(browser), std::string("shift-down is ") + c.down +
                                   " for the envelopes printed from now on.");
    browser.type("5\r");
    const std::filesystem::path web = folder.path() / ("web" + std::to_string(envelope) + ".pdf");
    printedPage(browser, envelope, web);

    // The native program, with the same settings in its file, printing as many envelopes (a
    // job starts where the one before left the paper).
    std::string keys = "1\r1\r1\r";
    for (int i = 0; i < envelope; ++i) keys += "5\r";
    const std::string pdf = "native" + std::to_string(envelope) + ".pdf";
    runNative(folder, keys + "6\r", "pdf:" + pdf,
              std::string("turn = ") + c.turn + "\nshift-right = " + c.right +
                  "\nshift-down = " + c.down + "\n");
    expectSamePage(web.string(), (folder.path() / pdf).string(),
                   static_cast<std::size_t>(envelope - 1));
  }
}

TEST(WebPrint, ASettingThatDoesNotReadIsRefusedAndTheKeptOneStays) {
  SiteSession site;
  HeadlessBrowser& browser = openForSettings(site);
  giveSetting(browser, "shift-right", "0.2in");
  const std::string good = "turn\x1f\x1fshift-right\x1f" "0.2in\x1fshift-down\x1f\x1f";
  ASSERT_EQ(keptSettings(browser), good);

  // Each refused with the settings file's own words, and the kept value back in the control.
  for (const char* bad : {"2 furlongs", "12in", "-3,5mm", "in"}) {
    SCOPED_TRACE(bad);
    platform::Settings settings;
    const std::optional<std::string> problem = platform::storeSetting("shift-right", bad, settings);
    ASSERT_TRUE(problem.has_value());
    giveSetting(browser, "shift-right", bad);
    EXPECT_EQ(status(browser), *problem + ". It stays 0.2in.");
    EXPECT_EQ(browser.evaluate("document.querySelector('#shift-right').value"), "0.2in");
    EXPECT_EQ(keptSettings(browser), good);
  }

  // Kept per site: there after a reload. A kept value that does not read (the storage edited
  // by hand) is put back to its default, and the page says so.
  browser.evaluate(
      "localStorage.setItem('kestrun.print-settings', JSON.stringify({'shift-right': '0.2in',"
      " 'turn': 'sideways'})); true");
  openForSettings(site);
  EXPECT_EQ(browser.evaluate("document.querySelector('#shift-right').value"), "0.2in");
  EXPECT_EQ(browser.evaluate("document.querySelector('#turn').value"), "printer");
  EXPECT_EQ(keptSettings(browser), good);
  EXPECT_NE(status(browser).find("turn is \"sideways\"; it can be printer, landscape or "
                                 "reverse-landscape"),
            std::string::npos)
      << status(browser);
}

// Another document of the site (a second tab; here a frame of the same origin, which shares
// the page's storage) changes the kept settings: the page takes them, as read, for its next
// envelope, and a clearing of the site's storage puts them back to their defaults.
TEST(WebPrint, AnotherTabsChangeOfTheSettingsIsTaken) {
  SiteSession site;
  HeadlessBrowser& browser = openForSettings(site);
  giveSetting(browser, "shift-right", "0.2in");
  browser.evaluate(
      "window.otherTab = document.body.appendChild(document.createElement('iframe'))"
      ".contentWindow; true");
  const auto shown = [&] {
    return browser
        .evaluate("['turn', 'shift-right', 'shift-down'].map((name) =>"
                  " document.querySelector('#' + name).value).join(' ')")
        .get<std::string>();
  };
  const std::string changed = "{\"turn\": \"landscape\", \"shift-down\": \"3mm\"}";
  browser.evaluate("otherTab.localStorage.setItem('kestrun.print-settings', '" + changed +
                   "'); true");
  ASSERT_TRUE(browser.waitFor("document.querySelector('#shift-down').value === '3mm'"));
  EXPECT_EQ(shown(), "landscape  3mm");
  EXPECT_EQ(keptSettings(browser),
            "turn\x1flandscape\x1fshift-right\x1f\x1fshift-down\x1f" "3mm\x1f");

  browser.evaluate("otherTab.localStorage.clear(); true");
  ASSERT_TRUE(browser.waitFor("document.querySelector('#turn').value === 'printer'"));
  EXPECT_EQ(shown(), "printer  ");
  EXPECT_EQ(keptSettings(browser),
            "turn\x1f\x1fshift-right\x1f\x1fshift-down\x1f\x1f");
}

}  // namespace
}  // namespace kestrun::testing
