/*
 * Checks reading, writing and destroying files through URLs, and what is left on disk after a
 * write fails. The fixture's helpers reduce each call to an error code or a string, so success and
 * failure can be compared in the same way. The tests work mainly on one sandbox path, and some
 * change process-wide state such as the umask and the file size limit.
 */
#include <TevraPlatform/Plinth.h>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <thread>

#include "platform/plinth/Support.h"
#include "tests/support/Sandbox.h"

namespace {

namespace fs = std::filesystem;
using pl::adopt;
using testing::AnyOf;
using testing::ElementsAre;

class URLResource : public testing::Test {
 protected:
  static pl::Ref<PLURLRef> urlOf(const fs::path& path) {
    return adopt(PLURLCreateWithFileSystemPath(pl::makeString(path.native()).get()));
  }

  /// 0, or the error's code.
  static PLIndex write(const fs::path& path, std::string_view content) {
    PLErrorRef error = nullptr;
    const bool written = PLURLWriteDataAndPropertiesToResource(urlOf(path).get(), pl::makeData(content).get(), &error);
    // Success and an error object must exclude each other, and a null error then yields code 0.
    EXPECT_EQ(written, !error);
    return PLErrorGetCode(adopt(error).get());
  }

  /// The content, or "error" and the error's code.
  static std::string read(const fs::path& path) {
    PLErrorRef error = nullptr;
    const auto data = adopt(PLURLCreateDataAndPropertiesFromResource(urlOf(path).get(), &error));
    return data ? std::string(pl::bytes(data.get())) : failure(PLErrorGetCode(adopt(error).get()));
  }

  static std::string failure(PLIndex code) { return "error " + std::to_string(code); }
  static std::vector<fs::path> files() { return {fs::directory_iterator(test::sandbox()), {}}; }

  /// The longest name there can be, which leaves no room for a temporary file's suffix.
  const fs::path file_ = test::sandbox() / std::string(255, 'f');
};

TEST_F(URLResource, IsWrittenForItsOwnerOnlyThenReadAndDestroyed) {
  // With nothing masked, the expected 0600 has to come from the write itself. The second write
  // must also drop the 0777 set in between.
  umask(0);
  ASSERT_EQ(write(file_, "first"), 0);
  fs::permissions(file_, fs::perms::all);
  ASSERT_EQ(write(file_, ""), 0);
  EXPECT_EQ(read(file_), "");
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_TRUE(PLURLDestroyResource(urlOf(file_).get(), nullptr));
  EXPECT_FALSE(PLURLDestroyResource(urlOf(file_).get(), nullptr));
  EXPECT_EQ(read(file_), failure(ENOENT));
}

TEST_F(URLResource, AFailedWriteLeavesEverythingAsItWas) {
  ASSERT_EQ(write(file_, "old"), 0);
  EXPECT_FALSE(PLURLWriteDataAndPropertiesToResource(urlOf(file_).get(), nullptr, nullptr));
  EXPECT_EQ(write(test::sandbox() / "missing" / "file", "new"), ENOENT);
  EXPECT_EQ(write(file_.native() + "f", "new"), ENAMETOOLONG);

  // By default SIGXFSZ ends the process. When it is ignored, writing past the limit of 4 bytes
  // fails with EFBIG.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  // The hard limit stays, so the soft one can be raised again without privileges.
  const rlimit small{.rlim_cur = 4, .rlim_max = limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  const PLIndex cutShort = write(file_, "too long");
  setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_EQ(cutShort, EFBIG);

  EXPECT_EQ(read(file_), "old");
  EXPECT_THAT(files(), ElementsAre(file_));
}

TEST_F(URLResource, AReaderSeesTheOldContentOrTheNew) {
  const std::string shorter(1000, 'a');
  const std::string longer(100'000, 'b');
  ASSERT_EQ(write(file_, shorter), 0);

  std::atomic<bool> done = false;
  // Declared last, the thread is joined before the strings and flag it uses are destroyed, even if
  // the assertion below returns early.
  const std::jthread writer([&] {
    for (int i = 0; i < 20; ++i) write(file_, i % 2 ? shorter : longer);
    done = true;
  });
  while (!done) ASSERT_THAT(read(file_), AnyOf(shorter, longer));
}

TEST_F(URLResource, ReadsNothingButRegularFiles) {
  ASSERT_EQ(mkfifo(file_.c_str(), S_IRWXU), 0);
  // A blocking open of the FIFO would wait for a writer and /dev/zero has no end, so reading
  // either would hang the test.
  for (const fs::path& path : {file_, fs::path("/dev/zero"), test::sandbox()}) EXPECT_EQ(read(path), failure(EINVAL));
}

}  // namespace
