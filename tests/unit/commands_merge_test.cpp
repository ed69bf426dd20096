// kestrun merge on the in-memory machine: an envelope for every contact with the program's
// exact stream, the return address chosen, a start from an envelope, the printer's failures,
// the progress on a terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "platform/memory/memory_platform.h"

namespace kestrun::commands {
namespace {

using platform::MemoryPlatform;

// Ends the lines of both the expected print stream and, below, the return address book's record.
const std::string kCrLf = "\r\n";
// The recipient's lines start in column 50, after these 49 blanks.
const std::string kIndent(49, ' ');

// One envelope's stream as the print job sends it, for fields that fit.
std::string envelope(const std::vector<std::string>& from, const std::vector<std::string>& to) {
  // The zero byte is added as a char because a string built from a literal stops at the first
  // zero. It is part of the stream, so leaving it out would make each comparison fail.
  std::string bytes = std::string("\x1b(s0p12h6T") + '\0' + kCrLf;
  for (const std::string& text : from) bytes += text + kCrLf;
  bytes += kCrLf + kCrLf + kCrLf + kCrLf + std::string("\x1b(s1p4101T") + '\0' + kCrLf;
  for (const std::string& text : to) bytes += kIndent + text + kCrLf;
  // The escape byte and the E are separate literals, since E is a hex digit and "\x1bE" would be
  // read as one escape.
  return bytes + "\x0c" + kCrLf + "\x1b" + "E" + kCrLf;
}

const std::string kCsv =
    "Name,Street,City,Province,Postal Code\r\n"
    "José Ñandú,12 Rue Cartier,Lac-Brome,QC,J0E 1V0\r\n"
    "Kim Ode,,,,\r\n"
    "Bo Tran,8 Pine Ct,Lissom,BC,V0N 2P0\r\n"
    "Cy Moss,3 Elm Row,Tarrow,ON,K0A 1B0\r\n";

// One machine with a return address book of one entry and the list above, good for one run; a test
// that needs another run makes another Merge so that output and printer counts start from zero.
struct Merge {
  MemoryPlatform machine;
  // Starts at a value none of the tests expects, so a run that never set it cannot pass for a
  // result.
  int status = -1;

  Merge() {
    machine.fileSystem.put("RETADD.DAT",
                           "\"Ada Hill\",\"12 Fern Row\",\"Port Alder\",\"BC\",\"V0N 1A0\"\r\n");
    machine.fileSystem.put("list.csv", kCsv);
  }
  // The bytes of all the jobs in one string, which is why a test compares it with several
  // envelopes joined together.
  std::string printed() const {
    return std::string(machine.printerMemory.bytes.begin(), machine.printerMemory.bytes.end());
  }
  // Puts the command's name in front, so the tests pass only what follows "merge".
  void run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "merge");
    status = runCommand(machine, arguments);
  }
};

// The five fields of the book's entry as the four lines on the envelope: city and province share
// the third.
const std::vector<std::string> kAda = {"Ada Hill", "12 Fern Row", "Port Alder BC", "V0N 1A0"};

TEST(MergeList, AnEnvelopeForEveryAddressWithTheProgramsStream) {
  Merge merge;
  merge.run({"list.csv"});
  EXPECT_EQ(merge.status, 1);  // Kim Ode has no address
  EXPECT_EQ(merge.printed(),
            envelope(kAda, {"Jos\x82 \xA5" "and\xA3", "12 Rue Cartier", "Lac-Brome QC", "J0E 1V0"}) +
                envelope(kAda, {"Bo Tran", "8 Pine Ct", "Lissom BC", "V0N 2P0"}) +
                envelope(kAda, {"Cy Moss", "3 Elm Row", "Tarrow ON", "K0A 1B0"}));
  const platform::MemoryPrinter& printer = merge.machine.printerMemory;
  // Each envelope is a job of its own, but all three go through one opening of the printer and one
  // run.
  EXPECT_EQ(printer.jobs, 3);
  EXPECT_EQ(printer.opens, 1);
  EXPECT_EQ(printer.closes, 1);
  EXPECT_TRUE(printer.runAtEnd);
  EXPECT_EQ(printer.runEnds, 1);
  EXPECT_TRUE(printer.target.empty());
  EXPECT_FALSE(printer.misuse);
  EXPECT_EQ(merge.machine.commands.error,
            "kestrun merge: list.csv:3: Kim Ode: no envelope: no postal address\n");
  EXPECT_EQ(merge.machine.commands.output, "3 envelopes printed\n");
}

