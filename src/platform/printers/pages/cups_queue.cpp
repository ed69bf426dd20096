#include "platform/printers/pages/cups_queue.h"

#include "platform/printers/pages/printer_media.h"

namespace kestrun::platform {

namespace {

std::string why(const std::string& message) { return message.empty() ? "" : " (" + message + ")"; }

}  // namespace

QueueStatus askQueue(http_t* http, const std::string& uri) {
  QueueStatus status;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  std::vector<const char*> wanted(abilityAttributes().begin(), abilityAttributes().end());
  wanted.push_back("printer-is-accepting-jobs");
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(wanted.size()), nullptr, wanted.data());
  ipp_t* response = cupsDoRequest(http, request, "/");
  if (response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    status.answered = true;
    status.abilities = readAbilities(response);
    if (ipp_attribute_t* accepting =
            ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
      status.accepting = ippGetBoolean(accepting, 0) != 0;
    }
    if (ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
      status.stopped = ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
    }
    if (ipp_attribute_t* message =
            ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT)) {
      if (const char* text = ippGetString(message, 0, nullptr)) status.message = text;
    }
  }
  ippDelete(response);
  return status;
}

std::vector<std::string> queueNames(http_t* http) {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  return names;
}

int jobState(http_t* http, const std::string& uri, int job) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-state");
  ipp_t* response = cupsDoRequest(http, request, "/");
  int state = 0;
  if (response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    if (ipp_attribute_t* found = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
      state = ippGetInteger(found, 0);
    }
  }
  ippDelete(response);
  return state;
}

std::string missingQueueNote(const std::string& queue, const std::vector<std::string>& names) {
  std::string listed;
  for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
  const std::string queues = names.empty() ? "it has no queues" : "its queues: " + listed;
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
