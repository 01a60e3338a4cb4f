/*
 * Checks that preferences are kept per domain in a property list file below the configuration
 * directory. The fixture pairs one domain with the file it should map to; tests store values
 * through the API or write that file by hand, then read back with holds().
 */
#include <TevraPlatform/Plinth.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/plinth/Support.h"
#include "tests/support/Sandbox.h"

namespace {

namespace fs = std::filesystem;

class Preferences : public testing::Test {
 protected:
  // A null value asks whether the key is absent, which relies on PLEqual taking two nulls as
  // equal.
  static bool holds(PLStringRef key, PLTypeRef value, PLStringRef domain) {
    return PLEqual(pl::adopt(PLPreferencesCopyValue(key, domain)).get(), value);
  }

  void writeByHand(std::string_view content) const {
    fs::create_directories(file_.parent_path());
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the next read.
    std::ofstream(file_) << content;
  }

  const PLStringRef domain_ = PLSTR("example.player");
  const fs::path file_ = test::sandbox() / "config" / "example.player.plist";
};

TEST_F(Preferences, KeepsValuesByKeyAndDomain) {
  ASSERT_TRUE(PLPreferencesSetValue(PLSTR("a"), kPLBooleanTrue, domain_));
  ASSERT_TRUE(PLPreferencesSetValue(PLSTR("b"), PLSTR("kept"), domain_));
  ASSERT_TRUE(PLPreferencesSetValue(PLSTR("a"), kPLBooleanFalse, kPLPreferencesAnyApplication));
  // kPLNull is refused and the old value stays, whereas nullptr below removes the key.
  EXPECT_FALSE(PLPreferencesSetValue(PLSTR("a"), kPLNull, domain_));
  EXPECT_TRUE(holds(PLSTR("a"), kPLBooleanTrue, domain_));

  ASSERT_TRUE(PLPreferencesSetValue(PLSTR("a"), nullptr, domain_));
  EXPECT_TRUE(holds(PLSTR("a"), nullptr, domain_));
  EXPECT_TRUE(holds(PLSTR("b"), PLSTR("kept"), domain_));
  EXPECT_TRUE(holds(PLSTR("a"), kPLBooleanFalse, kPLPreferencesAnyApplication));
  EXPECT_EQ(fs::status(file_.parent_path()).permissions(), fs::perms::owner_all);
}

TEST_F(Preferences, ReadsAFileWrittenByHandAndReplacesADamagedOne) {
  writeByHand("<plist><dict><key>a</key><true/></dict></plist>");
  EXPECT_TRUE(holds(PLSTR("a"), kPLBooleanTrue, domain_));

  // The first is cut short; the second is well formed but has an array where a dictionary is
  // needed. Both read as having no values.
  for (const char* damaged : {"<plist><dict><key>a</key>", "<plist><array/></plist>"}) {
    // On the second pass this overwrites a stored value, so a read that trusted an old cache would
    // fail.
    writeByHand(damaged);
    EXPECT_TRUE(holds(PLSTR("a"), nullptr, domain_));
    EXPECT_TRUE(PLPreferencesSetValue(PLSTR("a"), kPLBooleanFalse, domain_));
    EXPECT_TRUE(holds(PLSTR("a"), kPLBooleanFalse, domain_));
  }
}

TEST_F(Preferences, FallsBackOnTheHomeDirectory) {
  // An empty XDG_CONFIG_HOME counts as unset, which leads to .config under HOME.
  setenv("XDG_CONFIG_HOME", "", 1);
  setenv("HOME", (test::sandbox() / "home").c_str(), 1);
  ASSERT_TRUE(PLPreferencesSetValue(PLSTR("a"), kPLBooleanTrue, domain_));
  EXPECT_TRUE(fs::exists(test::sandbox() / "home/.config/example.player.plist"));
}

TEST_F(Preferences, ADomainCannotNameAPath) {
  const std::string absolute = test::sandbox() / "outside";
  // The third name has an embedded zero byte and would become \"..\" if cut there as a C string.
  for (const std::string& name : {absolute, std::string("../outside"), std::string("..\0", 3), std::string()}) {
    EXPECT_FALSE(PLPreferencesSetValue(PLSTR("a"), kPLBooleanTrue, pl::makeString(name).get())) << name;
  }
  EXPECT_TRUE(fs::is_empty(test::sandbox()));
}

TEST_F(Preferences, WritersOnSeveralThreadsLoseNothing) {
  const auto keys = {PLSTR("a"), PLSTR("b"), PLSTR("c"), PLSTR("d")};
  std::vector<std::jthread> writers;
  for (const PLStringRef key : keys) writers.emplace_back(PLPreferencesSetValue, key, key, domain_);
  // Destroying the jthreads joins them, so every write has finished before the checks. All four
  // keys share one file, where an unguarded rewrite could drop another thread's key.
  writers.clear();
  for (const PLStringRef key : keys) EXPECT_TRUE(holds(key, key, domain_));
}

}  // namespace