TEST(MergeList, ReturnAddressTargetAndStart) {
  Merge merge;
  merge.run({"list.csv", "--return", "0", "--from", "3", "--to", "pdf:out.pdf"});
  EXPECT_EQ(merge.printed(), envelope({"", "", " ", ""}, {"Cy Moss", "3 Elm Row", "Tarrow ON", "K0A 1B0"}));
  EXPECT_EQ(merge.machine.printerMemory.target, "pdf:out.pdf");
  EXPECT_EQ(merge.machine.commands.output, "1 envelope printed\n");

  Merge beyond;
  beyond.run({"list.csv", "--from", "4"});
  EXPECT_EQ(beyond.status, 2);
  EXPECT_NE(beyond.machine.commands.error.find("--from 4: the files give 3 envelopes"),
            std::string::npos);
  Merge noSuchReturn;
  // The book holds one entry, so 2 is the first number out of range. It is refused before a byte
  // goes to the printer.
  noSuchReturn.run({"list.csv", "--return", "2"});
  EXPECT_EQ(noSuchReturn.status, 1);
  EXPECT_NE(noSuchReturn.machine.commands.error.find("RETADD.DAT holds 1 return address: there "
                                                     "is no number 2"),
            std::string::npos);
  EXPECT_TRUE(noSuchReturn.machine.printerMemory.bytes.empty());
}

TEST(MergeList, StopsAtThePrintersFirstFailureAndTellsWhereToGoOn) {
  const std::size_t oneEnvelope =
      envelope(kAda, {"Bo Tran", "8 Pine Ct", "Lissom BC", "V0N 2P0"}).size();
  Merge merge;
  // The second envelope fails in its middle.
  merge.machine.printerMemory.failAtByte = platform::MemoryPrinter::ByteFault{
      envelope(kAda, {"Jos\x82 \xA5" "and\xA3", "12 Rue Cartier", "Lac-Brome QC", "J0E 1V0"}).size() +
          oneEnvelope / 2,
      ErrorCode::OutOfPaper};
  merge.run({"list.csv"});
  EXPECT_EQ(merge.status, 1);
  EXPECT_EQ(merge.machine.printerMemory.jobs, 1);
  EXPECT_EQ(merge.machine.printerMemory.closes, 1);
  EXPECT_NE(merge.machine.commands.error.find(
                "kestrun merge: envelope 2 of 3 (list.csv:4): Out of paper; 1 envelope printed "
                "before it; go on with --from 2\n"),
            std::string::npos)
      << merge.machine.commands.error;
  EXPECT_EQ(merge.machine.commands.output, "");

  // A target that writes the run at its end fails there: none of it is printed.
  Merge atEnd;
  // The single jobs succeed here and only the end of the run fails, so finished jobs must not be
  // reported as printed envelopes.
  atEnd.machine.printerMemory.failEndRun = ErrorCode::OutOfPaper;
  atEnd.run({"list.csv"});
  EXPECT_EQ(atEnd.status, 1);
  EXPECT_NE(atEnd.machine.commands.error.find(
                "the printer failed at the end of the run: Out of paper; none of its envelopes "
                "is printed"),
            std::string::npos);

  // A file that cannot be read prints nothing.
  Merge cut;
  cut.machine.fileSystem.put("cut.csv", "Name,Street\r\n\"Ann,1 A St\r\n");
  // The sound list comes first and still prints nothing, so the files have to be read before the
  // first envelope is sent.
  cut.run({"list.csv", "cut.csv"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_TRUE(cut.machine.printerMemory.bytes.empty());
  EXPECT_NE(cut.machine.commands.error.find("cut.csv:2: a double quote opened in this row is "
                                            "never closed"),
            std::string::npos);
}

TEST(MergeList, ShowsItsProgressOnATerminalAndTakesItAway) {
  Merge merge;
  merge.machine.commands.errorTerminal = true;
  // The clock moves on only when it is looked at, which makes the times left in the progress line
  // the same in each run.
  merge.machine.commands.tick = 1'000'000'000;  // a second between two looks at the clock
  merge.run({"list.csv"});
  const std::string& shown = merge.machine.commands.error;
  EXPECT_NE(shown.find("\rkestrun merge: envelope 1 of 3, 0:02 left "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rkestrun merge: envelope 3 of 3, 0:00 left "), std::string::npos);
  // Sixty blanks between two carriage returns wipe the progress line and leave the cursor at its
  // start for whatever comes next.
  EXPECT_NE(shown.find("\r" + std::string(60, ' ') + "\r"), std::string::npos);

  // The same clock but no terminal: progress must not end up in a redirected error stream.
  Merge piped;
  piped.machine.commands.tick = 1'000'000'000;
  piped.run({"list.csv"});
  EXPECT_EQ(piped.machine.commands.error.find("envelope 1 of 3"), std::string::npos);
}

}  // namespace
}  // namespace kestrun::commands
