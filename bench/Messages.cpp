/*
 * Measures the conversion between protobuf bytes and dictionaries on a batch of 50 ads with many
 * fields set. Decoding is compared with protobuf's parse alone, and encoding with filling the
 * messages and serializing them directly. buildBatch() supplies the bytes for all four functions.
 * Each iteration checks its result, so a conversion that loses or alters something stops the
 * benchmark instead of looking fast.
 */
#include <optional>
#include <string>

#include "Protocol/ads.pb.h"
#include "bench/support/Comparison.h"
#include "protocol_dictionary/TEProtocolRegistry.h"

namespace bench {
namespace {

constexpr int kAdsInBatch = 50;
// The number of calls to addToEachArray() for each ad, and so the length of each repeated field
// that it fills.
constexpr int kElementsPerArray = 2;
// The half is exact in a double but would be lost in a float or an integer, so a loss of precision
// on the way would show in the bytes.
constexpr double kTime = 1'800'000'000.5;
// The top bit is set: the value, 4,281,558,681, is above the largest signed 32-bit integer, so it
// comes back right only if it is carried as unsigned or in a wider type.
constexpr uint32_t kColor = 0xFF336699;
// Above 2^32, which is 4,294,967,296, so it needs a 64-bit integer; it is below 2^53, so a double
// would also hold it exactly.
constexpr uint64_t kLargeNumber = 123'456'789'012;

const std::string kURL = "https://creatives.example/campaigns/2041/banner-640x100.png";
const std::string kText = "Thirty days of music, free";

void setSingularFields(ad::AdData& data) {
  data.set_bannerurl(kURL);
  data.set_bannerwebarchiveurl(kURL);
  data.set_uniqueidentifier(kText);
  data.set_impressionidentifierdata(kText);
  data.set_humanreadablename(kText);
  data.set_impressioncount(3);
  data.set_expirationdate(kTime);
  data.set_trackingurlsubstitutionparameter(kText);
  data.set_qtoken(kText);
  data.set_transitiontype(ad::AdData::Slide);
  data.set_action(ad::AdData::Web);
  data.set_storyboardurl(kURL);
  data.set_storyboardwebarchiveurl(kURL);
  data.set_unbranded(true);
  data.set_accessibilitydescription(kText);
  data.set_suppressespermissiontoexitdialog(true);
  data.set_titleforexitdialog(kText);
  data.set_messageforexitdialog(kText);
  data.set_cancellabelforexitdialog(kText);
  data.set_continuelabelforexitdialog(kText);
  // 1.5 is exact in a float and in a double, so widening and narrowing it again leaves the same
  // bytes.
  data.set_confirmedclicktimeinterval(1.5F);
  data.set_admanagespurchaseflow(true);
  data.set_allowedtousewebgl(true);
  data.set_scrolling(true);
  data.set_backgroundcolor(kColor);
  data.set_titleforpurchasedialog(kText);
  data.set_messageforpurchasedialog(kText);
  data.set_cancelbuttonforpurchasedialog(kText);
  data.set_okbuttonforpurchasedialog(kText);
  data.set_bannerquerystring(kText);
  data.set_audiourl(kURL);
  data.set_slateimageurl(kURL);
  data.set_qtbtunerimageurl(kURL);
  data.set_allowautodismiss(true);
  data.set_downloadwebarchivesbeforeshowingbanner(true);
  data.set_bannerimpressionthreshold(1.5F);
  data.set_bannernewcontentcandidacythreshold(1.5F);
  data.set_contentscalable(true);
  data.set_tevrajsversion(kText);
  data.set_tevrajsurl(kURL);
  data.set_rewardtokensexpiration(kTime);
  data.set_storyboardpresentationorientations(ad::AdData::Any);
  data.set_storyboardsupportedorientations(ad::AdData::Any);
  data.set_autodismissinterval(30);
  data.set_rookidentifier(kLargeNumber);
  data.set_loadnewimpressiononactioncomplete(true);
  data.set_skipthreshold(30);
  data.set_logoimageurl(kURL);
  data.set_headlineforlcd(kText);
  data.set_descriptionforlcd(kText);
  data.set_priority(kLargeNumber);
  data.set_targetappbundleid(kText);
  data.set_targetappurlscheme(kText);
  data.set_letterboxcreativecolor(kColor);
  data.set_letterboxstoryboardcolor(kColor);
  data.set_minimumintervalbetweenpresentations(30);
  data.set_doesnotresetlisteningtime(true);
  // The first call creates the nested message and the second returns the same one, so both fields
  // end up together.
  data.mutable_specification()->set_section(kText);
  data.mutable_specification()->set_type(ad::Audio);
}

// Each call adds one element to every repeated field named here. Two calls leave two tracking
// URLs, two geofences and so on, but a single tag within each clause, since each call adds a new
// clause.
void addToEachArray(ad::AdData& data) {
  data.add_trackingurl(kURL);
  data.add_allowedexternaldomains(kText);
  data.add_confirmedclickpixelurls(kURL);
  data.add_screensaverimageurl(kURL);
  data.add_excludetag(kText);
  data.add_rewardtokens(kText);
  data.add_matchtagclause()->add_tags(kText);

  // The message owns the new element; the reference is just for filling it in.
  ad::Parameter& parameter = *data.add_parameters();
  parameter.set_key(kText);
  parameter.set_value(kText);

  ad::VideoAsset& video = *data.add_videoasset();
  video.set_videoformat(kText);
  video.set_videofileurl(kURL);
  video.set_videoloudnessdata(kText);

  ad::Geofence& fence = *data.add_geofences();
  fence.set_latitude(48.1);
  fence.set_longitude(11.6);
  fence.set_radius(5000);

  // Both fields have the same element type. The loop adds one element to each and gives both the
  // size 640 by 100.
  for (ad::AdSize* size : {data.add_creativesizes(), data.add_storyboardsizes()}) {
    size->set_width(640);
    size->set_height(100);
  }
}

// Made from constants alone. buildAndSerialize() requires that each call give the same bytes, so
// nothing that varies, such as a time or a new UUID, may go in.
std::string buildBatch() {
  ad::AdBatchResponse batch;
  batch.set_batchid(kText);
  for (int i = 0; i < kAdsInBatch; ++i) {
    ad::AdData& data = *batch.add_ad();
    setSingularFields(data);
    for (int j = 0; j < kElementsPerArray; ++j) addToEachArray(data);
  }
  return batch.SerializeAsString();
}

// Decodes in the response role, and encodeBatch() must use the same type and role, or the bytes
// could not be compared.
TEDictionary decodeBatch(const std::string& bytes) {
  return TEProtocolDecode(kTERequestType_AdBatch, TEMessageRole::Response, bytes);
}

std::optional<std::string> encodeBatch(const TEDictionary& batch) {
  return TEProtocolEncode(kTERequestType_AdBatch, TEMessageRole::Response, batch);
}

void decodeToDictionary(benchmark::State& state) {
  const std::string bytes = buildBatch();
  // An empty dictionary counts as a failure; the contents are checked by encodeFromDictionary(),
  // not here.
  for (auto _ : state) require(!decodeBatch(bytes).empty(), "The batch was not decoded");
}

void parseAlone(benchmark::State& state) {
  const std::string bytes = buildBatch();
  // A new message is made and destroyed in each iteration, so its allocations count, as those of
  // the new dictionary do in decodeToDictionary().
  for (auto _ : state) require(ad::AdBatchResponse().ParseFromString(bytes), "The batch was not parsed");
}

void encodeFromDictionary(benchmark::State& state) {
  const std::string bytes = buildBatch();
  const TEDictionary batch = decodeBatch(bytes);
  // An encoding that fails gives an empty optional, which is unequal to any string. Since the
  // dictionary came from these very bytes, equality shows that both directions kept every field.
  for (auto _ : state) require(encodeBatch(batch) == bytes, "The batch came out changed");
}

void buildAndSerialize(benchmark::State& state) {
  const std::string bytes = buildBatch();
  // Setting the fields is part of the time, because encoding a dictionary also starts from values
  // that are not yet in a message. Both sides pay for the comparison of the bytes.
  for (auto _ : state) require(buildBatch() == bytes, "The batch came out changed");
}

// Decoding may take up to four times as long as the parse: for a parse of 100 microseconds, up to
// 400.
const Declared kDecode(timed({.name = "batch of 50 ads, bytes to dictionary / protobuf's parse alone",
                              .figure = decodeToDictionary,
                              .baseline = parseAlone,
                              .target = costAtMost(4)}));

const Declared kEncode(timed({.name = "batch of 50 ads, dictionary to bytes / build and serialize directly",
                              .figure = encodeFromDictionary,
                              .baseline = buildAndSerialize,
                              .target = costAtMost(4)}));

}  // namespace
}  // namespace bench
