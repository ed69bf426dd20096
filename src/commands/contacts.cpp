/*
 * Turns the bytes of a contacts file, read through the platform or held in memory, into a list of
 * contacts. Blocks of bytes go to a line splitter, which calls back with the lines; the first line
 * that is not blank decides which reader takes it and those after it. A malformed file is reported
 * by a thrown ContactsFileError, which both entry points turn into a result with a line and a
 * message. Contacts leave the parser only in finish(), so a file that fails partway gives none.
 */
#include "commands/contacts.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "commands/csv_reader.h"
#include "commands/text_lines.h"
#include "commands/vcard_reader.h"

namespace kestrun::commands {

namespace {

// The lines of a file to the reader its first line calls for: a vCard reader for a file that
// begins with BEGIN:VCARD, a CSV reader for any other.
class ContactsParser {
 public:
  // The callback holds this, so a parser that was copied or moved would send its lines to the old
  // object; it has to stay where it was made.
  explicit ContactsParser(const ColumnChoice& columns)
      : columns_(columns), lines_([this](std::string_view text, int number) { line(text, number); }) {}

  void feed(std::string_view bytes) { lines_.feed(bytes); }

  ContactsReading finish() {
    // The lines are finished before the reader, so that a last line handed over at this point
    // still reaches it; the notes are taken after that.
    lines_.finish();
    ContactsReading reading;
    reading.notes = lines_.notes();
    if (vcard_) {
      vcard_->finish();
      reading.contacts = std::move(vcard_->contacts());
    } else if (csv_) {
      csv_->finish();
      reading.contacts = std::move(csv_->contacts());
    }
    if (reading.contacts.empty()) reading.notes.push_back("no contacts in it");
    return reading;
  }

 private:
  void line(std::string_view text, int number) {
    if (!vcard_ && !csv_) {
      // Blank lines at the start choose no reader. A file with nothing else ends with neither
      // reader made and the note that it has no contacts.
      if (text.find_first_not_of(" \t") == std::string_view::npos) return;
      if (VcardReader::beginsCard(text)) {
        vcard_ = std::make_unique<VcardReader>();
      } else {
        csv_ = std::make_unique<CsvReader>(columns_);
      }
    }
    if (vcard_) {
      vcard_->line(text, number);
    } else {
      csv_->line(text, number);
    }
  }

  ColumnChoice columns_;
  TextLines lines_;
  std::unique_ptr<VcardReader> vcard_;
  std::unique_ptr<CsvReader> csv_;
};

ContactsReading failed(int line, std::string message) {
  ContactsReading reading;
  reading.errorLine = line;
  reading.error = std::move(message);
  return reading;
}

}  // namespace

ContactsReading readContactsFromBytes(std::string_view bytes, const ColumnChoice& columns,
                                      std::size_t block) {
  try {
    ContactsParser parser(columns);
    // block is the step of the loop below, so it must not stay 0. Empty input makes it 1, and the
    // loop does not run.
    if (block == 0) block = std::max<std::size_t>(bytes.size(), 1);
    for (std::size_t at = 0; at < bytes.size(); at += block) parser.feed(bytes.substr(at, block));
    return parser.finish();
  } catch (const ContactsFileError& error) {
    return failed(error.line, error.message);
  }
}

ContactsReading readContacts(platform::FileSystem& files, std::string_view name,
                             const ColumnChoice& columns) {
  platform::Result<std::unique_ptr<platform::File>> opened =
      files.open(name, platform::OpenMode::Read);
  if (!opened.ok()) return failed(0, std::string(errorMessage(opened.error)));
  platform::File& file = *opened.value;
  const platform::Result<std::uint64_t> size = file.size();
  if (!size.ok()) return failed(0, std::string(errorMessage(size.error)));
  if (size.value > kLargestContactsFile) {
    (void)file.close();
    return failed(0, std::to_string(size.value / (1024 * 1024)) +
                         " MiB: larger than a contacts file (256 MiB at most)");
  }
  try {
    ContactsParser parser(columns);
    std::vector<std::uint8_t> block(64 * 1024);
    std::uint64_t total = 0;
    for (;;) {
      const platform::Result<std::size_t> got = file.read(block);
      if (!got.ok()) {
        (void)file.close();
        return failed(0, std::string(errorMessage(got.error)));
      }
      if (got.value == 0) break;
      // The file can grow after its size was asked for, so the bytes that arrive are counted
      // against the limit as well.
      total += got.value;
      if (total > kLargestContactsFile) {
        (void)file.close();
        return failed(0, "larger than a contacts file (256 MiB at most)");
      }
      parser.feed(std::string_view(reinterpret_cast<const char*>(block.data()), got.value));
    }
    (void)file.close();
    return parser.finish();
  } catch (const ContactsFileError& error) {
    (void)file.close();
    return failed(error.line, error.message);
  }
}

}  // namespace kestrun::commands
