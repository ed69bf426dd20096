// The built program printing through a private cupsd as a user would, its keys from a file:
// a paused queue takes the envelopes and the run goes on, with a note after the end; a queue
// that refuses jobs, a misspelt queue and no printer at all end the run with "Device
// unavailable" and a note that says why and what to do.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "kestrun_session.h"
#include "support/cups_daemon.h"

namespace {

using kestrun::testing::CupsDaemon;
using kestrun::testing::Outcome;
using kestrun::testing::reportPattern;
using kestrun::testing::runWithoutTerminal;
using kestrun::testing::TempDirectory;
using kestrun::testing::writeFile;

const std::string kReturn = "\"Ada Hill\",\"12 Fern Row\",\"Port Alder\",\"BC\",\"V0N 1A0\"\r\n";
const std::string kMailing =
    "\"Lena Marchand\",\"88 Rue Cartier\",\"Lac-Brome\",\"ON\",\"E4L 1B2\"\r\n";
// Both addresses chosen, two envelopes printed, the end.
const std::string kTwoEnvelopes = "1\r1\r1\r5\r5\r6\r";

class PrintSpoolerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (*kestrun::testing::kCupsd == '\0') GTEST_SKIP() << "cupsd was not found";
    for (const char* program : {kestrun::testing::kCupsdisable, kestrun::testing::kCupsreject}) {
      if (::access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
    }
    daemon_ = std::make_unique<CupsDaemon>();
    ASSERT_TRUE(daemon_->awaitReady()) << daemon_->log();
    writeFile(dir_.path() / "RETADD.DAT", kReturn);
    writeFile(dir_.path() / "MAILADD.DAT", kMailing);
  }

  Outcome run(const std::string& keys, const std::string& target) {
    return runWithoutTerminal(
        dir_.path(), keys, {},
        {"CUPS_SERVER=" + daemon_->socket(), "KESTRUN_LPT1=" + target, "PRINTER=", "LPDEST="});
  }

  std::unique_ptr<CupsDaemon> daemon_;
  TempDirectory dir_;
};

TEST_F(PrintSpoolerEndToEnd, APausedQueueTakesTheEnvelopesAndTheRunGoesOn) {
  ASSERT_TRUE(daemon_->pauseQueue("envelopes", "out for lunch")) << daemon_->log();
  const Outcome outcome = run(kTwoEnvelopes, "cups:envelopes");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");  // no error report: the menu came back each time
  EXPECT_EQ(outcome.err,
            "kestrun: LPT1: the CUPS queue envelopes is paused (out for lunch): 2 envelopes of "
            "this run wait in it\n");
  // Both wait in the queue, held until it goes on; nothing has been printed.
  ::setenv("CUPS_SERVER", daemon_->socket().c_str(), 1);
  cupsSetServer(nullptr);
  EXPECT_EQ(daemon_->jobStates("envelopes"), (std::vector<int>{3, 3}));
  EXPECT_EQ(kestrun::testing::readFile(daemon_->output()), "");
  ::unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
}

TEST_F(PrintSpoolerEndToEnd, QueuesThatCannotTakeTheEnvelopeSayWhy) {
  ASSERT_TRUE(daemon_->rejectJobs("envelopes", "no envelopes today")) << daemon_->log();
  const struct {
    const char* target;
    const char* note;
  } cases[] = {
      {"cups:envelopes",
       "kestrun: LPT1: the CUPS queue envelopes does not accept jobs (no envelopes today)\n"},
      {"cups:envelope",
       "kestrun: LPT1: CUPS has no queue named envelope (its queues: envelopes)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Outcome outcome = run(kTwoEnvelopes, c.target);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(std::regex_match(outcome.out, std::regex(reportPattern("Device unavailable"))))
        << outcome.out;
    EXPECT_EQ(outcome.err, c.note);
  }
}

TEST_F(PrintSpoolerEndToEnd, NoPrinterAtAllSaysWhatWasLookedForAndHowToChooseOne) {
  for (const char* device : {"/dev/usb/lp0", "/dev/lp0"}) {
    if (std::filesystem::exists(device)) GTEST_SKIP() << "this machine has " << device;
  }
  // No CUPS server to ask (a socket that nobody listens on), no printer device.
  TempDirectory nowhere;
  const Outcome outcome = runWithoutTerminal(
      dir_.path(), kTwoEnvelopes, {},
      {"CUPS_SERVER=" + (nowhere.path() / "cups.sock").string(), "KESTRUN_LPT1="});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(std::regex_match(outcome.out, std::regex(reportPattern("Device unavailable"))))
      << outcome.out;
  EXPECT_EQ(outcome.err,
            "kestrun: LPT1: no printer: KESTRUN_LPT1 is not set, CUPS has no default "
            "destination and there is no /dev/usb/lp0 or /dev/lp0; choose one with "
            "KESTRUN_LPT1 (pdf:FILE, cups:QUEUE, ipp://HOST/PATH) or with printer = in " +
                (dir_.path() / ".config/kestrun/kestrun.conf").string() + "\n");
}

}  // namespace
