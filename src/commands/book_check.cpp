/*
 * Tells where a book file differs from what the program writes or loads, and rewrites such a book.
 * A check reads the bytes, lets scanBook split them into records and hands both to an Analysis,
 * which turns them into findings ordered by offset and numbered by line. A repair runs the same
 * check under the book's lock and stops there if the book passes; otherwise it sets the lines
 * right, scans the result anew and writes the loaded records as a fresh book, with leftover text
 * saved beside it. A check returns a fatal error as a code in its result, while a repair lets it
 * pass to the caller.
 */
#include "commands/book_check.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "books/add_address.h"
#include "books/book_file.h"
#include "commands/book_rewrite.h"
#include "commands/book_scan.h"
#include "commands/bytes_file.h"
#include "commands/text_cp437.h"
#include "common/program_end.h"

namespace kestrun::commands {

namespace {

constexpr char kCtrlZ = 26;
// Must match the stretch at the end of the file in which appendAddress looks for a byte 26 to
// write over.
constexpr std::uint64_t kTailBytes = 128;

// The room the screens give the fields of a book: its names on the choose screen, from
// column 6 (return) or 46 (mailing); the lines of an address on the preview, from column 3 or
// 30. A longer text starts at the beginning of the next row.
struct Room {
  std::size_t chooseName;
  std::size_t previewLine;
  int previewColumn;
};
// Each width is what is left of an 80-column row: from column 6, 80 - 6 + 1 = 75; from 46, 35;
// from 3, 78; from 30, 51.
constexpr Room roomOf(BookKind kind) {
  return kind == BookKind::Return ? Room{75, 78, 3} : Room{35, 51, 30};
}

constexpr const char* kFieldNames[] = {"name", "street", "city", "province", "postal code"};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A field's text as the screens show it, between quotes, cut after 40 characters.
std::string shown(std::string_view cp437) {
  // The cut is made before the conversion, while one byte is still one character, so it can't
  // split a UTF-8 sequence.
  const bool cut = cp437.size() > 40;
  return "\"" + utf8FromCp437(cp437.substr(0, 40)) + (cut ? "...\"" : "\"");
}

// Moves a finding's offset past line ends and blanks to the text itself, so that it gets the line
// number where the text stands. With nothing but white space up to the end, the result is that
// end.
std::uint64_t firstVisible(std::string_view raw, std::uint64_t from, std::uint64_t end) {
  end = std::min<std::uint64_t>(end, raw.size());
  while (from < end && isSpace(raw[from])) ++from;
  return from;
}

std::string controlByteEffect(unsigned byte) {
  switch (byte) {
    case 12:
      return "a byte 12 ejects the envelope";
    case 27:
      return "a byte 27 starts a printer command";
    case 13:
    case 10:
      return "it starts a new line";
    default:
      return "it goes to the printer as it is";
  }
}

// One pass over one book. It keeps a view of the bytes and a reference to the scan, so both must
// outlive it. The bytes may be only the first part of the file, while size and the scan's offsets
// refer to the whole; hence the clamping of offsets before the bytes are touched.
class Analysis {
 public:
  Analysis(std::string_view raw, std::uint64_t size, const BookScan& scan, BookKind kind)
      : raw_(raw), size_(size), scan_(scan), room_(roomOf(kind)) {
    // The first byte 26 ends the data even between quotes, as it does for BookReader.
    const std::size_t mark = raw.find(kCtrlZ);
    dataEnd_ = mark == std::string_view::npos ? raw.size() : mark;
  }

  BookCheck run() {
    // The end comes first because it sets blankTail_, which lookAtLines needs so as not to report
    // the same blank lines twice. Records follow in file order, since splitBefore_ passes from one
    // field to the next, even across records.
    lookAtTheEnd();
    lookAtLines();
    for (std::size_t r = 0; r < scan_.loaded; ++r) lookAtRecord(scan_.records[r]);
    if (findings_.empty()) compareWithWritten();
    return finish();
  }

 private:
  void add(std::uint64_t offset, std::string text) {
    findings_.push_back({offset, 0, std::move(text)});
  }

  std::uint64_t lastLoadedEnd() const {
    return scan_.loaded > 0 ? scan_.records[scan_.loaded - 1].end : 0;
  }

