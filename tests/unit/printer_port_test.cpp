// What LPT1 stands for on Linux, through real devices, files and loopback sockets.

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/printers/printer_port.h"
#include "platform/printers/printer_errors.h"
#include "printer_test_support.h"
#include "support/loopback_printer.h"
#include "support/pty_printer.h"

namespace kestrun {
namespace {

using platform::LinuxPrinterPort;
using platform::PrinterPortOptions;
using testing::envelopeBytes;
using testing::LoopbackPrinter;
using testing::printOne;
using testing::PtyPrinter;
using testing::readFile;
using testing::sampleBooks;
using testing::ScopedEnvironment;
using testing::TempDirectory;

// Checks which targets a LinuxPrinterPort accepts and which ErrorCode it gives when one is absent,
// full, stalled or cut off. Typically a test sets or clears KESTRUN_LPT1, builds the port, then
// prints whole envelopes through a PrinterChannel or calls open and write on the port itself. What
// arrived is read back from the far end and compared with the expected bytes. The variable's guard
// is declared before the port, so the old value returns after the port is gone. The short timeout
// serves the two tests that wait for it to expire.
constexpr auto kShortTimeout = std::chrono::milliseconds(300);

// The span is a view, not a copy, so the string must outlive its use. A temporary such as
// envelope.substr(0, 20) lasts until the end of the full expression, which covers the write call
// it is passed to.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PrinterDevice, PseudoTerminalReceivesTheStreamUnchanged) {
  PtyPrinter pty;
  // A fresh terminal translates LF to CR LF on output: raw mode must switch that off.
  ASSERT_TRUE(pty.slaveSettings().c_oflag & ONLCR);
  ScopedEnvironment lpt1("KESTRUN_LPT1", pty.path());
  LinuxPrinterPort port;
  PrinterChannel channel(port);
  const Books books = sampleBooks();
  const std::string expected = envelopeBytes(books);

  ASSERT_EQ(printOne(channel, books), ErrorCode::None);
  ASSERT_EQ(printOne(channel, books), ErrorCode::None);
  // Asks for one byte more than two envelopes, so a surplus byte, such as a CR put before an LF,
  // would break the comparison.
  EXPECT_EQ(pty.read(2 * expected.size() + 1, std::chrono::milliseconds(200)), expected + expected);

