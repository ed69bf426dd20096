/*
 * Sends IPP questions about a queue or a job over a connection that the caller opened, and words
 * the notes on a queue's trouble. askQueue() and jobState() go the same way: they build a request,
 * pass it to exchangeIpp() with the caller's deadline, free it, and read the answer only when both
 * the exchange and its IPP status succeeded. A failure comes back as default values, not as an
 * error code.
 */
#include "platform/printers/pages/cups_queue.h"

#include "platform/printers/pages/ipp_answers.h"

namespace kestrun::platform {

namespace {

// The leading space is part of the result, so an empty message leaves neither a gap nor empty
// brackets in the note.
std::string why(const std::string& message) { return message.empty() ? "" : " (" + message + ")"; }

}  // namespace

QueueStatus askQueue(http_t* http, RequestDeadline& deadline, const std::string& uri) {
  QueueStatus status;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kDescribingAttributes)), nullptr, kDescribingAttributes);
  const IppAnswer answer = exchangeIpp(http, request, "/", {}, deadline);
  ippDelete(request);
  // The error is looked at first because a failed exchange may leave no answer to read. IPP's
  // success codes run up to this one, so an answer that ignored some requested attributes still
  // counts.
  if (answer.error == ErrorCode::None &&
      ippGetStatusCode(answer.answer) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    const PrinterDescription printer = describePrinter(answer.answer);
    status.answered = true;
    status.abilities = printer.abilities;
    status.accepting = printer.accepting;
    status.stopped = printer.stopped;
    status.message = printer.message;
  }
  ippDelete(answer.answer);
  return status;
}

std::vector<std::string> queueNames(http_t* http) {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    // An instance is a saved set of options for a queue, not a queue of its own: Home and
    // Home/draft together list Home once.
    if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  return names;
}

int jobState(http_t* http, RequestDeadline& deadline, const std::string& uri, int job) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-state");
  const IppAnswer answer = exchangeIpp(http, request, "/", {}, deadline);
  ippDelete(request);
  // IPP's job states start at 3, so 0 cannot be taken for a real one.
  int state = 0;
  if (answer.error == ErrorCode::None &&
      ippGetStatusCode(answer.answer) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    state = jobStateOf(answer.answer);
  }
  ippDelete(answer.answer);
  return state;
}

std::string missingQueueNote(const std::string& queue, const std::vector<std::string>& names) {
  std::string listed;
  for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
  const std::string queues = names.empty() ? "it has no queues" : "its queues: " + listed;
  // An empty name stands for the default destination, so there is no name to print.
  if (queue.empty()) return "CUPS has no default destination (" + queues + ")";
  return "CUPS has no queue named " + queue + " (" + queues + ")";
}

std::string refusingQueueNote(const std::string& queue, const std::string& message) {
  return "the CUPS queue " + queue + " does not accept jobs" + why(message);
}

std::string pausedQueueNote(const std::string& queue, const std::string& message, int waiting) {
  return "the CUPS queue " + queue + " is paused" + why(message) + ": " + std::to_string(waiting) +
         (waiting == 1 ? " envelope of this run waits" : " envelopes of this run wait") + " in it";
}

}  // namespace kestrun::platform
