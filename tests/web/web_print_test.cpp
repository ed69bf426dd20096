// Choice 5 in the browser: the envelope laid out by the renderer of `pdf:`, printed through
// the print dialog (here printed to PDF over the DevTools protocol) and read back with
// pdftotext -bbox, beside the native program's `pdf:` pages of the same keys in the same
// fonts; and the run's raw PCL stream for download.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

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
// with only the site's fonts for fontconfig to find.
void runNative(const TempDirectory& folder, const std::string& keys, const std::string& lpt1) {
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

  const auto expected = pdfWords(native.string());
  ASSERT_EQ(expected.size(), 2u);
  for (int envelope = 1; envelope <= 2; ++envelope) {
    const std::string web = (folder.path() / ("web" + std::to_string(envelope) + ".pdf")).string();
    // A #10 envelope, 684 x 297 pt: the browser rounds the sheet to its own units.
    const std::string info = toolOutput({"pdfinfo", web});
    std::smatch size;
    ASSERT_TRUE(std::regex_search(info, size, std::regex("Page size: *([0-9.]+) x ([0-9.]+) pts")))
        << info;
    EXPECT_LE(std::abs(std::stod(size[1]) - 684.0), kDotInPoints) << info;
    EXPECT_LE(std::abs(std::stod(size[2]) - 297.0), kDotInPoints) << info;
    const auto pages = pdfWords(web);
    ASSERT_EQ(pages.size(), 1u);
    const auto& want = expected[static_cast<std::size_t>(envelope - 1)];
    const auto& got = pages[0];
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, want[i].text);
      for (const auto& [a, b] : {std::pair{got[i].xMin, want[i].xMin}, {got[i].xMax, want[i].xMax},
                                 {got[i].yMin, want[i].yMin}, {got[i].yMax, want[i].yMax}}) {
        EXPECT_LE(std::abs(a - b), kDotInPoints)
            << "envelope " << envelope << ", " << want[i].text << ": " << a << " against " << b;
      }
    }
  }
}

}  // namespace
}  // namespace kestrun::testing
