// The commands beside the program, through the built binary on real files: a phone's vCard
// imported and shown by the choose screen, a book locked by a running program, remove while
// another kestrun adds, merge to a file, a PDF and an IPP printer, a file of 1 GB, the
// locale's character set and the progress on a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrun_session.h"
#include "support/ipp_printer.h"
#include "support/pdf_pages.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;
using kestrun::testing::Outcome;
using kestrun::testing::ProgramOptions;
using kestrun::testing::ProgramSession;
using kestrun::testing::programOptions;
using kestrun::testing::readFile;
using kestrun::testing::runProgram;
using kestrun::testing::TempDirectory;
using kestrun::testing::writeFile;

std::string record(const std::string& name, const std::string& street, const std::string& city,
                   const std::string& province, const std::string& code) {
  return "\"" + name + "\",\"" + street + "\",\"" + city + "\",\"" + province + "\",\"" + code +
         "\"\r\n";
}

// A card as a phone exports it: vCard 3.0, CR LF, the name in parts and whole, a telephone
// number, long lines folded after 75 bytes.
std::string phoneCard(const std::string& family, const std::string& given,
                      const std::string& street, const std::string& city) {
  const auto folded = [](std::string line) {
    std::string text;
    while (line.size() > 75) {
      std::size_t cut = 75;
      while ((static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      text += line.substr(0, cut) + "\r\n ";
      line = line.substr(cut);
    }
    return text + line + "\r\n";
  };
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Made Up//Phone Contacts 12//EN\r\n";
  card += "N:" + family + ";" + given + ";;;\r\n";
  card += "FN:" + given + " " + family + "\r\n";
  card += "TEL;TYPE=CELL:+1 555 0100\r\n";
  if (!street.empty()) {
    card += folded("item1.ADR;TYPE=HOME;TYPE=pref:;;" + street + ";" + city +
                   ";QC;J0E 1V0;Canada");
    card += "item1.X-ABADR:ca\r\n";
  }
  card += folded("NOTE:Met at the spring fair; likes envelopes addressed by hand rather than "
                 "printed labels, says " + given + ".");
  return card + "END:VCARD\r\n";
}

struct PhoneContact {
  std::string family, given, street, city;
};
const std::vector<PhoneContact> kPhone = {
    {"Ñandú", "José", "12 Rue Cartier", "Lac-Brome"},
    {"Brontë", "Zoë", "4 Chemin du Lac-Saint-François-Xavier-de-Brompton", "Brompton"},
    {"Lefèvre", "François", "88 Rue de l'Église", "Sutton"},
    {"Ode", "Kim", "", ""},
    {"Dubé", "Chloé", "7 Rang Sainte-Émilie", "Knowlton"},
    {"Kjær", "Søren", "3 Boulevard Kjær", "Magog"},
    {"Núñez", "Ana María", "19 Rue Principale", "Cowansville"},
    {"Ångström", "Björn", "2 Côte de la Montagne", "Bromont"},
    {"Shah", "Ravi", "", ""},
    {"Côté", "Renée", "60 Rue Lakeside", "Frelighsburg"},
    {"Weiß", "Jürgen", "5 Rue Dépôt", "Dunham"},
    {"Gagné", "Émile", "11 Rue Ménard", "Farnham"},
};

TEST(CommandsEndToEnd, APhonesVcardGoesIntoTheMailingBookAndTheChooseScreen) {
  TempDirectory folder;
  std::string vcf;
  std::string refused;
  for (const PhoneContact& c : kPhone) {
    const long line = 1 + std::count(vcf.begin(), vcf.end(), '\n');
    if (c.street.empty()) {
      refused += "kestrun import: phone.vcf:" + std::to_string(line) + ": " + c.given + " " +
                 c.family + ": not added: no postal address\n";
    }
    vcf += phoneCard(c.family, c.given, c.street, c.city);
  }
  writeFile(folder.path() / "phone.vcf", vcf);
  writeFile(folder.path() / "RETADD.DAT", record("Ada Hill", "12 Fern Row", "Port Alder", "BC", "V0N"));
  writeFile(folder.path() / "MAILADD.DAT", "");

  const Outcome imported = runProgram(folder.path(), {"import", "phone.vcf", "--into", "mailing"},
                                      {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(imported.status, 1);  // two contacts did not go in
  EXPECT_EQ(imported.err, refused);
  EXPECT_NE(imported.out.find("MAILADD.DAT: 10 addresses added; 10 of 10 in the book:\n"
                              "  1. José Ñandú\n"),
            std::string::npos)
      << imported.out;
  EXPECT_NE(imported.out.find("  5. Soren Kjær  (Søren Kjær)\n"), std::string::npos);
  const std::string book = readFile(folder.path() / "MAILADD.DAT");
  EXPECT_EQ(book.substr(0, book.find("\r\n") + 2),
            record("Jos\x82 \xA5" "and\xA3", "12 Rue Cartier", "Lac-Brome", "QC", "J0E 1V0 Canada"));

  ProgramOptions options;
  options.files = {{"RETADD.DAT", readFile(folder.path() / "RETADD.DAT")}, {"MAILADD.DAT", book}};
  options.environment = {"LC_ALL=C.UTF-8"};
  ProgramSession tmux(options);
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  tmux.sendText("1");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("RETURN ADDRESS FOR #")) << tmux.capture();
  int n = 0;
  for (const PhoneContact& c : kPhone) {
    if (c.street.empty()) continue;
    ++n;
    std::string name = c.given + " " + c.family;
    // The letter that code page 437 lacks, as the book holds it.
    if (const std::size_t o = name.find("ø"); o != std::string::npos) name.replace(o, 2, "o");
    const std::string label = n < 10 ? std::to_string(n) + ".  " : "10. ";
    const std::string row = tmux.row(4 + n);
    EXPECT_NE(row.find(label + name), std::string::npos) << row;
  }
  EXPECT_EQ(n, 10);
}

// Holds the lock that a book's writers take, as another running program does.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& book) : fd_(::open(book.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &request) == 0;
  }
  ~HeldLock() { release(); }
  bool held() const { return held_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

// The process has `file` open for reading and writing: it is waiting for the book's lock.
bool hasOpenToWrite(pid_t pid, const fs::path& file) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    if (fs::read_symlink(entry.path(), error) != fs::canonical(file, error)) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                       entry.path().filename().string());
    for (std::string line; std::getline(info, line);) {
      if (line.starts_with("flags:") && (std::stoul(line.substr(6), nullptr, 8) & O_ACCMODE) == O_RDWR) {
        return true;
      }
    }
  }
  return false;
}

