// The books in the browser's storage: kept across a reload, opened from files and saved
// back byte for byte, bad files refused with a message and nothing changed.

#include <gtest/gtest.h>

#include <string>

#include "site_session.h"

namespace kestrun::testing {
namespace {

// A book's bytes as the page's "Save" control downloads them.
std::string savedBook(SiteSession& site, const std::filesystem::path& folder,
                      const std::string& name) {
  HeadlessBrowser& browser = site.browser();
  const std::filesystem::path downloads = folder / ("downloads-" + std::to_string(++site.saves));
  browser.command("Browser.setDownloadBehavior",
                  {{"behavior", "allow"}, {"downloadPath", downloads.string()}});
  browser.evaluate("document.getElementById('save-" + name + "').click()");
  const std::filesystem::path file = downloads / name;
  EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(file); }))
      << name << ": " << browser.evaluate("document.querySelector('#status').textContent");
  return readFile(file);
}

// A book as the page's storage holds it now, read in the page (the browser lets a page
// download only a few files without a click, so waits look here).
std::string storedBook(HeadlessBrowser& browser, const std::string& name) {
  const Json bytes = browser.evaluate(
      "new Promise((resolve, reject) => { const open = indexedDB.open('kestrun');"
      " open.onerror = reject; open.onsuccess = () => {"
      " const get = open.result.transaction('books').objectStore('books').get('" + name + "');"
      " get.onsuccess = () => { open.result.close();"
      " resolve(get.result ? [...new Uint8Array(get.result)] : null); }; }; })");
  std::string text;
  if (bytes.is_array()) {
    for (const Json& byte : bytes) text += static_cast<char>(byte.get<int>());
  }
  return text;
}

// An address typed into the add form of choice 2, then a reload: the book has its line, and
// the program shows it after the reload.
TEST(WebBooks, AnAddedAddressSurvivesAReload) {
  TempDirectory folder;
  SiteSession site;
  site.open();
  HeadlessBrowser& browser = site.browser();
  EXPECT_NE(browser.evaluate("document.querySelector('#status').textContent").get<std::string>().find(
                "open or drop RETADD.DAT and MAILADD.DAT"),
            std::string::npos);
  EXPECT_EQ(savedBook(site, folder.path(), "RETADD.DAT"), "");
  EXPECT_EQ(savedBook(site, folder.path(), "MAILADD.DAT"), "");

  browser.type("2\rAda Hill\r12 Fern Row\rPort Alder\rBC\rV0N 1A0\r");
  const std::string line = "\"Ada Hill\",\"12 Fern Row\",\"Port Alder\",\"BC\",\"V0N 1A0\"\r\n";
  ASSERT_TRUE(waitUntil([&] { return storedBook(browser, "RETADD.DAT") == line; },
                        std::chrono::seconds(20)));
  browser.reload();
  ASSERT_TRUE(browser.waitFor("window.kestrunPage !== undefined"));
  EXPECT_EQ(savedBook(site, folder.path(), "RETADD.DAT"), line);
  EXPECT_EQ(savedBook(site, folder.path(), "MAILADD.DAT"), "");
  // A book with an address: no line on bringing old ones in.
  EXPECT_EQ(browser.evaluate("document.querySelector('#status').textContent"), "");
}

// Another tab that holds a book's lock (here a lock request of the same site that is never
// given back): the add waits 3 s for it and ends with "Permission denied", as the Linux
// writer does; nothing is added.
TEST(WebBooks, AnAddWaitsForAnotherTabsLockAndIsRefused) {
  SiteSession site;
  site.open();
  HeadlessBrowser& browser = site.browser();
  browser.evaluate("navigator.locks.request('RETADD.DAT', () => new Promise(() => {})); true");
  browser.type("2\rA\rB\rC\rD\rE\r");
  EXPECT_TRUE(waitUntil(
      [&] { return browser.consoleMessages().find("Permission denied") != std::string::npos; },
      std::chrono::seconds(20)))
      << browser.consoleMessages();
  EXPECT_EQ(storedBook(browser, "RETADD.DAT"), "");
}

