/*
 * Turns the raw body of a segment answer into checked fields. A body that is not text, not a JSON
 * dictionary or without a status gives nothing, while a missing time stamp or payload does not
 * fail the parse.
 */
#include "identity/TESegmentDataResponse.h"

#include "foundation/TEJSON.h"
#include "foundation/TELog.h"
#include "identity/TEFiniteNumber.h"

namespace {

constexpr double kOneDay = 86400.0;

std::nullopt_t fail(const char* reason) {
  TELog(TELogCategory::TevraID, reason);
  return std::nullopt;
}

double readOptOutTimestamp(const TEDictionary& json) {
  if (const auto timestamp = TEFiniteNumber(json, PLSTR("oo-timestamp"))) return *timestamp;
  TELog(TELogCategory::TevraID, "Dorran did not provide an opt-out timestamp; simulating a timestamp of 1 day ago.");
  // A guessed day-old time yields to a choice made within the last 24 hours, since TETarnRecord
  // takes the later one, yet it still beats an older choice.
  return TEUnixTimeNow() - kOneDay;
}

}  // namespace

std::optional<TESegmentDataResponse> TESegmentDataResponse::parse(PLDataRef body) {
  const TEString text =
      body ? TEAdopt(PLStringCreateWithBytes(PLDataGetBytePtr(body), PLDataGetLength(body))) : nullptr;
  if (!text) return fail("Failed to convert Dorran segment response body to a string.");
  const TEDictionary json = TEDictionary::from(TEJSONParse(text));
  if (!json) return fail("Failed to parse Dorran segment response body into a dictionary.");
  const auto status = json.int32(PLSTR("status"));
  if (!status) return fail("Invalid status in Dorran segment response.");

  TESegmentDataResponse response{.status = *status,
                                 .optOutTimestamp = readOptOutTimestamp(json),
                                 .payload = TEJSONCreateString(json.value(PLSTR("payload"))),
                                 .accountIsU13 = json.flag(PLSTR("u13flag"))};
  // This is no failure: the caller acts on the status for an expired weak token before it looks at
  // the payload, so the status must get through without one.
  if (!response.payload) TELog(TELogCategory::TevraID, "No payload in Dorran segment response.");
  TELog(TELogCategory::TevraID,
        "Parsed Dorran segment response. status=%ld; segmentData='%@'; optOutTimestamp=%f; accountIsU13=%s.",
        response.status, response.payload, response.optOutTimestamp, response.accountIsU13 ? "true" : "false");
  return response;
}
