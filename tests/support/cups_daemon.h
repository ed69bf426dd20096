#pragma once

// A private cupsd for tests: its own folders, a socket in a temporary folder, and a default
// queue `envelopes` whose device is a file. It needs no root: run by a normal user, the
// daemon runs as that user (run by root, it runs its filters and backends as lp, so the
// folders they use are open to it).
//
// Two kinds of filters:
//  - Passthrough: the packaged daemon comes without filters, and it runs no process at all
//    for a queue with none; every queue then gets one filter that passes the job's bytes
//    through unchanged, and a PDF reaches a driverless queue's printer as it was sent.
//  - System: the filters of the machine (cups-filters and cups: pdftopdf, gstoraster,
//    rastertopwg), as a spooler at home converts a PDF for an IPP Everywhere printer.

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ipp_printer.h"
#include "support/processes.h"
#include "support/temp_files.h"

namespace kestrun::testing {

// Found when the build was configured: the daemon (empty when it is not installed), the
// folder of its helper programs, and the administration commands that add queues, stop them
// and make them refuse jobs.
inline constexpr const char* kCupsd = KESTRUN_CUPSD;
inline constexpr const char* kCupsServerBin = KESTRUN_CUPS_SERVERBIN;
inline constexpr const char* kLpadmin = KESTRUN_LPADMIN;
inline constexpr const char* kCupsdisable = KESTRUN_CUPSDISABLE;
inline constexpr const char* kCupsreject = KESTRUN_CUPSREJECT;

// The queue description of the default queue: one filter that passes the bytes through.
inline constexpr const char* kPassthroughQueueDescription = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "ENVQ.PPD"
*Manufacturer: "KESTRUN tests"
*Product: "(Envelope test queue)"
*ModelName: "Envelope test queue"
*ShortNickName: "Envelope test queue"
*NickName: "Envelope test queue"
*cupsFilter: "application/vnd.cups-raw 0 passthrough"
*OpenUI *PageSize: PickOne
*DefaultPageSize: Env10
*PageSize Env10/Envelope #10: ""
*CloseUI: *PageSize
*DefaultImageableArea: Env10
*ImageableArea Env10: "0 0 297 684"
*DefaultPaperDimension: Env10
*PaperDimension Env10: "297 684"
)ppd";

inline void writeText(const std::string& path, const std::string& text, mode_t mode = 0644) {
  writeFile(path, text);
  ::chmod(path.c_str(), mode);
}

// Runs a command with its output thrown away; whether it succeeded.
inline bool runQuietly(const std::vector<std::string>& command) {
  return waitChild(startQuietly(command, {})) == 0;
}

class CupsDaemon {
 public:
  enum class Filters { Passthrough, System };

  // Whether the machine has the filters that Filters::System takes.
  static bool systemFiltersInstalled() {
    for (const char* filter : {"pdftopdf", "gstoraster", "rastertopwg"}) {
      if (::access((std::string(kCupsServerBin) + "/filter/" + filter).c_str(), X_OK) != 0) {
        return false;
      }
    }
    return true;
  }

  explicit CupsDaemon(Filters filters = Filters::Passthrough) {
    // The filters may run as the spooler's own user, which must reach the folder.
    ::chmod(folder_.path().c_str(), 0755);
    for (const char* sub :
         {"etc", "etc/ppd", "spool", "tmp", "cache", "state", "log", "bin", "bin/filter"}) {
      std::filesystem::create_directory(folder_ / sub);
    }
    ::chmod((folder_ / "tmp").c_str(), 01777);
    for (const char* sub : {"backend", "daemon", "notifier"}) {
      std::filesystem::create_directory_symlink(std::string(kCupsServerBin) + "/" + sub,
                                                folder_ / (std::string("bin/") + sub));
    }
    if (filters == Filters::System) {
      for (const auto& entry :
           std::filesystem::directory_iterator(std::string(kCupsServerBin) + "/filter")) {
        std::filesystem::create_symlink(
            entry.path(), folder_ / ("bin/filter/" + entry.path().filename().string()));
      }
    }
    writeText(folder_ / "bin/filter/passthrough", "#!/bin/sh\nexec cat ${6:+\"$6\"}\n", 0755);
    writeText(folder_ / "etc/cupsd.conf",
              "Listen " + socket() +
                  "\nLogLevel info\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                  "</Policy>\n");
    std::string files;
    for (const auto& [key, sub] : {std::pair{"ServerRoot", "etc"},
                                   {"RequestRoot", "spool"},
                                   {"TempDir", "tmp"},
                                   {"CacheDir", "cache"},
                                   {"StateDir", "state"},
                                   {"ServerBin", "bin"}}) {
      files += std::string(key) + " " + (folder_ / sub) + "\n";
    }
    files += "ErrorLog " + (folder_ / "log/error_log") + "\nAccessLog " +
             (folder_ / "log/access_log") + "\nPageLog " + (folder_ / "log/page_log") +
             "\nFileDevice Yes\n";
    // Its list of printers for other programs stays in its own folder too.
    files += "Printcap " + (folder_ / "printcap") + "\n";
    writeText(folder_ / "etc/cups-files.conf", files);
    writeText(folder_ / "etc/printers.conf",
              "<DefaultPrinter envelopes>\nDeviceURI file://" + output() +
                  "\nState Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n");
    writeText(folder_ / "etc/ppd/envelopes.ppd", kPassthroughQueueDescription);
    if (filters == Filters::Passthrough) {
      // What the print filters would do for a driverless queue, the PDF handed on unchanged.
      writeText(folder_ / "etc/local.convs",
                "application/pdf application/vnd.cups-pdf 0 passthrough\n");
    }

    pid_ = startQuietly(
        {kCupsd, "-f", "-c", folder_ / "etc/cupsd.conf", "-s", folder_ / "etc/cups-files.conf"},
        {});
  }
  ~CupsDaemon() {
    if (pid_ <= 0) return;
    resume();
    stopProcess(pid_);
  }
  CupsDaemon(const CupsDaemon&) = delete;
  CupsDaemon& operator=(const CupsDaemon&) = delete;

  // Stops the daemon where it is (SIGSTOP), so that it answers nothing, or lets it go on.
  void pause() { ::kill(pid_, SIGSTOP); }
  void resume() { ::kill(pid_, SIGCONT); }

  std::string socket() const { return folder_ / "cups.sock"; }
  std::string output() const { return folder_ / "envelopes.prn"; }
  std::string log() const { return readFile(folder_ / "log/error_log"); }
  // The lines of the log that tell what became of the jobs (without the debugging chatter).
  std::string jobLog() const {
    std::string lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) {
      if (line.find("[Job ") != std::string::npos && !line.starts_with("D ")) lines += line + "\n";
    }
    return lines;
  }

