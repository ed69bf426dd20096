#pragma once

// The IPP answers that the program reads, from the bytes that a printer or a spooler sends:
// one message read whole by libcups' parser, within a size limit, and what is taken from it.

#include <cups/ipp.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/printers/pages/printer_state.h"

namespace kestrun::platform {

// The largest answer that is read. The program asks a printer for a handful of attributes
// (Get-Printer-Attributes), for a job's state (Get-Job-Attributes), or only for a job's id
// (Print-Job); even a printer that sends everything it has regardless sends far less:
// ippeveprinter's whole set, media-col-database included, is 9 KB. An answer that goes on past
// 1 MiB is no IPP answer worth waiting for, and refusing it there keeps what its parse holds
// to about 10 MB at worst (an answer made of the smallest attributes there are, six bytes
// each).
inline constexpr std::size_t kLargestIppAnswer = std::size_t{1} << 20;

struct IppMessage {
  ipp_t* message = nullptr;  // the caller's to ippDelete(); null when it could not be read
  bool tooLarge = false;     // it went on past kLargestIppAnswer
};

// Reads one IPP message whole with `read` (as ippReadIO() calls it) over `source`, refusing
// one that goes on past kLargestIppAnswer.
IppMessage readIppMessage(ipp_iocb_t read, void* source);

// The attributes that Get-Printer-Attributes asks for, and what the program takes from the
// printer's answer.
inline constexpr const char* kDescribingAttributes[] = {
    "document-format-supported",
    "media-supported",
    "media-col-database",
    "media-col-ready",
    "media-top-margin-supported",
    "media-right-margin-supported",
    "media-bottom-margin-supported",
    "media-left-margin-supported",
    "landscape-orientation-requested-preferred",
    "print-scaling-supported",
    "pwg-raster-document-resolution-supported",
    "pwg-raster-document-type-supported",
    "urf-supported",
    "printer-is-accepting-jobs",
    "printer-state",
    "printer-state-message",
    "printer-state-reasons",
};
struct PrinterDescription {
  PrinterAbilities abilities;
  bool stopped = false;              // printer-state is stopped
  std::vector<std::string> reasons;  // printer-state-reasons
  std::string message;               // printer-state-message
  bool accepting = true;             // printer-is-accepting-jobs
};
PrinterDescription describePrinter(ipp_t* answer);

// The job-id and the job-state of an answer about a job; 0 where it gives none.
int jobIdOf(ipp_t* answer);
int jobStateOf(ipp_t* answer);

}  // namespace kestrun::platform
