// IPP printers and CUPS spoolers that misbehave on the loopback: each request ends at one
// deadline whatever they send meanwhile, redirects are followed a few times to printers of
// the same scheme only, and an answer without end is refused before it grows large.

#include <gtest/gtest.h>

#include <chrono>

#include "printer_test_support.h"
#include "support/hostile_ipp_printer.h"

namespace kestrun {
namespace {

using platform::LinuxPrinterPort;
using testing::HostileIppPrinter;
using testing::plainBooks;
using testing::printOne;
using testing::ScopedEnvironment;
using testing::TempDirectory;
using Misbehaviour = HostileIppPrinter::Misbehaviour;
using std::chrono::milliseconds;

// The timeout of these tests: every misbehaviour below goes on for longer, and then gives a
// good answer, which a program that waits per read or per status, not per request, takes.
constexpr milliseconds kTimeout{1000};

// Prints one envelope of the plain books on `target`; the error that ended it.
ErrorCode printWithin(const std::string& target, milliseconds timeout) {
  ScopedEnvironment lpt1("KESTRUN_LPT1", target);
  platform::PrinterPortOptions options = testing::linkedPrintModule();
  options.timeout = timeout;
  LinuxPrinterPort port(options);
  PrinterChannel channel(port);
  const ErrorCode error = printOne(channel, plainBooks());
  if (error == ErrorCode::None) channel.close();
  return error;
}

// A script that misbehaves from request `first` on, for one request (or `times`).
HostileIppPrinter::Script script(Misbehaviour misbehaviour, int first = 1,
                                 milliseconds pace = milliseconds(0),
                                 milliseconds lasts = milliseconds(0), int times = 1) {
  HostileIppPrinter::Script script;
  script.misbehaviour = misbehaviour;
  script.first = first;
  script.times = times;
  script.pace = pace;
  script.lasts = lasts;
  return script;
}
// Redirects for the first fifty requests: a program that does not follow redirects comes to
// the good answer after them.
HostileIppPrinter::Script redirect(int status, const std::string& location) {
  HostileIppPrinter::Script script;
  script.misbehaviour = Misbehaviour::Redirect;
  script.times = 50;
  script.status = status;
  script.location = location;
  return script;
}

struct SlowCase {
  const char* what;
  HostileIppPrinter::Script script;
};

// Each goes on for at least one and a half timeouts before the answer is whole.
const SlowCase kSlowAnswers[] = {
    {"a byte every 20 ms", script(Misbehaviour::Trickle, 1, milliseconds(20))},
    {"100 Continue every 100 ms",
     script(Misbehaviour::ContinueForever, 1, milliseconds(100), milliseconds(3000))},
    {"the headers, then nothing",
     script(Misbehaviour::StallAfterHeaders, 1, milliseconds(0), milliseconds(1500))},
    {"half the answer, then nothing",
     script(Misbehaviour::StallHalfway, 1, milliseconds(0), milliseconds(1500))},
    {"half the Print-Job answer, then nothing",
     script(Misbehaviour::StallHalfway, 2, milliseconds(0), milliseconds(1500))},
};

TEST(IppDeadline, EveryRequestEndsAtOneDeadlineWhateverThePrinterSends) {
  for (const SlowCase& c : kSlowAnswers) {
    SCOPED_TRACE(c.what);
    HostileIppPrinter printer(c.script);
    EXPECT_EQ(printWithin(printer.uri(), kTimeout), ErrorCode::DeviceTimeout);
  }
}

TEST(IppDeadline, AnAnswerWithoutEndIsRefusedBeforeItGrowsLarge) {
  HostileIppPrinter printer(script(Misbehaviour::EndlessBody));
  EXPECT_EQ(printWithin(printer.uri(), std::chrono::seconds(30)), ErrorCode::DeviceIOError);
  // What it sent is what was read, and what the two sockets' buffers hold.
  EXPECT_LT(printer.bytesSent(), std::size_t{24} << 20);
}

TEST(IppDeadline, RedirectsAreFollowedAFewTimesToPrintersOfTheSameScheme) {
  HostileIppPrinter good(script(Misbehaviour::None));
  struct Case {
    const char* what;
    int status;
    std::string location;  // empty: the redirecting printer itself, at the same URI
    ErrorCode result;
  };
  const Case cases[] = {
      {"301 to itself elsewhere", 301, "", ErrorCode::DeviceUnavailable},
      {"302 to the same URI", 302, "", ErrorCode::DeviceUnavailable},
      {"307 to a printer", 307, good.uri(), ErrorCode::None},
      {"301 to a printer on another scheme", 301, good.uri("ipps"), ErrorCode::DeviceUnavailable},
      {"308 to a web page", 308, good.uri("http"), ErrorCode::DeviceUnavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostileIppPrinter redirecting(redirect(c.status, c.location));
    const std::size_t printed = good.documents().size();
    const std::string uri = c.status == 301 && c.location.empty()
                                ? redirecting.uri("ipp", "/ipp/elsewhere")
                                : redirecting.uri();
    EXPECT_EQ(printWithin(uri, kTimeout), c.result);
    EXPECT_LE(redirecting.requests(), 2 * 5) << "a few for each of the two requests";
    EXPECT_EQ(good.documents().size(), printed + (c.result == ErrorCode::None ? 1 : 0));
  }
  EXPECT_EQ(good.documents().back(), testing::envelopeBytes(plainBooks()));
}

TEST(IppDeadline, AnIppsHandshakeThatIsNeverAnsweredTimesOut) {
  HostileIppPrinter silent(script(Misbehaviour::Silent));
  TempDirectory home;
  EXPECT_EQ(testing::printAsUserWithHome(silent.uri("ipps"), home, kTimeout),
            static_cast<int>(ErrorCode::DeviceTimeout));
}

// The spooler's first request goes through the same deadline.
TEST(CupsDeadline, ASpoolerThatMisbehavesTimesOutOrIsUnavailable) {
  ScopedEnvironment printerVariable("PRINTER", std::nullopt);
  ScopedEnvironment lpdestVariable("LPDEST", std::nullopt);
  for (const SlowCase& c : kSlowAnswers) {
    SCOPED_TRACE(c.what);
    HostileIppPrinter spooler(c.script);
    ScopedEnvironment server("CUPS_SERVER", "127.0.0.1:" + std::to_string(spooler.port()));
    cupsSetServer(nullptr);
    EXPECT_EQ(printWithin("cups:envelopes", kTimeout), ErrorCode::DeviceTimeout);
  }
  HostileIppPrinter redirecting(redirect(301, ""));
  ScopedEnvironment server("CUPS_SERVER", "127.0.0.1:" + std::to_string(redirecting.port()));
  cupsSetServer(nullptr);
  EXPECT_EQ(printWithin("cups:envelopes", kTimeout), ErrorCode::DeviceUnavailable);
  cupsSetServer(nullptr);
}

}  // namespace
}  // namespace kestrun