  // What ends the data: a Ctrl-Z, an eleventh address, a load that stops.
  void lookAtTheEnd() {
    // A Ctrl-Z as the very last byte hides nothing and is not reported: in a file of 100 bytes,
    // one at offset 99 passes, while one at 90 hides 9 bytes.
    if (dataEnd_ < raw_.size() && dataEnd_ + 1 < size_) {
      std::string text = "a Ctrl-Z (byte 26): the program reads nothing after it (" +
                         std::to_string(size_ - dataEnd_ - 1) + " bytes)";
      // The mark itself counts: in a file of 500 bytes, offset 372 is the first of the last 128,
      // and a mark at 371 lies before them.
      if (size_ - dataEnd_ > kTailBytes) {
        text +=
            "; and since it lies before the file's last 128 bytes, an address added later goes "
            "to the end of the file, after it, where it is never loaded";
      }
      add(dataEnd_, text);
    }
    if (scan_.records.size() > 10) {
      // The eleventh is named by itself, so 13 records give 2 after it. When the scan stopped
      // counting early, the number is only a lower bound.
      const std::size_t after = scan_.records.size() - 11;
      add(firstVisible(raw_, scan_.records[10].begin, scan_.records[10].end),
          "an eleventh address: the program loads the first ten; this one and the " +
              std::to_string(after) + (scan_.countStopped ? " or more" : "") +
              " after it are never shown or printed");
    }
    const std::uint64_t lastEnd = lastLoadedEnd();
    if (scan_.stop == ErrorCode::InputPastEndOfFile) {
      // Both uses of lastEnd are clamped because the scan may have gone further than the bytes
      // held here, and substr throws when its start lies past the end.
      const std::string_view rest =
          raw_.substr(std::min<std::uint64_t>(lastEnd, dataEnd_), dataEnd_ - std::min<std::uint64_t>(lastEnd, dataEnd_));
      if (std::all_of(rest.begin(), rest.end(), isSpace)) {
        // From here on blank lines belong to this finding, and lookAtLines skips them.
        blankTail_ = lastEnd;
        add(lastEnd,
            "a blank line, or a line end or blanks, after the last address: the program takes it "
            "for the start of one more address, and loading the book stops with \"Input past "
            "end of file\"");
      } else {
        add(firstVisible(raw_, lastEnd, dataEnd_),
            "the address that begins here ends after " + std::to_string(scan_.stopField) +
                " of its five fields: loading the book stops with \"Input past end of file\"");
      }
    } else if (scan_.stop == ErrorCode::OutOfStringSpace) {
      add(firstVisible(raw_, lastEnd, dataEnd_),
          "loading the book stops here with \"Out of string space\": its fields pass the 16 MiB "
          "that the program holds for both books together");
    }
  }

  void lookAtLines() {
    std::uint64_t start = 0;
    while (start < dataEnd_) {
      // Cutting at the end of the data but searching from start keeps the result an offset into
      // the whole text, and hides line feeds behind a Ctrl-Z.
      const std::size_t feed = raw_.substr(0, dataEnd_).find('\n', start);
      const bool ended = feed != std::string_view::npos;
      const std::uint64_t end = ended ? feed : dataEnd_;
      std::string_view content = raw_.substr(start, end - start);
      const bool crlf = ended && !content.empty() && content.back() == '\r';
      // With the CR of a proper line end taken off, a CR still found below stands alone.
      if (crlf) content.remove_suffix(1);
      if (ended && !crlf) {
        add(start, "the line ends with a line feed alone; the program ends its lines with CR LF");
      }
      if (content.find('\r') != std::string_view::npos) {
        add(start, "a carriage return without a line feed after it: the program reads it as a "
                   "line end");
      }
      const bool blank = std::all_of(content.begin(), content.end(), isBlank);
      // Without a blank tail the limit is the largest offset, so every blank line is told.
      if (blank && start < blankTail_) {
        add(start, "a blank line: the program reads it as an empty field, and every later field "
                   "moves one place");
      } else if (!ended && !blank) {
        add(start, "no line end after the last line; the program ends every line with CR LF");
      }
      // After a last line without a line feed this lies past dataEnd_ and ends the loop.
      start = end + 1;
    }
  }