// Books opened from files and saved back: the same bytes, however unusual (code page 437
// letters, a line without its line end, a Ctrl-Z and what follows it).
TEST(WebBooks, OpenedBooksSaveBackByteForByte) {
  TempDirectory folder;
  SiteSession site;
  site.open();
  const std::string retadd =
      "\"Ren\x82 Qu\x82r\x82\",\"4 Rue \x80l\x82gante\",\"Hull\",\"QC\",\"J8X 1A1\"\r\n"
      "\"B\",\"C\",\"D\",\"E\",\"F\"";
  const std::string mailadd = std::string("\"A\",\"B\",\"C\",\"D\",\"E\"\r\n\x1a") + "tail\xff";
  site.openBooks({{"MAILADD.DAT", mailadd}, {"RETADD.DAT", retadd}});
  EXPECT_EQ(savedBook(site, folder.path(), "RETADD.DAT"), retadd);
  EXPECT_EQ(savedBook(site, folder.path(), "MAILADD.DAT"), mailadd);
}

// A book that holds addresses is replaced by different ones only when the user says so.
TEST(WebBooks, ReplacingABookWithAddressesIsAskedFirst) {
  TempDirectory folder;
  SiteSession site;
  site.open();
  const std::string first = "\"A\",\"B\",\"C\",\"D\",\"E\"\r\n";
  const std::string second = "\"F\",\"G\",\"H\",\"I\",\"J\"\r\n";
  site.openBooks({{"RETADD.DAT", first}});
  HeadlessBrowser& browser = site.browser();
  writeFile(folder.path() / "RETADD.DAT", second);
  for (const bool accept : {false, true}) {
    browser.chooseFiles("#open-books", {(folder.path() / "RETADD.DAT").string()});
    ASSERT_TRUE(browser.waitForEvent("Page.javascriptDialogOpening", std::chrono::seconds(10)));
    browser.call("Page.handleJavaScriptDialog", {{"accept", accept}});
    const std::string said = accept ? "RETADD.DAT opened" : "RETADD.DAT was kept as it was";
    EXPECT_TRUE(browser.waitFor("document.querySelector('#status').textContent.includes('" + said +
                                "')"));
    EXPECT_EQ(storedBook(browser, "RETADD.DAT"), accept ? second : first);
  }
}

// Files that are no books: a picture under a book's name, 20 MB of text, a file of another
// name. Each is refused with a message that says why, and the stored books stay.
TEST(WebBooks, BadFilesAreRefusedAndTheBooksStay) {
  TempDirectory folder;
  SiteSession site;
  site.open();
  const std::string book = "\"A\",\"B\",\"C\",\"D\",\"E\"\r\n";
  site.openBooks({{"MAILADD.DAT", book}, {"RETADD.DAT", book}});
  HeadlessBrowser& browser = site.browser();

  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 33);
  const struct {
    std::string fileName;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"RETADD.DAT", png, "RETADD.DAT is not a text file, so not an address book."},
      {"MAILADD.DAT", std::string(20 << 20, 'x'), "MAILADD.DAT is 20.0 MB"},
      {"photo.png", png, "photo.png is not an address book"},
  };
  for (const auto& bad : cases) {
    const std::filesystem::path path = folder.path() / "offered" / bad.fileName;
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, bad.bytes);
    browser.chooseFiles("#open-books", {path.string()});
    EXPECT_TRUE(browser.waitFor("document.querySelector('#status').textContent.includes(" +
                                Json(bad.message).dump() + ")"))
        << browser.evaluate("document.querySelector('#status').textContent");
    std::filesystem::remove(path);
  }
  EXPECT_EQ(savedBook(site, folder.path(), "RETADD.DAT"), book);
  EXPECT_EQ(savedBook(site, folder.path(), "MAILADD.DAT"), book);
}

}  // namespace
}  // namespace kestrun::testing
