// Figures of the book files on the real file system: loading a book with one field of 10 MB,
// refusing a 1 GB file, and one append with its flush to the device. Each load runs in a
// child process of its own so that its peak memory can be read from the kernel.
//
// Run from an empty directory on the disk to measure (scripts/books_bench.sh does it).

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "books/book_file.h"
#include "platform/posix/posix_files.h"
#include "support/fatal_error.h"
#include "support/processes.h"

using namespace kestrun;
using Clock = std::chrono::steady_clock;

namespace {

struct Figure {
  double seconds;
  long peakKilobytes;
  int code;
};

// Runs the step in a child; its time, its peak resident memory and the error code it ended with.
Figure inChild(const std::function<void()>& step) {
  const auto start = Clock::now();
  const pid_t pid = kestrun::testing::forkChild(
      [&step] { return static_cast<int>(kestrun::testing::errorCodeOf(step)); });
  rusage usage{};
  const int status = kestrun::testing::waitChild(pid, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {seconds, usage.ru_maxrss, status < 128 ? status : -1};
}

void writeFile(const char* name, const std::string& bytes, off_t sparseSize = 0) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror(name);
    _exit(1);
  }
  if (sparseSize > 0 && ftruncate(fd, sparseSize) != 0) std::perror("ftruncate");
  close(fd);
}

void loadReturnBook() {
  platform::PosixFileSystem files;
  AddressBook book{"RETADD.DAT", 1};
  loadBook(files, book);
}

// The peer of a load: a program that reads the whole file at once and splits it into its
// quoted fields, with none of the book rules.
std::vector<std::string> readAndSplit(const char* name) {
  const int fd = open(name, O_RDONLY);
  std::string bytes;
  char block[1 << 16];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(n));
  }
  close(fd);
  std::vector<std::string> fields;
  for (std::size_t at = bytes.find('"'); at != std::string::npos;) {
    const std::size_t end = bytes.find('"', at + 1);
    if (end == std::string::npos) break;
    fields.emplace_back(bytes, at + 1, end - at - 1);
    at = bytes.find('"', end + 1);
  }
  return fields;
}

// The median time of `runs` runs of the step, each in a fresh child process (so that each
// starts with the memory of a program that has just begun), in milliseconds.
double medianMilliseconds(int runs, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    int result[2];
    if (pipe(result) != 0) return -1;
    const pid_t pid = kestrun::testing::forkChild([&] {
      const auto start = Clock::now();
      step();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      return write(result[1], &ms, sizeof ms) == sizeof ms ? 0 : 1;
    });
    close(result[1]);
    double ms = -1;
    if (read(result[0], &ms, sizeof ms) != sizeof ms) ms = -1;
    close(result[0]);
    kestrun::testing::waitChild(pid);
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void report(const char* what, const Figure& f, long baseline) {
  std::printf("%-52s %8.3f s  peak %7.1f MB (+%6.1f MB over an idle child)  code %d\n", what,
              f.seconds, f.peakKilobytes / 1024.0, (f.peakKilobytes - baseline) / 1024.0, f.code);
}

}  // namespace

int main() {
  const long baseline = inChild([] {}).peakKilobytes;
  std::printf("idle child: peak %.1f MB\n", baseline / 1024.0);

  writeFile("RETADD.DAT", recordLine({std::string(10'000'000, 'n'), "s", "c", "p", "z"}));
  report("load: one field of 10 MB", inChild(loadReturnBook), baseline);
  const double load = medianMilliseconds(15, loadReturnBook);
  const double peer = medianMilliseconds(15, [] {
    if (readAndSplit("RETADD.DAT").size() != 5) std::puts("the peer split it wrongly");
  });
  std::printf(
      "10 MB field, median of 15 fresh children: load %.2f ms, plain read-and-split "
      "%.2f ms, ratio %.2f\n",
      load, peer, load / peer);

  const std::size_t oneGigabyte = 1ull << 30;
  writeFile("RETADD.DAT", "\"" + std::string(17u << 20, 'x'), static_cast<off_t>(oneGigabyte));
  report("refuse: 1 GB file, 17 MiB of text then a hole", inChild(loadReturnBook), baseline);

  writeFile("RETADD.DAT", "", static_cast<off_t>(oneGigabyte));
  report("read through: 1 GB of NUL bytes (all dropped)", inChild(loadReturnBook), baseline);
  writeFile("RETADD.DAT", "\"", static_cast<off_t>(oneGigabyte));
  report("read through: a quote, then 1 GB of NUL bytes", inChild(loadReturnBook), baseline);
  unlink("RETADD.DAT");

  constexpr int kAppends = 25;
  platform::PosixFileSystem files;
  const AddressBook book{"MAILADD.DAT", 2};
  const AddressRecord record{"Gil Sand", "77 Ridge Rd", "Welby", "AB", "T0A 0A0"};
  std::vector<double> times;
  std::string five;
  for (int i = 0; i < 5; ++i) five += recordLine(record);
  for (int i = 0; i < kAppends; ++i) {
    writeFile("MAILADD.DAT", five);  // room for the line, counted again under the lock
    const auto start = Clock::now();
    if (!appendAddress(files, book, record)) std::puts("refused as a full book");
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  unlink("MAILADD.DAT");
  std::sort(times.begin(), times.end());
  std::printf(
      "append to a book of five with fsync, %d runs: median %.2f ms, min %.2f ms, max %.2f ms\n",
      kAppends, times[times.size() / 2], times.front(), times.back());
  return 0;
}