  // True once the daemon answers on its socket.
  bool awaitReady() {
    for (int wait = 0; wait < 1000; ++wait) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      socket().copy(address.sun_path, sizeof address.sun_path - 1);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Adds a queue with lpadmin: `arguments` after the queue's name (its device, its model).
  bool addQueue(const std::string& name, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{kLpadmin, "-h", socket(), "-p", name, "-E"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runQuietly(command);
  }
  // Pauses a queue with a reason, as `cupsdisable -r` does; it goes on taking jobs.
  bool pauseQueue(const std::string& name, const std::string& reason) {
    return runQuietly({kCupsdisable, "-h", socket(), "-r", reason, name});
  }
  // Makes a queue refuse jobs with a reason, as `cupsreject -r` does.
  bool rejectJobs(const std::string& name, const std::string& reason) {
    return runQuietly({kCupsreject, "-h", socket(), "-r", reason, name});
  }
  std::string folder(const std::string& name) const { return folder_ / name; }

  // Waits until a queue just added is idle, takes jobs and, for a driverless queue whose
  // description the spooler makes after it was added, takes `format`.
  bool awaitQueueReady(const std::string& name, const std::string& format = "") {
    for (int wait = 0; wait < 1000; ++wait) {
      cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
      if (dest != nullptr) {
        const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
        const char* accepting =
            cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
        bool ready = state != nullptr && std::string(state) == "3" && accepting != nullptr &&
                     std::string(accepting) == "true";
        // Until the spooler has made the driverless queue's description, the queue stands as
        // one without a driver, which lists every format.
        const char* model =
            cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
        if (!format.empty() && (model == nullptr || std::string(model) == "Local Raw Printer")) {
          ready = false;
        }
        if (ready && !format.empty()) {
          cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
          ready = info != nullptr && cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info,
                                                            "document-format", format.c_str());
          cupsFreeDestInfo(info);
        }
        cupsFreeDests(1, dest);
        if (ready) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The states of a queue's jobs (IPP job-state: 3 pending ... 9 completed), oldest first.
  std::vector<int> jobStates(const std::string& queue) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<std::pair<int, int>> found;
    for (int i = 0; i < count; ++i) found.emplace_back(jobs[i].id, jobs[i].state);
    cupsFreeJobs(count, jobs);
    std::sort(found.begin(), found.end());
    std::vector<int> states;
    for (const auto& [id, state] : found) states.push_back(state);
    return states;
  }

  // Waits until the queue's file holds `expected`; what it holds at the end.
  std::string awaitOutput(const std::string& expected) {
    std::string got;
    for (int wait = 0; wait < 2000 && got != expected; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      got = readFile(output());
    }
    return got;
  }

 private:
  TempDirectory folder_;
  pid_t pid_ = -1;
};

// An IPP Everywhere printer as a home has one: ippeveprinter with its default formats (PWG
// raster and URF) and its default margins of 1/4 in, on the private system bus it needs;
// `ready()` false (with the reason) where the programs are not installed.
class HomePrinter {
 public:
  HomePrinter() {
    for (const char* program : {kIppEvePrinter, kDbusDaemon}) {
      if (::access(program, X_OK) != 0) {
        problem_ = "ippeveprinter or dbus-daemon is not installed";
        return;
      }
    }
    bus_ = std::make_unique<PrivateSystemBus>();
    if (!bus_->up()) {
      problem_ = "the private system bus did not start";
      return;
    }
    printer_ = std::make_unique<IppEvePrinter>(*bus_, IppPrinterSetup{});
    if (!printer_->awaitReady()) problem_ = "ippeveprinter did not start";
  }
  bool ready() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  IppEvePrinter& printer() { return *printer_; }

  // The documents it has been sent, waited for until there are `count` of them.
  std::vector<std::filesystem::path> awaitDocuments(std::size_t count) {
    std::vector<std::filesystem::path> documents;
    for (int wait = 0; wait < 3000 && documents.size() < count; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      documents = printer_->documents();
    }
    // Written whole: their sizes hold still.
    for (std::uintmax_t before = 1, now = 0; before != now;) {
      before = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      now = 0;
      for (const auto& document : documents) now += std::filesystem::file_size(document);
    }
    return documents;
  }

 private:
  std::string problem_;
  std::unique_ptr<PrivateSystemBus> bus_;
  std::unique_ptr<IppEvePrinter> printer_;
};

}  // namespace kestrun::testing