  channel.close();
  EXPECT_TRUE(pty.slaveSettings().c_oflag & ONLCR) << "the terminal's settings come back";
}

TEST(PrinterDevice, UnsetMeansTheFirstDefaultDeviceThatExists) {
  TempDirectory folder;
  PtyPrinter pty;
  ScopedEnvironment lpt1("KESTRUN_LPT1", std::nullopt);
  // The print module answers DeviceUnavailable here, so a job that succeeds must have gone to a
  // device from the list.
  PrinterPortOptions options = testing::noPrintModule();
  // The first entry does not exist and the last one does: a search that went past the terminal
  // would end at /dev/full and fail with OutOfPaper.
  options.defaultDevices = {folder / "usb-lp0", pty.path(), "/dev/full"};
  LinuxPrinterPort port(options);
  PrinterChannel channel(port);
  const Books books = sampleBooks();
  ASSERT_EQ(printOne(channel, books), ErrorCode::None);
  EXPECT_EQ(pty.read(envelopeBytes(books).size()), envelopeBytes(books));
}

TEST(PrinterDevice, NoDefaultDeviceFailsAtTheFirstByteAndWritesNothing) {
  TempDirectory folder;
  ScopedEnvironment lpt1("KESTRUN_LPT1", std::nullopt);
  PrinterPortOptions options = testing::noPrintModule();
  options.defaultDevices = {folder / "usb-lp0", folder / "lp0"};
  LinuxPrinterPort port(options);
  PrinterChannel channel(port);
  EXPECT_EQ(printOne(channel, sampleBooks()), ErrorCode::DeviceUnavailable);
  // A port that created the missing device as a plain file would leave it in this folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(PrinterDevice, PathsThatAreNoCharacterDevice) {
  TempDirectory folder;
  { std::ofstream(folder / "LPT1.prn") << "kept"; }
  std::filesystem::create_directory(folder / "folder");
  // Opening a FIFO for writing normally blocks until a reader comes. This one has no reader, so a
  // port that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  // The first four are bare paths, where even an existing regular file is refused. The other four
  // have the file: prefix, which does not help a folder, a FIFO, a file whose parent folder is
  // missing, or an empty path.
  for (const std::string& path :
       {folder / "missing", folder / "LPT1.prn", folder / "folder", folder / "fifo",
        std::string("file:") + (folder / "folder"), std::string("file:") + (folder / "fifo"),
        std::string("file:") + (folder / "missing-folder/LPT1.prn"), std::string("file:")}) {
    SCOPED_TRACE(path);
    ScopedEnvironment lpt1("KESTRUN_LPT1", path);
    LinuxPrinterPort port;
    EXPECT_EQ(port.open(), ErrorCode::DeviceUnavailable);
  }
  // Refusing the bare path must not truncate or extend the file that is there.
  EXPECT_EQ(readFile(folder / "LPT1.prn"), "kept");
}

TEST(PrinterDevice, FullDeviceIsOutOfPaperAfterNothingWasTaken) {
  // /dev/full can be opened, but a write to it fails with ENOSPC, which the port must report as
  // paper running out.
  ScopedEnvironment lpt1("KESTRUN_LPT1", "/dev/full");
  LinuxPrinterPort port;
  PrinterChannel channel(port);
  EXPECT_EQ(printOne(channel, sampleBooks()), ErrorCode::OutOfPaper);
}

TEST(PrinterDevice, DeviceThatTakesNothingTimesOut) {
  PtyPrinter pty;  // nobody reads the master
  ScopedEnvironment lpt1("KESTRUN_LPT1", pty.path());
  PrinterPortOptions options;
  options.timeout = kShortTimeout;
  LinuxPrinterPort port(options);
  ASSERT_EQ(port.open(), ErrorCode::None);
  // 4 MiB is far more than a terminal buffers, so the write has to stall. With no line ends in it,
  // the part that was taken can be compared as plain x's.
  const std::string flood(4 << 20, 'x');
  EXPECT_EQ(port.write(bytesOf(flood)), ErrorCode::DeviceTimeout);
  // What the terminal took before it stopped is there, unchanged.
  const std::string taken = pty.read(flood.size(), std::chrono::milliseconds(100));
  EXPECT_GT(taken.size(), 0u);
  EXPECT_EQ(taken, std::string(taken.size(), 'x'));
}

TEST(PrinterDevice, StatusLinesTellTheFailureApart) {
  // Selected and no error: a plain status; each row changes one line.
  const int ready = LP_PSELECD | LP_PERRORP;
  // LP_PERRORP is active low: the bit is set while there is no error. So LP_PERRORP alone means
  // not selected, LP_PSELECD alone means an error, and the plain status in the last row explains
  // nothing, which leaves the general I/O error.
  const std::pair<int, ErrorCode> cases[] = {
      {ready | LP_POUTPA, ErrorCode::OutOfPaper},
      {LP_PERRORP, ErrorCode::DeviceTimeout},
      {LP_PSELECD, ErrorCode::DeviceFault},
      {ready, ErrorCode::DeviceIOError},
  };
  for (const auto& [status, code] : cases) {
    EXPECT_EQ(platform::errorFromPrinterStatus(status), code) << status;
  }
}

TEST(PrinterFile, JobsAreAppendedToAFileCreatedWhenMissing) {
  TempDirectory folder;
  const Books books = sampleBooks();
  const std::string envelope = envelopeBytes(books);
  {
    // The inner scope closes this port and restores the variable before the second half points it
    // at a file that already has text.
    ScopedEnvironment lpt1("KESTRUN_LPT1", "file:" + (folder / "new.prn"));
    LinuxPrinterPort port;
    PrinterChannel channel(port);
    ASSERT_EQ(printOne(channel, books), ErrorCode::None);
    // Handed over at once, not held until the end of the run.
    EXPECT_EQ(readFile(folder / "new.prn"), envelope);
    channel.close();
  }
  { std::ofstream(folder / "old.prn") << "earlier run\r\n"; }
  ScopedEnvironment lpt1("KESTRUN_LPT1", "file:" + (folder / "old.prn"));
  LinuxPrinterPort port;
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, books), ErrorCode::None);
  ASSERT_EQ(printOne(channel, books), ErrorCode::None);
  channel.close();
  EXPECT_EQ(readFile(folder / "old.prn"), "earlier run\r\n" + envelope + envelope);
}

TEST(PrinterSocket, OneConnectionPerEnvelope) {
  LoopbackPrinter printer(LoopbackPrinter::Ending::ReadsAllAndCloses);
  ScopedEnvironment lpt1("KESTRUN_LPT1", printer.uri());
  LinuxPrinterPort port;
  PrinterChannel channel(port);
  const Books books = sampleBooks();
  // Each envelope has printed once the printer, done reading it, has closed.
  ASSERT_EQ(printOne(channel, books), ErrorCode::None);
  ASSERT_EQ(printOne(channel, books), ErrorCode::None);
  channel.close();
  const std::string envelope = envelopeBytes(books);
  // The printer lists the bytes of each connection separately, so two envelopes sent over one
  // connection would show up as a single entry.
  EXPECT_EQ(printer.connections(), (std::vector<std::string>{envelope, envelope}));
}