  void lookAtRecord(const ScannedRecord& record) {
    for (std::size_t i = 0; i < kRecordFields.size(); ++i) {
      // The three arrays run in the same field order, so one index gives the place in the file,
      // the value and the name.
      lookAtField(record.fields[i], record.record.*kRecordFields[i], kFieldNames[i]);
    }
    const AddressRecord& a = record.record;
    const std::uint64_t at = firstVisible(raw_, record.begin, record.end);
    if (a.name.size() > room_.chooseName) {
      add(at, "the name is " + std::to_string(a.name.size()) + " characters, more than the " +
                  std::to_string(room_.chooseName) +
                  " that fit on its row of the choose screen: it starts on the next row, and the "
                  "next name is written over it");
    }
    // The preview shows the envelope's lines, not the fields, so city and province are measured
    // together as one line. The name can be told twice, as the choose screen and the preview have
    // different room.
    const std::array<std::string, 4> lines = envelopeLines(a);
    const char* const what[] = {"name", "street", "city and province", "postal code"};
    for (std::size_t n = 0; n < lines.size(); ++n) {
      if (lines[n].size() <= room_.previewLine) continue;
      add(at, "the " + std::string(what[n]) + " is " + std::to_string(lines[n].size()) +
                  " characters, more than the " + std::to_string(room_.previewLine) +
                  " that fit from column " + std::to_string(room_.previewColumn) +
                  " of the preview: it is shown from the start of the next row");
    }
  }

  void lookAtField(const ScannedField& field, const std::string& value, const char* what) {
    const std::uint64_t end = std::min<std::uint64_t>(field.end, raw_.size());
    const std::uint64_t at = firstVisible(raw_, field.begin, end);
    // Blanks first, and the line feeds of a line end that the reader takes for part of this
    // field (lines ended by LF alone, told as such).
    std::uint64_t first = field.begin;
    while (first < end && (raw_[first] == ' ' || raw_[first] == '\n')) ++first;
    const bool afterSplit = splitBefore_;
    // The mark holds for one field only; left set, it would silence the finding about missing
    // quotes for all later fields.
    splitBefore_ = false;
    if (first < end && raw_[first] == '"') {
      if (raw_.substr(field.begin, first - field.begin).find(' ') != std::string_view::npos) {
        add(at, "blanks before a field; the program writes none");
      }
      const std::size_t closing = raw_.substr(0, end).find('"', first + 1);
      if (closing == std::string_view::npos) {
        add(at, "a double quote that is never closed: the " + std::string(what) +
                    " runs to the end of the file");
      } else {
        std::uint64_t after = closing + 1;
        while (after < end && raw_[after] == ' ') ++after;
        if (after > closing + 1) add(at, "blanks after a field; the program writes none");
        // A comma taken with the field would lie between the quote and the field's end. With
        // nothing there and no line end next, the field stopped at the quote itself: "12 "A" St"
        // gives the value 12 and a blank, and A" St" starts the next field.
        const bool nothingAfter = after == end;
        if (nothingAfter && end < dataEnd_ && raw_[end] != '\n' && raw_[end] != '\r') {
          add(at, "a double quote inside a field: the field ends at it as " + shown(value) +
                      ", and what follows begins the next field, so every later field moves one "
                      "place");
          splitBefore_ = true;
        }
      }
    } else if (!afterSplit) {
      // (The rest of a field that a double quote split is told with the split.)
      add(at, "a field without double quotes around it: the program reads it, but writes every "
              "field between quotes");
    }
    // Looked for in the raw bytes, since the value no longer holds it. The length becomes 0 when
    // the field begins past the bytes held.
    if (std::memchr(raw_.data() + field.begin, 0, end - std::min(field.begin, end)) != nullptr) {
      add(at, "a NUL byte, which the program drops");
    }
    // For example, the UTF-8 bytes 195 and 169 of é show as ├⌐, while code page 437 has é as the
    // single byte 130.
    if (looksLikeUtf8(value)) {
      const Cp437Text again = cp437FromUtf8(value, true);
      add(at, "UTF-8 text: " + shown(again.bytes) + " shows and prints as " + shown(value) +
                  "; kestrun check --repair writes it in code page 437");
    }
    // A set, so a control byte that occurs many times in a field is told once.
    std::set<unsigned> controls;
    for (char c : value) {
      // Where char is signed, bytes from 128 up are negative and would pass for control bytes
      // without this cast.
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 32 || byte == 127) controls.insert(byte);
    }
    for (unsigned byte : controls) {
      // A field holding both CR and LF gives the same text twice here; finish() keeps one of them.
      if (byte == 13 || byte == 10) {
        add(at, "a line break inside the " + std::string(what) + ": it starts a new line on "
                "the envelope");
      } else {
        add(at, "a control byte " + std::to_string(byte) + " in the " + what + ": " +
                    controlByteEffect(byte));
      }
    }
  }

