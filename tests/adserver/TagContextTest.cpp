#include "adserver/targeting/TETagContext.h"
#include "foundation/TEPropertyList.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using namespace testing;

std::vector<std::string> texts(const TEArray& tags) {
  std::vector<std::string> result;
  for (const PLTypeRef tag : tags) result.push_back(text(tag));
  return result;
}

std::vector<std::string> tagsOf(TETagContext& context) {
  return texts(TEPLSetCopyAsArray(context.tagSet()));
}

TEArray jsonArray(std::string_view source) {
  return TEArray::from(json(source));
}

TEST(TagContext, AppliesRulesInOrder) {
  const struct {
    const char* rules;
    std::vector<std::string> expected;
  } cases[] = {
      {R"([{"requiredTags": ["a", "b"], "resultTags": ["c"]}])", {"c", "d"}},
      {R"([{"requiredTags": ["a", "x"], "resultTags": ["c"]}])", {"a", "b", "d"}},
      {R"([{"resultTags": ["c"]}, {"requiredTags": ["c", "d"]}])", {"a", "b"}},
      {R"([{"requiredTags": ["c", "d"]}, {"resultTags": ["c"]}])", {"a", "b", "c", "d"}},
      {R"([{"requiredTags": ["a"], "resultTags": ["a", "e"]}, "no rule"])", {"a", "b", "d", "e"}},
  };
  const auto context = TEMake<TETagContext>(array({"a", "b", "d", "a"}));
  for (const auto& [rules, expected] : cases) {
    context->applyTagRules(jsonArray(rules));
    EXPECT_THAT(tagsOf(*context), UnorderedElementsAreArray(expected)) << rules;
  }
  EXPECT_THAT(texts(context->tagList()), ElementsAre("a", "b", "d", "a"));
}

TEST(TagContext, SkipsARuleThatRequiresMoreThan25Tags) {
  for (const int count : {25, 26}) {
    const TEMutableArray tags = array();
    for (int i = 0; i < count; ++i) tags.append(std::to_string(i));
    const auto context = TEMake<TETagContext>(tags);
    context->applyTagRules(array({dictionary({{"requiredTags", tags}})}));
    EXPECT_EQ(context->tagSet().size(), count == 25 ? 0 : 26);
  }
}

TEST(TagContext, ForgetsTheRulesResultWhenTagsAreAdded) {
  const auto context = TEMake<TETagContext>(array({"a"}));
  context->applyTagRules(jsonArray(R"([{"requiredTags": ["a"], "resultTags": ["b"]}])"));
  context->appendTags(nullptr);
  EXPECT_THAT(tagsOf(*context), ElementsAre("b"));

  context->appendTags(array({"c"}));
  EXPECT_THAT(tagsOf(*context), UnorderedElementsAre("a", "c"));
}

TEST(TagContext, ReadsSerializedTags) {
  const TEArray seeds = array({dictionary({{"id", 7}, {"type", 3}}), "no seed", dictionary({{"id", 8}})});
  const TEData data = TEPLPropertyListCreateData(
      dictionary({{"genre", 12}, {"live", true}, {"explicit", false}, {"name", "text"}, {"seeds", seeds}}));

  const auto context = TEMake<TETagContext>();
  context->addSerializedTags(data, PLSTR("stn-"));
  context->addSerializedTags(data);
  EXPECT_THAT(tagsOf(*context),
              UnorderedElementsAre("stn-genre-12", "stn-live", "stn-t3-7", "genre-12", "live", "t3-7"));
}

TEST(TagContext, TakesNoTagsFromDataThatIsNoDictionary) {
  const LogRecorder log;
  const auto context = TEMake<TETagContext>();
  context->addSerializedTags(bytes("rubbish"));
  context->addSerializedTags(TEPLPropertyListCreateData(array({"a"})));
  EXPECT_THAT(tagsOf(*context), IsEmpty());
  EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("Unable to decode serialized tag dictionary")));
}

}  // namespace
}  // namespace test
