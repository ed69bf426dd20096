#pragma once

// What a CUPS queue says of itself on the spooler's connection, and the notes that tell the
// user about a queue that took the run's envelopes without printing them, or took none.

#include <cups/cups.h>

#include <string>
#include <vector>

#include "platform/printers/pages/ipp_request.h"
#include "platform/printers/pages/printer_state.h"

namespace kestrun::platform {

struct QueueStatus {
  bool answered = false;
  bool accepting = true;  // printer-is-accepting-jobs
  bool stopped = false;   // paused (printer-state 5): it takes jobs and holds them
  std::string message;    // printer-state-message: why
  PrinterAbilities abilities;
};

// Asks the queue at `uri` (its printer-uri-supported) on the spooler's connection, within the
// deadline.
QueueStatus askQueue(http_t* http, RequestDeadline& deadline, const std::string& uri);

// The names of the spooler's queues.
std::vector<std::string> queueNames(http_t* http);

// A job's job-state, within the deadline; 0 when it cannot be asked (the spooler no longer
// knows the job).
int jobState(http_t* http, RequestDeadline& deadline, const std::string& uri, int job);

// "CUPS has no queue named Hom (its queues: Home, Office)".
std::string missingQueueNote(const std::string& queue, const std::vector<std::string>& names);
// "the CUPS queue Home does not accept jobs (no envelopes today)".
std::string refusingQueueNote(const std::string& queue, const std::string& message);
// "the CUPS queue Home is paused (out for lunch): 2 envelopes of this run wait in it".
std::string pausedQueueNote(const std::string& queue, const std::string& message, int waiting);

}  // namespace kestrun::platform