  // Nothing found: the bytes must then be the record lines the program writes.
  void compareWithWritten() {
    std::string written;
    for (std::size_t r = 0; r < scan_.loaded; ++r) written += recordLine(scan_.records[r].record);
    const std::string_view data = raw_.substr(0, dataEnd_);
    if (data == written) return;
    // The four-iterator form stops at the end of the shorter text, so when one is the start of the
    // other, the finding points to where the shorter one ends.
    const auto differ = std::mismatch(data.begin(), data.end(), written.begin(), written.end());
    add(static_cast<std::uint64_t>(differ.first - data.begin()),
        "not as the program writes a book from here on");
  }

  BookCheck finish() {
    // Findings come in by kind, not by place. The stable sort keeps those at the same offset in
    // the order they were added.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const BookFinding& a, const BookFinding& b) { return a.offset < b.offset; });
    // Lines, counted as the findings go: the whole file is in memory unless it is too large.
    std::uint64_t counted = 0;
    int line = 1;
    BookCheck check;
    std::set<std::pair<int, std::string>> told;
    for (BookFinding& finding : findings_) {
      const std::uint64_t upTo = std::min<std::uint64_t>(finding.offset, raw_.size());
      if (upTo >= counted) {
        line += static_cast<int>(std::count(raw_.begin() + static_cast<std::ptrdiff_t>(counted),
                                            raw_.begin() + static_cast<std::ptrdiff_t>(upTo), '\n'));
        counted = upTo;
      }
      // Past the bytes held the line can't be counted, and 0 stands for that.
      finding.line = finding.offset <= raw_.size() ? line : 0;
      // Said once a line.
      if (told.insert({finding.line, finding.text}).second) check.findings.push_back(finding);
    }
    check.loaded = scan_.loaded;
    return check;
  }

  std::string_view raw_;
  std::uint64_t size_;
  const BookScan& scan_;
  Room room_;
  std::uint64_t dataEnd_ = 0;
  std::uint64_t blankTail_ = UINT64_MAX;  // the blank end that stops the load
  bool splitBefore_ = false;               // the field before was split by a double quote
  std::vector<BookFinding> findings_;
};

// The bytes before the first Ctrl-Z with every line ended by CR LF and the blank lines out.
std::string withLinesSetRight(std::string_view data) {
  std::string text;
  std::size_t start = 0;
  while (start < data.size()) {
    const std::size_t feed = data.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? data.size() : feed;
    std::string_view line = data.substr(start, end - start);
    // Taking the CR off first makes both kinds of line end come out alike, and lets a line of CR
    // alone count as blank. A last line without a line end gains one.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!std::all_of(line.begin(), line.end(), isBlank)) {
      text += line;
      text += "\r\n";
    }
    start = end + 1;
  }
  return text;
}

}  // namespace

// Only the part after the last slash counts, and ASCII case does not: data/RetAdd.dat is the
// return book. Any other name is taken for a mailing book.
BookKind bookKindOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return base == "RETADD.DAT" ? BookKind::Return : BookKind::Mailing;
}

BookCheck checkBookBytes(std::string_view bytes, BookKind kind) {
  // Wrapped as a file, the bytes go through the same scan as a book on disk.
  BytesFile file(bytes);
  const BookScan scan = scanBook(file);
  return Analysis(bytes, bytes.size(), scan, kind).run();
}

