// Printing an envelope from the built program in tmux, with a pseudo-terminal standing in as
// the printer device: the test reads what the program writes to the slave from the master.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "kestrun_session.h"
#include "support/pty_printer.h"

namespace {

using kestrun::testing::ProgramOptions;
using kestrun::testing::ProgramSession;
using kestrun::testing::waitUntil;

struct Address {
  std::string name, street, city, province, postalCode;
};

std::string record(const Address& a) {
  return "\"" + a.name + "\",\"" + a.street + "\",\"" + a.city + "\",\"" + a.province + "\",\"" +
         a.postalCode + "\"\r\n";
}

// One envelope as the printer receives it, for fields that fit on their lines.
std::string envelope(const Address& r, const Address& m) {
  const std::string end = "\r\n";
  const std::string in(49, ' ');
  std::string bytes = std::string("\x1b(s0p12h6T", 10) + std::string(1, '\0') + end;
  bytes += r.name + end + r.street + end + r.city + " " + r.province + end + r.postalCode + end;
  bytes += end + end + end + end;
  bytes += std::string("\x1b(s1p4101T", 10) + std::string(1, '\0') + end;
  bytes += in + m.name + end + in + m.street + end + in + m.city + " " + m.province + end + in +
           m.postalCode + end;
  bytes += "\x0c" + end +
           "\x1b"
           "E" +
           end;
  return bytes;
}

TEST(PrintEndToEnd, ChosenEnvelopeArrivesOnThePrinterAndTheMenuComesBack) {
  const Address returns[] = {
      {"Ilse Brandvold", "2 Tern Court", "Saltmarsh", "PE", "C0A 1H0"},
      {"Amadou Pellerin", "88 Gristmill Rd", "Owl Hollow", "QC", "J0E 2K0"},
      {"Rosamund Tack", "5 Weir St", "Cobble Hill", "BC", "V0R 1L0"},
  };
  const Address mailings[] = {
      {"Kofi Lindqvist", "Box 210", "Marten Lake", "SK", "S0J 1N0"},
      {"Greta Ambrose-Yi", "1400 Beacon Ave", "Port Mallory", "NS", "B0E 3C0"},
      {"Tomas Iredale", "77 Cordwainer Ln", "Hatchley", "AB", "T0L 0C0"},
  };
  std::string returnBook, mailingBook;
  for (const Address& a : returns) returnBook += record(a);
  for (const Address& a : mailings) mailingBook += record(a);

  kestrun::testing::PtyPrinter printer;
  std::string printed;  // everything the printer has received
  ProgramOptions options;
  options.files = {{"RETADD.DAT", returnBook}, {"MAILADD.DAT", mailingBook}};
  options.environment = {"KESTRUN_LPT1=" + printer.path()};
  ProgramSession tmux(options);
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();

  tmux.sendText("1");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForRow(22, " RETURN ADDRESS FOR # ?")) << tmux.capture();
  tmux.sendText("2.5");  // slot 2: a half goes to the even neighbour
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("MAILING ADDRESS FOR # ?")) << tmux.capture();
  tmux.sendText("3");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  EXPECT_EQ(printed += printer.take(), "") << "nothing is printed before choice 5";

  const std::string one = envelope(returns[1], mailings[2]);
  for (int job = 1; job <= 2; ++job) {
    SCOPED_TRACE(job);
    tmux.sendText("5");
    ASSERT_TRUE(tmux.waitForRow(22, "                   ENTER CHOICE (1-6): 5"));
    tmux.sendKeys({"Enter"});
    // The menu is drawn again at once, after the last byte was handed to the device.
    ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
    ASSERT_TRUE(waitUntil([&] { return (printed += printer.take()).size() >= one.size() * job; }))
        << printed.size();
    EXPECT_EQ(printed, job == 1 ? one : one + one);
  }
  EXPECT_FALSE(tmux.programExitCode().has_value());
  EXPECT_EQ(tmux.capture().find("Device"), std::string::npos) << tmux.capture();
}

}  // namespace