TEST(CommandsEndToEnd, ALockedBookIsWaitedForThreeSecondsAndLeftAsItWas) {
  TempDirectory folder;
  const std::string old = record("Old One", "1 Elm", "Tarrow", "ON", "K0A");
  writeFile(folder.path() / "MAILADD.DAT", old);
  writeFile(folder.path() / "new.csv", "Name,Street,City\r\nAnn,1 A St,Ajax\r\n");
  HeldLock lock(folder.path() / "MAILADD.DAT");
  ASSERT_TRUE(lock.held());
  const auto start = std::chrono::steady_clock::now();
  const Outcome imported = runProgram(folder.path(), {"import", "new.csv", "--into", "mailing"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(imported.status, 1);
  EXPECT_NE(imported.err.find("kestrun import: MAILADD.DAT: Permission denied: another program "
                              "is adding to the book (its lock was waited for 3 seconds)"),
            std::string::npos)
      << imported.err;
  EXPECT_GE(seconds, 2.9);
  EXPECT_EQ(readFile(folder.path() / "MAILADD.DAT"), old);
  EXPECT_NE(runProgram(folder.path(), {"remove", "mailing", "1"}).err.find("Permission denied"),
            std::string::npos);
  EXPECT_EQ(readFile(folder.path() / "MAILADD.DAT"), old);
}

TEST(CommandsEndToEnd, RemoveWhileAnotherKestrunAddsLosesNeitherChange) {
  // Both wait for the lock that the test holds; let go, they take it in either order.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TempDirectory folder;
    const fs::path book = folder.path() / "MAILADD.DAT";
    const std::string first = record("First", "1 Elm", "Tarrow", "ON", "K0A");
    const std::string second = " \"Second\" ,\"2 Elm\",\"Tarrow\",\"ON\",\"K0A\"\r\n";
    writeFile(book, first + second);
    writeFile(folder.path() / "new.csv", "Name,Street,City\r\nAdded Meanwhile,9 Elm,Tarrow\r\n");
    HeldLock lock(book);
    ASSERT_TRUE(lock.held());
    kestrun::testing::ChildOptions options = programOptions(folder.path());
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    options.output = quiet;
    options.error = quiet;
    const std::vector<std::string> add{KESTRUN_BINARY, "import", "new.csv", "--into", "mailing"};
    const std::vector<std::string> remove{KESTRUN_BINARY, "remove", "mailing", "1"};
    const pid_t a = kestrun::testing::startChild(round % 2 == 0 ? add : remove, options).pid;
    const pid_t b = kestrun::testing::startChild(round % 2 == 0 ? remove : add, options).pid;
    ::close(quiet);
    EXPECT_TRUE(kestrun::testing::waitUntil(
        [&] { return hasOpenToWrite(a, book) && hasOpenToWrite(b, book); },
        std::chrono::milliseconds(2500)));
    lock.release();
    EXPECT_EQ(kestrun::testing::waitChild(a), 0);
    EXPECT_EQ(kestrun::testing::waitChild(b), 0);
    EXPECT_EQ(readFile(book), second + record("Added Meanwhile", "9 Elm", "Tarrow", "", ""));
  }
}

// One envelope's stream with Ada Hill's return address, for a mailing address that fits.
std::string envelopeTo(const std::vector<std::string>& lines) {
  std::string bytes = std::string("\x1b(s0p12h6T") + '\0' + "\r\n";
  for (const char* line : {"Ada Hill", "12 Fern Row", "Port Alder BC", "V0N 1A0"}) {
    bytes += std::string(line) + "\r\n";
  }
  bytes += "\r\n\r\n\r\n\r\n" + std::string("\x1b(s1p4101T") + '\0' + "\r\n";
  for (const std::string& line : lines) bytes += std::string(49, ' ') + line + "\r\n";
  return bytes + "\x0c\r\n\x1b" "E\r\n";
}

struct MergeFolder {
  TempDirectory folder;
  MergeFolder() {
    writeFile(folder.path() / "RETADD.DAT",
              record("Ada Hill", "12 Fern Row", "Port Alder", "BC", "V0N 1A0"));
    writeFile(folder.path() / "list.csv",
              "Name,Street,City,Province,Postal Code\r\n"
              "Lena Marchand,88 Rue Cartier,Lac-Brome,ON,E4L 1B2\r\n"
              "Bo Tran,8 Pine Ct,Lissom,BC,V0N 2P0\r\n");
  }
  const fs::path& path() const { return folder.path(); }
};

const std::vector<std::string> kLena = {"Lena Marchand", "88 Rue Cartier", "Lac-Brome ON",
                                        "E4L 1B2"};
const std::vector<std::string> kBo = {"Bo Tran", "8 Pine Ct", "Lissom BC", "V0N 2P0"};

TEST(CommandsEndToEnd, MergeToAFileSendsTheProgramsStreams) {
  MergeFolder merge;
  const Outcome merged = runProgram(merge.path(), {"merge", "list.csv", "--to", "file:out.prn"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, "2 envelopes printed\n");
  EXPECT_EQ(readFile(merge.path() / "out.prn"), envelopeTo(kLena) + envelopeTo(kBo));
  // From the second envelope on, to the printer KESTRUN_LPT1 names.
  const Outcome again =
      runProgram(merge.path(), {"merge", "list.csv", "--from", "2"}, {"KESTRUN_LPT1=file:again.prn"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(readFile(merge.path() / "again.prn"), envelopeTo(kBo));
  // Or the settings file's printer, as the program has it.
  fs::create_directories(merge.path() / ".config" / "kestrun");
  writeFile(merge.path() / ".config" / "kestrun" / "kestrun.conf", "printer = file:set.prn\n");
  const Outcome set = runProgram(merge.path(), {"merge", "list.csv", "--from", "2"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(readFile(merge.path() / "set.prn"), envelopeTo(kBo));
}

TEST(CommandsEndToEnd, MergeToPdfIsOneFileOfAPagePerEnvelope) {
  MergeFolder merge;
  writeFile(merge.path() / "out.pdf", "an earlier file");
  const Outcome merged = runProgram(merge.path(), {"merge", "list.csv", "--to", "pdf:out.pdf"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  const auto pages = kestrun::testing::pdfWords((merge.path() / "out.pdf").string());
  ASSERT_EQ(pages.size(), 2u);
  for (std::size_t page = 0; page < pages.size(); ++page) {
    std::string words;
    for (const auto& word : pages[page]) words += word.text + " ";
    EXPECT_EQ(words.find("Ada Hill 12 Fern Row Port Alder BC V0N 1A0 "), 0u) << words;
    EXPECT_NE(words.find(page == 0 ? "Lena Marchand 88 Rue Cartier" : "Bo Tran 8 Pine Ct"),
              std::string::npos)
        << words;
  }
  // Nothing but the PDF is left beside it.
  for (const auto& entry : fs::directory_iterator(merge.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".kestrun"), std::string::npos);
  }
}

TEST(CommandsEndToEnd, MergeToAnIppPrinterIsAJobPerEnvelope) {
  for (const char* program : {kestrun::testing::kIppEvePrinter, kestrun::testing::kDbusDaemon}) {
    if (::access(program, X_OK) != 0) GTEST_SKIP() << "ippeveprinter or dbus-daemon is missing";
  }
  kestrun::testing::PrivateSystemBus bus;
  ASSERT_TRUE(bus.up());
  kestrun::testing::IppEvePrinter printer(bus, {{"application/vnd.hp-PCL"}, "", ""});
  ASSERT_TRUE(printer.awaitReady());
  MergeFolder merge;
  const Outcome merged = runProgram(merge.path(), {"merge", "list.csv", "--to", printer.uri()});
  EXPECT_EQ(merged.status, 0) << merged.err;
  const std::vector<fs::path> jobs = printer.documents();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(readFile(jobs[0]), envelopeTo(kLena));
  // Every job after the first starts where the reset left the paper: its stream is the same.
  EXPECT_EQ(readFile(jobs[1]), envelopeTo(kBo));
}

TEST(CommandsEndToEnd, MergeShowsItsProgressOnATerminal) {
  MergeFolder merge;
  kestrun::testing::ChildOptions options = programOptions(merge.path());
  options.pseudoTerminal = std::make_pair(80, 25);
  const kestrun::testing::Child child = kestrun::testing::startChild(
      {KESTRUN_BINARY, "merge", "list.csv", "--to", "file:out.prn"}, options);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(child.terminal);
  EXPECT_EQ(kestrun::testing::waitChild(child.pid), 0);
  EXPECT_NE(shown.find("\rkestrun merge: envelope 1 of 2, "), std::string::npos) << shown;
  EXPECT_NE(shown.find("2 envelopes printed"), std::string::npos);
}

TEST(CommandsEndToEnd, AFileOfAGigabyteIsRefusedAtOnce) {
  TempDirectory folder;
  {
    std::ofstream(folder.path() / "huge.csv") << "Name,Street,City\r\n";
  }
  fs::resize_file(folder.path() / "huge.csv", std::uintmax_t{1} << 30);  // sparse
  writeFile(folder.path() / "MAILADD.DAT", "");
  // Refused by its size, before a byte of it is read.
  const Outcome imported = runProgram(folder.path(), {"import", "huge.csv", "--into", "mailing"});
  EXPECT_EQ(imported.status, 1);
  EXPECT_EQ(imported.err,
            "kestrun import: huge.csv: 1024 MiB: larger than a contacts file (256 MiB at most); "
            "nothing of it is added\n");
  EXPECT_EQ(readFile(folder.path() / "MAILADD.DAT"), "");
}

TEST(CommandsEndToEnd, ListFollowsTheLocalesCharacterSet) {
  TempDirectory folder;
  writeFile(folder.path() / "RETADD.DAT", record("Jos\x82 \xA5" "and\xA3", "1 Elm", "T", "ON", "K"));
  const Outcome utf8 = runProgram(folder.path(), {"list", "return"}, {"LC_ALL=C.UTF-8"});
  EXPECT_NE(utf8.out.find(" 1. José Ñandú\n"), std::string::npos) << utf8.out;
  const Outcome ascii = runProgram(folder.path(), {"list", "return"}, {"LC_ALL=C"});
  EXPECT_NE(ascii.out.find(" 1. Jos? ?and?\n"), std::string::npos) << ascii.out;
  // CSV is UTF-8 whatever the locale.
  EXPECT_NE(runProgram(folder.path(), {"list", "--format", "csv", "return"}, {"LC_ALL=C"})
                .out.find("José Ñandú"),
            std::string::npos);
}

TEST(CommandsEndToEnd, TheBooksAreWhereTheProgramFindsThem) {
  TempDirectory folder;
  writeFile(folder.path() / "RETADD.DAT", record("Here Only", "1 Elm", "T", "ON", "K"));
  fs::create_directories(folder.path() / "home" / "envelopes");
  writeFile(folder.path() / "home" / "envelopes" / "RETADD.DAT",
            record("Kept Away", "2 Oak", "U", "ON", "L"));
  fs::create_directories(folder.path() / "other");
  writeFile(folder.path() / "other" / "RETADD.DAT", record("Named Here", "3 Ash", "V", "ON", "M"));
  fs::create_directories(folder.path() / ".config" / "kestrun");
  const fs::path settings = folder.path() / ".config" / "kestrun" / "kestrun.conf";
  writeFile(settings, "books = ~/envelopes\n");
  const std::vector<std::string> home{"HOME=" + (folder.path() / "home").string()};

  // The settings file's folder, with ~ the home folder; --books over it.
  const Outcome set = runProgram(folder.path(), {"list", "return"}, home);
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_NE(set.out.find(" 1. Kept Away\n"), std::string::npos) << set.out;
  const Outcome given = runProgram(folder.path(), {"list", "--books", "other", "return"}, home);
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_NE(given.out.find(" 1. Named Here\n"), std::string::npos) << given.out;

  // A folder that is none is named with where it was given, and nothing is done.
  writeFile(settings, "books = ~/gone\n");
  const Outcome gone = runProgram(folder.path(), {"remove", "return", "1"}, home);
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "kestrun remove: " + settings.string() + ": books: " +
                          (folder.path() / "home" / "gone").string() +
                          " is not a folder; nothing is done\n");
  const Outcome file = runProgram(folder.path(), {"list", "--books", "RETADD.DAT"}, home);
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "kestrun list: --books: RETADD.DAT is not a folder; nothing is done\n");
  EXPECT_EQ(readFile(folder.path() / "RETADD.DAT"), record("Here Only", "1 Elm", "T", "ON", "K"));
}

}  // namespace