TEST(PrinterSocket, ConnectionClosedInTheMiddleIsAnIOErrorNotASignal) {
  // The default action of SIGPIPE would end this test process.
  ::signal(SIGPIPE, SIG_DFL);
  LoopbackPrinter printer(LoopbackPrinter::Ending::ReadsSomeAndCloses, 20);
  ScopedEnvironment lpt1("KESTRUN_LPT1", printer.uri());
  LinuxPrinterPort port;
  ASSERT_EQ(port.open(), ErrorCode::None);
  const std::string envelope = envelopeBytes(sampleBooks());
  // Sends exactly the 20 bytes the printer reads before it closes. The loop below then waits until
  // that connection is on record, so the later writes meet a closed peer.
  ASSERT_EQ(port.write(bytesOf(envelope.substr(0, 20))), ErrorCode::None);
  while (printer.connections().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ErrorCode result = ErrorCode::None;
  // The first send after the peer has closed can still succeed, because the reset comes back only
  // afterwards. Up to 200 tries, 5 ms apart, give it about a second to arrive.
  for (int attempt = 0; attempt < 200 && result == ErrorCode::None; ++attempt) {
    result = port.write(bytesOf(envelope.substr(20, 10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(result, ErrorCode::DeviceIOError);
  // A single entry also shows that the port did not reconnect and send the rest of the envelope as
  // a new job.
  EXPECT_EQ(printer.connections(), std::vector<std::string>{envelope.substr(0, 20)});
}

TEST(PrinterSocket, PrinterThatTakesNothingTimesOut) {
  LoopbackPrinter printer(LoopbackPrinter::Ending::StopsReading, 0);
  ScopedEnvironment lpt1("KESTRUN_LPT1", printer.uri());
  PrinterPortOptions options;
  options.timeout = kShortTimeout;
  LinuxPrinterPort port(options);
  ASSERT_EQ(port.open(), ErrorCode::None);
  // 64 MiB is more than the socket buffers on both ends take, so the write cannot finish while the
  // printer reads nothing.
  const std::string flood(64 << 20, 'x');
  EXPECT_EQ(port.write(bytesOf(flood)), ErrorCode::DeviceTimeout);
}

TEST(PrinterSocket, NobodyListeningIsUnavailableAtTheFirstByte) {
  int port = 0;
  {
    LoopbackPrinter gone(LoopbackPrinter::Ending::ReadsAllAndCloses);
    // Takes the number after the last colon of the address. The printer is destroyed at the end of
    // this block, which leaves a port number with no listener.
    port = std::stoi(gone.uri().substr(gone.uri().rfind(':') + 1));
  }
  ScopedEnvironment lpt1("KESTRUN_LPT1", "socket://127.0.0.1:" + std::to_string(port));
  LinuxPrinterPort printerPort;
  PrinterChannel channel(printerPort);
  EXPECT_EQ(printOne(channel, sampleBooks()), ErrorCode::DeviceUnavailable);
}

TEST(PrinterSocket, AddressesThatNameNoPrinter) {
  // In order: no host, no host but a port, port 0, a port above 65535, a letter in the port, a
  // path after the host, and an IPv6 bracket left open. Each is refused by open, before a byte is
  // written.
  for (const char* uri :
       {"socket://", "socket://:9100", "socket://127.0.0.1:0", "socket://127.0.0.1:65536",
        "socket://127.0.0.1:91x", "socket://127.0.0.1/queue", "socket://[::1"}) {
    SCOPED_TRACE(uri);
    ScopedEnvironment lpt1("KESTRUN_LPT1", std::string(uri));
    LinuxPrinterPort port;
    EXPECT_EQ(port.open(), ErrorCode::DeviceUnavailable);
  }
  // A name that does not resolve fails at the envelope's first byte.
  ScopedEnvironment lpt1("KESTRUN_LPT1", "socket://printer.invalid");
  LinuxPrinterPort port;
  // The address is well formed even without a port number, so open accepts it. Names under
  // .invalid are reserved and do not resolve, so the failure has to come from the write.
  ASSERT_EQ(port.open(), ErrorCode::None);
  EXPECT_EQ(port.write(bytesOf("x")), ErrorCode::DeviceUnavailable);
}

}  // namespace
}  // namespace kestrun