// A failed open or a FatalError while reading comes back in unreadable, with no findings, instead
// of being raised.
BookCheck checkBook(platform::FileSystem& files, std::string_view name) {
  BookCheck failed;
  platform::Result<std::unique_ptr<platform::File>> opened =
      files.open(name, platform::OpenMode::Read);
  if (!opened.ok()) {
    failed.unreadable = opened.error;
    return failed;
  }
  platform::File& file = *opened.value;
  try {
    const platform::Result<std::uint64_t> size = file.size();
    if (!size.ok()) raiseFatal(size.error);
    if (size.value <= kLargestCheckedBook) {
      const std::string bytes = readWholeFile(file, kLargestCheckedBook);
      (void)file.close();
      return checkBookBytes(bytes, bookKindOf(name));
    }
    // Too large to hold: the load is read from the file; its lines are looked at in its first
    // part.
    const std::string start = readFileStart(file, kLargestCheckedBook);
    // Reading the first part moved the file's position; the scan has to begin at the first byte.
    raiseOnError(file.seek(0));
    const BookScan scan = scanBook(file);
    (void)file.close();
    // The true size goes with the shortened text, so the count of bytes hidden by a Ctrl-Z covers
    // the whole file.
    BookCheck result = Analysis(start, size.value, scan, bookKindOf(name)).run();
    // Put in after run() has sorted and numbered, so it stays first. The shift rounds down:
    // 100,000,000 bytes are told as 95 MiB.
    result.findings.insert(result.findings.begin(),
                           BookFinding{0, 1,
                                       "the book is " + std::to_string(size.value >> 20) +
                                           " MiB: its lines are looked at in its first 64 MiB "
                                           "only"});
    return result;
  } catch (const FatalError& error) {
    (void)file.close();
    failed.unreadable = error.code;
    return failed;
  }
}

// The lock is taken before the book is read and given up only after the new one is in place, so
// the records written come from the bytes read under it.
BookRepair repairBook(platform::FileSystem& files, std::string_view name) {
  BookRepair repair;
  std::unique_ptr<platform::File> locked =
      openLockedBook(files, name, platform::OpenMode::ReadWrite);
  const std::string raw = readWholeFile(*locked, kLargestCheckedBook);
  if (checkBookBytes(raw, bookKindOf(name)).clean()) {
    raiseOnError(locked->close());
    return repair;
  }
  const std::size_t mark = raw.find(kCtrlZ);
  const std::size_t dataEnd = mark == std::string::npos ? raw.size() : mark;
  // Done before the scan, so that blank lines no longer shift fields or stop the load, and
  // addresses after them can be kept.
  const std::string data = withLinesSetRight(std::string_view(raw).substr(0, dataEnd));
  BytesFile dataFile(data);
  const BookScan scan = scanBook(dataFile);
  repair.kept = scan.loaded;
  // An offset into data, whose line ends have been changed, and so not valid in raw.
  const std::uint64_t keptEnd = scan.loaded > 0 ? scan.records[scan.loaded - 1].end : 0;

  std::string book;
  for (std::size_t r = 0; r < scan.loaded; ++r) {
    AddressRecord record = scan.records[r].record;
    for (std::size_t i = 0; i < kRecordFields.size(); ++i) {
      std::string& value = record.*kRecordFields[i];
      if (looksLikeUtf8(value)) {
        const Cp437Text text = cp437FromUtf8(value, true);
        // Each field converted with a loss gets a note with its address number, counted from 1.
        if (!text.refused.empty()) {
          repair.notes.push_back("address " + std::to_string(r + 1) + ": the " + kFieldNames[i] +
                                 " held " + describeCharacter(text.refused) +
                                 ", which code page 437 has no place for; it is now ?");
        }
        value = text.bytes;
      }
      value = storableField(std::move(value));
    }
    book += recordLine(record);
  }

  // Everything the new book leaves out: the text after the last loaded record, such as an eleventh
  // address, and the original bytes from the Ctrl-Z on.
  const std::string rest = data.substr(static_cast<std::size_t>(keptEnd)) + raw.substr(dataEnd);
  // White space and Ctrl-Z alone are not worth a file and are dropped.
  const bool restHolds = std::any_of(rest.begin(), rest.end(),
                                     [](char c) { return !isSpace(c) && c != kCtrlZ; });
  if (restHolds) {
    repair.rest = freeName(files, std::string(name) + ".rest");
    // Written before the book is replaced, so the text left out already has its own file when the
    // old book gives way.
    writeBeside(
        files, repair.rest, [&](platform::File& file) { writeBytes(file, rest); }, name);
  }
  repair.backup =
      replaceBook(files, name, *locked, [&](platform::File& file) { writeBytes(file, book); });
  repair.repaired = true;
  // Closed last, since replaceBook works with the locked file.
  raiseOnError(locked->close());
  return repair;
}

}  // namespace kestrun::commands
