// The envelope's byte stream, through the channel onto the in-memory printer.

#include <gtest/gtest.h>

#include <string>

#include "app/main_menu.h"
#include "app/program.h"
#include "envelope/print_job.h"
#include "envelope/printer_channel.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/memory_printer.h"
#include "support/fatal_error.h"

namespace kestrun {
namespace {

using platform::MemoryPrinter;

// Prints envelopes through a PrinterChannel onto a MemoryPrinter and compares the recorded bytes
// with a stream put together by hand. The expected streams pin down how the channel tracks its
// column: where lines break, when an item moves to a fresh line, and how control bytes count.
// Other tests read the printer's counters for opens, writes, jobs and closes. The last ones make
// the printer fail at a chosen point and check that the error comes out and that the bytes stop
// there.
const std::string kCrLf = "\r\n";
// The NUL is appended as a char because a std::string built from a literal ends at the first NUL.
// With it the sequence is 11 bytes, the 11 items counted in EachOperationIsOneWrite.
const std::string kFixedFontLine = std::string("\x1b(s0p12h6T") + '\0' + kCrLf;
const std::string kProportionalFontLine = std::string("\x1b(s1p4101T") + '\0' + kCrLf;
// Position 50 counts from 1, so reaching it from the margin takes 49 blanks. That leaves 31
// columns of an 80-column line for a mailing item.
const std::string kIndent(49, ' ');

std::string bytesOf(const MemoryPrinter& printer) {
  return std::string(printer.bytes.begin(), printer.bytes.end());
}

// The whole stream around the address lines as they should come out, line ends included.
std::string envelope(const std::string& returnLines, const std::string& mailingLines) {
  // The four bare line ends separate the two addresses. In the reset line, ESC and E are separate
  // literals because E is a hex digit and would be read as part of the \x escape.
  return kFixedFontLine + returnLines + kCrLf + kCrLf + kCrLf + kCrLf + kProportionalFontLine +
         mailingLines + "\x0c" + kCrLf + "\x1b" + "E" + kCrLf;
}

std::string text(std::size_t length, char c = 'x') { return std::string(length, c); }

// The fields are name, street, city, province and postal code; city and province print joined by a
// blank on one line. The last two are the same for every tag, so the tag shows in the first three.
AddressRecord plain(const std::string& tag) {
  return {tag + " Name", tag + " Street", tag + " City", "ON", "K1A 0B1"};
}

// Both expected texts carry their own line ends. An empty address still gives four lines, the
// third holding the blank that joins city and province.
struct StreamCase {
  const char* name;
  AddressRecord from;
  AddressRecord to;
  std::string returnLines;
  std::string mailingLines;
};

// After the 49-column indent, 30 bytes end at column 79 and get one line end. 31 bytes reach 80,
// so the line ends by itself and the usual line end leaves an empty line. 32 would reach 81, so a
// line end comes first and the text starts at the margin. Text that starts at the margin is broken
// after 80 columns.
TEST(PrinterStream, WholeStreamForEachCase) {
  const AddressRecord p = plain("P");
  // clang-format off
  const StreamCase cases[] = {
      {"fields that fit", plain("R"), plain("M"),
       "R Name\r\nR Street\r\nR City ON\r\nK1A 0B1\r\n",
       kIndent + "M Name\r\n" + kIndent + "M Street\r\n" + kIndent + "M City ON\r\n" + kIndent +
           "K1A 0B1\r\n"},
      {"return text of 80 bytes ends its line and leaves an empty one",
       {text(80), "", "", "", ""}, {},
       text(80) + "\r\n\r\n\r\n \r\n\r\n",
       kIndent + kCrLf + kIndent + kCrLf + kIndent + " " + kCrLf + kIndent + kCrLf},
      {"return text longer than a line breaks every 80 bytes",
       {text(170), "", "", "", ""}, p,
       text(80) + kCrLf + text(80) + kCrLf + text(10) + "\r\n\r\n \r\n\r\n",
       kIndent + "P Name\r\n" + kIndent + "P Street\r\n" + kIndent + "P City ON\r\n" + kIndent +
           "K1A 0B1\r\n"},
      {"mailing texts of 30, 31 and 32 bytes", {},
       {text(30, 'a'), text(31, 'b'), "", "", text(32, 'd')},
       "\r\n\r\n \r\n\r\n",
       kIndent + text(30, 'a') + kCrLf + kIndent + text(31, 'b') + kCrLf + kCrLf + kIndent +
           " " + kCrLf + kIndent + kCrLf + text(32, 'd') + kCrLf},
      {"mailing text longer than a line starts at the margin and breaks at 80", {},
       {text(200), "", "", "", ""}, "\r\n\r\n \r\n\r\n",
       kIndent + kCrLf + text(80) + kCrLf + text(80) + kCrLf + text(40) + kCrLf + kIndent +
           kCrLf + kIndent + " " + kCrLf + kIndent + kCrLf},
      {"joined city and province judged as one item", {},
       {"N", "S", text(20, 'c'), text(15, 'p'), "Z"}, "\r\n\r\n \r\n\r\n",
       kIndent + "N\r\n" + kIndent + "S\r\n" + kIndent + kCrLf + text(20, 'c') + " " +
           text(15, 'p') + kCrLf + kIndent + "Z\r\n"},
      {"control bytes pass unchanged and uncounted",
       {"A\x0c" "B", "E\x1b" "&l1O", "ab\rcd", "", "Q"},
       // 31 bytes with one ESC fits after the indent and leaves the column at 79; 32 bytes
       // with two control bytes do not fit, though only 30 of them are printable.
       {"\x1b" + text(30, 'f'), "\x1b\x1b" + text(30, 'g'), "", "", "\b" + text(31, 'h')},
       "A\x0c" "B\r\nE\x1b&l1O\r\nab\r\ncd \r\nQ\r\n",
       kIndent + "\x1b" + text(30, 'f') + kCrLf + kIndent + kCrLf + "\x1b\x1b" + text(30, 'g') +
           kCrLf + kIndent + " " + kCrLf + kIndent + kCrLf + "\b" + text(31, 'h') + kCrLf},
      {"a backspace gives a position back", {text(40) + "\b" + text(40), "", "", "", ""}, p,
       text(40) + "\b" + text(40) + "\r\n\r\n \r\n\r\n",
       kIndent + "P Name\r\n" + kIndent + "P Street\r\n" + kIndent + "P City ON\r\n" + kIndent +
           "K1A 0B1\r\n"},
  };
  // clang-format on
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPrinter printer;
    PrinterChannel channel(printer);
    Books books;
    // Different slots for the two books, so a choice applied to the wrong book would print an
    // empty address.
    books.returnBook.slots[3] = c.from;
    books.mailingBook.slots[7] = c.to;
    books.returnChoice = 3;
    books.mailingChoice = 7;
    printEnvelope(channel, books);
    EXPECT_EQ(bytesOf(printer), envelope(c.returnLines, c.mailingLines));
    EXPECT_EQ(printer.jobs, 1);
    // The job leaves the channel at the start of a line: the next envelope is the same bytes.
    printEnvelope(channel, books);
    EXPECT_EQ(bytesOf(printer),
              envelope(c.returnLines, c.mailingLines) + envelope(c.returnLines, c.mailingLines));
  }
}

TEST(PrinterStream, NeitherAddressChosenPrintsEmptyFields) {
  MemoryPrinter printer;
  PrinterChannel channel(printer);
  Books books;
  // Both books have an address in slot 1 while the choices keep their defaults, so falling back to
  // the first slot would show in the output.
  books.returnBook.slots[1] = plain("R");
  books.mailingBook.slots[1] = plain("M");
  printEnvelope(channel, books);
  EXPECT_EQ(bytesOf(printer),
            envelope("\r\n\r\n \r\n\r\n",
                     kIndent + kCrLf + kIndent + kCrLf + kIndent + " " + kCrLf + kIndent + kCrLf));
}

TEST(PrinterStream, ChoicesRoundToNearestWithHalvesToEven) {
  // Halves are exact in a float, so these are true ties: 2.5 goes to 2 and 3.5 to 4. Plain
  // rounding up would choose slot 3 for 2.5.
  const std::pair<float, int> cases[] = {{1.5f, 2},  {2.5f, 2},  {3.5f, 4},  {9.5f, 10},
                                         {1.49f, 1}, {2.51f, 3}, {9.7f, 10}, {10.0f, 10}};
  for (const auto& [choice, slot] : cases) {
    SCOPED_TRACE(choice);
    MemoryPrinter printer;
    PrinterChannel channel(printer);
    Books books;
    // Puts its own number into each slot's text, so the printed lines tell which slot was chosen.
    for (int n = 1; n <= 10; ++n) {
      books.returnBook.slots[static_cast<std::size_t>(n)] = plain("R" + std::to_string(n));
      books.mailingBook.slots[static_cast<std::size_t>(n)] = plain("M" + std::to_string(n));
    }
    books.returnChoice = choice;
    books.mailingChoice = choice;
    printEnvelope(channel, books);
    const std::string r = "R" + std::to_string(slot);
    const std::string m = "M" + std::to_string(slot);
    EXPECT_EQ(bytesOf(printer),
              envelope(r + " Name\r\n" + r + " Street\r\n" + r + " City ON\r\nK1A 0B1\r\n",
                       kIndent + m + " Name\r\n" + kIndent + m + " Street\r\n" + kIndent + m +
                           " City ON\r\n" + kIndent + "K1A 0B1\r\n"));
  }
}

TEST(PrinterStream, TwoEnvelopesOpenTheDeviceOnceAndMatch) {
  MemoryPrinter printer;
  PrinterChannel channel(printer);
  Books books;
  books.returnBook.slots[1] = plain("R");
  // 49 + 35 is 84, past column 80, so the name goes to a fresh line. The second envelope matches
  // only if the column is back at the margin after the first.
  books.mailingBook.slots[2] = {text(35), "S", "C", "P", "Z"};
  books.returnChoice = 1;
  books.mailingChoice = 2;
  printEnvelope(channel, books);
  const std::string first = bytesOf(printer);
  printEnvelope(channel, books);
  EXPECT_EQ(printer.opens, 1);
  EXPECT_EQ(printer.jobs, 2);
  // jobEnds holds the byte count at which each job ended: one envelope, then two.
  EXPECT_EQ(printer.jobEnds, (std::vector<std::size_t>{first.size(), 2 * first.size()}));
  EXPECT_EQ(bytesOf(printer), first + first);
  EXPECT_EQ(printer.closes, 0);
  channel.close();
  // Closing a closed channel must do nothing, which is why closes is still 1 below.
  channel.close();
  EXPECT_EQ(printer.closes, 1);
  EXPECT_FALSE(printer.misuse);
}

TEST(PrinterStream, EachOperationIsOneWrite) {
  MemoryPrinter printer;
  PrinterChannel channel(printer);
  Books books;
  books.returnBook.slots[1] = plain("R");
  books.mailingBook.slots[1] = plain("M");
  books.returnChoice = 1;
  books.mailingChoice = 1;
  printEnvelope(channel, books);
  // 11 items and a line end on each font line, an item and a line end on each of the eight
  // address lines, a move before each mailing line, four bare line ends, the form feed line
  // and the two-item reset line.
  EXPECT_EQ(printer.writes, 2 * 12 + 8 * 2 + 4 + 4 + 2 + 3);
}

TEST(PrinterChannelOperations, MoveToPositionAndEmptyItems) {
  MemoryPrinter printer;
  PrinterChannel channel(printer);
  channel.printText("");
  EXPECT_EQ(printer.opens, 0) << "an empty item prints nothing and opens nothing";
  channel.printText(text(60));
  channel.moveToPosition(50);  // already past: a line end first
  channel.printText("a");
  channel.moveToPosition(131);  // (131 - 1) modulo 80 is 50: no blank
  channel.printText("b");
  // Position 1 is column 0, behind the current column 51, so the move writes a line end and no
  // blanks.
  channel.moveToPosition(1);
  channel.printText("c");
  channel.endLine();
  EXPECT_EQ(bytesOf(printer), text(60) + kCrLf + kIndent + "ab" + kCrLf + "c" + kCrLf);
  EXPECT_EQ(printer.opens, 1);
}

TEST(PrinterChannelOperations, CarriageReturnAndBackspaceAtTheEdges) {
  MemoryPrinter printer;
  PrinterChannel channel(printer);
  // The channel adds an LF to a carriage return, so the CR already ends the line and endLine adds
  // an empty one.
  channel.printText("ab\r");
  channel.endLine();
  channel.printText(text(79));
  // At column 79 the CR still fits, so no line end is put before it.
  channel.printText("\r");
  channel.endLine();
  // A backspace at the margin gives nothing back: the 80th byte after it still ends the line.
  channel.printText("\b" + text(80));
  channel.endLine();
  EXPECT_EQ(bytesOf(printer), "ab\r\n\r\n" + text(79) + "\r\n\r\n\b" + text(80) + "\r\n\r\n");
}

enum class FaultAt { Open, Byte, EndJob };

TEST(PrinterFailures, StopTheJobAtTheFailingByte) {
  Books books;
  books.returnBook.slots[1] = plain("R");
  books.returnChoice = 1;
  MemoryPrinter reference;
  PrinterChannel referenceChannel(reference);
  printEnvelope(referenceChannel, books);
  // The same envelope printed without a failure; what a failing run hands over must be a prefix of
  // it.
  const std::string whole = bytesOf(reference);

  // byteNumber counts from 1 and the failing byte is not handed over, so a failure at byte 15
  // leaves 14. It is 0 where the failure is not tied to a byte.
  struct Case {
    FaultAt at;
    ErrorCode code;
    std::size_t byteNumber;
    std::size_t bytesHandedOver;
  };
  // Byte 15 lies inside an item: the font line takes 13 bytes with its line end, byte 14 is the R
  // of "R Name" and byte 15 the blank after it. In the last row the whole stream is handed over
  // and the job still fails, because the end of the job is reported separately.
  const Case cases[] = {
      {FaultAt::Open, ErrorCode::DeviceUnavailable, 0, 0},
      {FaultAt::Byte, ErrorCode::OutOfPaper, 1, 0},
      {FaultAt::Byte, ErrorCode::DeviceTimeout, 15, 14},
      {FaultAt::Byte, ErrorCode::DeviceFault, whole.size(), whole.size() - 1},
      {FaultAt::EndJob, ErrorCode::DeviceIOError, 0, whole.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    MemoryPrinter printer;
    if (c.at == FaultAt::Open) printer.failOpen = c.code;
    if (c.at == FaultAt::Byte) printer.failAtByte = MemoryPrinter::ByteFault{c.byteNumber, c.code};
    if (c.at == FaultAt::EndJob) printer.failEndJob = c.code;
    PrinterChannel channel(printer);
    EXPECT_EQ(testing::errorCodeOf([&] { printEnvelope(channel, books); }), c.code);
    EXPECT_EQ(bytesOf(printer), whole.substr(0, c.bytesHandedOver));
    channel.close();
    // A device that failed to open must not be closed; after the other failures it is closed
    // exactly once.
    EXPECT_EQ(printer.closes, c.at == FaultAt::Open ? 0 : 1);
    EXPECT_FALSE(printer.misuse);
  }
}

TEST(PrinterFailures, EndTheProgramWithTheReportAndCloseTheDevice) {
  platform::MemoryPlatform machine;
  machine.console.stdinConsole = false;  // no key is waited for after the report
  // The third byte fails, so two bytes reach the printer, as checked at the end.
  machine.printerMemory.failAtByte = MemoryPrinter::ByteFault{3, ErrorCode::OutOfPaper};
  Program program(machine);
  // The error is caught here so that the test can pass its code and place to fatalError.
  const std::optional<FatalError> error =
      testing::fatalErrorOf([&] { dispatchChoice(program, 5); });
  ASSERT_TRUE(error) << "the menu came back after a printer failure";
  fatalError(program, error->code, error->where);
  // rfind with position 0 matches at the start only, so this checks how the output begins and
  // leaves the address itself open.
  EXPECT_EQ(machine.console.output.rfind("\r\nOut of paper in module KESTRUN1 at address ", 0), 0u)
      << machine.console.output;
  EXPECT_EQ(machine.printerMemory.bytes.size(), 2u);
  EXPECT_EQ(machine.printerMemory.closes, 1);
}

}  // namespace
}  // namespace kestrun
