// The host's locale is Turkish, which has a decimal comma, points between thousands, and an I that is no capital i.
#include <clocale>
#include <locale>
#include <set>

#include "tests/support/Files.h"
#include "tests/support/RadioFixture.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

using testing::AllOf;
using testing::HasSubstr;

// The quarter of a second is exact in binary, so it prints as .250000 without rounding. Timestamps
// are sent 978307200 s higher, so this start appears as 1778307200.250000.
constexpr PLAbsoluteTime kStartTime = 800'000'000.25;

// Each launch plays the same scenario under one locale and boils it down to a single text, and the
// test compares the two texts. Whatever differs between launches for other reasons must therefore
// be sorted or masked in transcript().
class HostLocale : public RadioFixture {
 protected:
  /// A launch that gives all that the library sent or described, in a directory of its own.
  std::string transcriptUnder(const char* localeName, char decimalPoint) {
    return launch([&] {
      // Making a named locale global also calls setlocale(), so printf and strtod change along
      // with the C++ streams. The constructor throws if the system cannot find the locale.
      const std::locale former = std::locale::global(std::locale(localeName));
      // C functions and C++ streams look up their decimal point separately, so both are asked.
      // With the wrong one in force, equal transcripts would prove nothing.
      EXPECT_EQ(*std::localeconv()->decimal_point, decimalPoint);
      EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), decimalPoint);
      useFractionsEverywhere(sandbox() / localeName);
      const std::string result = transcript();
      // The former locale returns only now, because transcript() formats descriptions too and must
      // do so under the tested one.
      std::locale::global(former);
      return result;
    });
  }

 private:
  void useFractionsEverywhere(const std::filesystem::path& directory) {
    ManualClock time(kStartTime);
    create_directory(directory);
    subscribeToVelm();
    answerSlotsWith(R"({"visuallyEngagedSlotAdCount": 9})");
    store.answer(kGetSegments, StoreAnswer::text(R"({"status":0,"oo-timestamp":1234.5,"payload":{"share":0.75}})"));

    initialize();
    TEAdServerSetCacheDirectory(fileURL(directory), 1 << 20);
    TESetDeviceIdentifier(PLSTR("device"));
    TEAdServer_SetCurrentLocation(41.0125, 28.975, 0, 1.5, 90.5, 12.5);
    TEResourceCacheConfigureCacheDirectory(fileURL(directory));
    TEResourceCacheSetDataForURL(bytes("picture"), url("FILE://PICTURES.INVALID/I"), nullptr, kStartTime + 1000.5,
                                 nullptr, false, nullptr, nullptr);
    store.signIn(kUser, kStorefront);
    time.settle();
    TEAdPolicyEngineConfigureClient(kRadio, nullptr, nullptr);
    time.advance(1500ms);

    const TEString banner = deliveredAd();
    TEAdServerDidShowAd(banner);
    time.advance(2500ms);
    TEAdServerReportClickOnAd(banner, 1000.5, 2.5, 3.5, 4.5);
    TEAdServerReportServerErrorForAd(banner, kTEClientErrorCode_AssetRetrieveFailure, array({1234.5, 1234567}),
                                     nullptr);
    TECoreAnalytics_ReportDistributionMetricForClient(kClient, PLSTR("metric"), 1234.5);
    time.advance(1500ms);

    // A parser that obeys the locale would stop at the point and read 1234. The tag
    // stn-tempo-1234.5 shows that the fraction survived.
    const TEData station = bytes(
        "<plist><dict><key>rook-id</key><integer>1234567</integer>"
        "<key>tempo</key><real>1234.5</real></dict></plist>");
    TEAdPolicyEngine_DidBeginPlayback(kRadio, station, nullptr);
    time.advance(2500ms);
    requestSlotInOrder(station);
    // It has too few ads, so the tags that were read from the station's data are reported.
    TEAdPolicyEngine_WillBeginAdSlot(kRadio, PLSTR("break"), true, kTEAdSpaceType_SongBreak);
    TEAdPolicyEngine_DidFinishAdSlot(kRadio, PLSTR("break"), 1);
    time.settle();

    // Identifiers are noted on both sides of the opt-out, so that an old and a new one are both
    // masked if it changes them. The set absorbs repeats.
    noteIdentifiers();
    TESetOptedInStatusForTarn(kUser, false);
    time.advance(2min);
    TEAdServerFlushEvents();
    time.settle();
    noteIdentifiers();
  }

  /// A slot request lists its batch requests in the order in which the host completed them.
  void requestSlotInOrder(PLDataRef station) {
    // This handler completes nothing, which leaves the constructions for the loops below to
    // complete, audio before video.
    onConstruction([](const Construction&) {});
    requestSlot({.stationData = station});
    for (const TECreativeType type : {kTECreativeType_Audio, kTECreativeType_Video}) {
      for (const Construction& construction : constructions()) {
        if (construction.type == type) construction.complete();
      }
    }
    clock.settle();
  }

  /// TevraIDs differ from launch to launch. A description shows their first bytes in hexadecimal.
  void noteIdentifiers() {
    for (const bool isDefault : {true, false}) {
      const std::string tevraID = text(TEAdopt(TECopyTevraIDForTarn(kUser, isDefault)));
      std::string hexadecimal;
      // Two digits stand for each byte, so "7F" becomes "3746" and sixteen bytes become 32 digits.
      for (const char byte : tevraID.substr(0, 16)) hexadecimal += text(TEFormat("%02x", int{byte}));
      randomTexts_.insert({tevraID, hexadecimal});
    }
  }

  std::string transcript() const {
    // Sorted, because requests travel side by side.
    std::multiset<std::string> entries;
    for (const Request& request : server.requests()) {
      if (shortName(request.type).starts_with("SorvanSign")) continue;
      std::string entry = request.target + '\n' + request.body + '\n';
      // The set puts the headers in a fixed order, whatever order they arrived in.
      for (const auto& [name, value] : std::set(request.headers.begin(), request.headers.end())) {
        if (name != "X-Vossel-ActionSignature") entry += name + ": " + value + '\n';
      }
      entry += text(TEAdopt(TEProtocolRequestCopyDescription(request.type, request.message, false)));
      entries.insert(withoutRandomTexts(entry));
    }
    for (const StoreRequest& request : store.requests()) entries.insert(request.bagKey + '\n' + request.body);

    std::string all;
    for (const std::string& entry : entries) all += entry + '\n';
    return all;
  }

  std::string withoutRandomTexts(std::string entry) const {
    for (const std::string& random : randomTexts_) {
      // The search resumes where the question mark was put, so repeated occurrences in one entry
      // are masked as well.
      for (size_t at = 0; (at = entry.find(random, at)) != std::string::npos;) entry.replace(at, random.size(), "?");
    }
    return entry;
  }

  std::set<std::string> randomTexts_;
};

TEST_F(HostLocale, ChangesNothingThatIsSentOrDescribed) {
  // glibc looks for named locales in LOCPATH, so it must be set before a launch constructs tr_TR.
  betweenLaunches([] { setenv("LOCPATH", TEVRA_LOCALE_DIRECTORY, 1); });

  const std::string usual = transcriptUnder("C", '.');
  const std::string turkish = transcriptUnder("tr_TR", ',');

  EXPECT_THAT(usual, AllOf(HasSubstr("timestamp: 1778307200.250000"), HasSubstr(R"("oo-timestamp":1778307208.250000)"),
                           HasSubstr("average = 1234.5"), HasSubstr("stn-tempo-1234.5"),
                           HasSubstr("file://pictures.invalid/I")));
  EXPECT_EQ(turkish, usual);
}

}  // namespace
}  // namespace test
