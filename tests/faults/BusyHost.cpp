/*
 * Launches the host as a child process and follows it through the lines it prints on a socket
 * pair. Reading comes down to readLine, which keeps the one deadline set at construction, so the
 * minute covers all the output of a host and not each wait. Both ways to end it share finish,
 * which drains the output before it reaps the process. The fixture supplies the ads and the seeded
 * dice.
 */
#include "tests/faults/BusyHost.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <csignal>
#include <iostream>

#include "protocol_dictionary/TEMessageKeys.h"
#include "tests/support/Ads.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

using namespace std::chrono;

constexpr auto kPatience = 1min;
constexpr int kAdsInABatch = 8;

unsigned long setting(const char* variable, unsigned long usual) {
  const char* value = std::getenv(variable);
  return value ? std::stoul(value) : usual;
}

Socket spawnHost(pid_t& process, const std::string& serverURL, const std::string& ending) {
  static int count = 0;
  const std::string name = std::to_string(++count);
  const char* arguments[] = {TEVRA_BUSY_HOST, serverURL.c_str(), sandbox().c_str(), name.c_str(), ending.c_str(), {}};

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("Cannot make a channel");
  Socket ours(ends[0]);
  const Socket theirs(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies that dup2 makes lack the close-on-exec flag of the two ends, so the host inherits
  // the channel only as its input and output.
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
  const int error = posix_spawn(&process, arguments[0], &actions, nullptr, const_cast<char**>(arguments), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::system_error(error, std::generic_category(), "Cannot launch the host");
  return ours;
}

}  // namespace

// process_ is declared ahead of channel_, so it is already zero when spawnHost fills it in. In the
// other order its initializer would wipe out the process ID.
BusyHost::BusyHost(const std::string& serverURL, const std::string& ending, Listener listener)
    : listener_(std::move(listener)),
      deadline_(steady_clock::now() + kPatience),
      channel_(spawnHost(process_, serverURL, ending)) {}

BusyHost::~BusyHost() {
  // Zero means that finish has reaped the process. Signalling process 0 would hit the whole
  // process group of the test.
  if (process_ == 0) return;
  ::kill(process_, SIGKILL);
  waitpid(process_, nullptr, 0);
}

void BusyHost::runUntil(const std::function<bool()>& isDone) {
  while (!isDone()) {
    if (!readLine()) throw std::runtime_error("The host ended by itself, with " + finish());
  }
}

void BusyHost::runUntilLine(std::string_view start) {
  // Otherwise a line read before this call could end the wait at once.
  line_.clear();
  runUntil([&] { return line_.starts_with(start); });
}

void BusyHost::runForLines(int count) {
  runUntil([&] { return count-- == 0; });
}

std::string BusyHost::end() {
  shutdown(channel_.get(), SHUT_WR);
  return finish();
}

std::string BusyHost::kill() {
  ::kill(process_, SIGKILL);
  return finish();
}

bool BusyHost::readLine() {
  while (unread_.find('\n') == std::string::npos) {
    // Rounding up keeps a last fraction of a millisecond from counting as expired. The check for
    // zero comes before poll, which would wait without limit on a negative time.
    const auto left = ceil<milliseconds>(deadline_ - steady_clock::now());
    pollfd query{.fd = channel_.get(), .events = POLLIN};
    if (left <= 0ms || poll(&query, 1, static_cast<int>(left.count())) == 0) {
      throw std::runtime_error("Gave up waiting for the host, whose last line was: " + line_);
    }
    char bytes[4096];
    const ssize_t count = read(channel_.get(), bytes, sizeof bytes);
    if (count <= 0) return false;
    unread_.append(bytes, count);
  }
  // If "tick 1", a newline and "ti" are unread, line_ takes six characters, seven are erased, and
  // "ti" waits for its rest.
  line_ = unread_.substr(0, unread_.find('\n'));
  unread_.erase(0, line_.size() + 1);

  if (std::getenv("TEVRA_TEST_LOG")) std::cout << line_ << '\n';
  EXPECT_FALSE(line_.starts_with("failed ")) << line_;
  if (listener_) listener_(line_);
  return true;
}

// The output is read to its end first, since a host blocked on a full channel could not exit.
std::string BusyHost::finish() {
  while (readLine()) continue;
  int status = 0;
  waitpid(std::exchange(process_, 0), &status, 0);
  return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                             : "status " + std::to_string(WEXITSTATUS(status));
}

BusyHostFixture::BusyHostFixture() {
  const unsigned long seed = setting("TEVRA_TEST_SEED", std::random_device()());
  std::cout << "TEVRA_TEST_SEED=" << seed << std::endl;
  random_.seed(seed);
}

void BusyHostFixture::TearDown() {
  // Its responders use what is about to go.
  server.refuseConnections();
  EXPECT_THAT(server.faults(), testing::IsEmpty());
}

int BusyHostFixture::runCount(int usual) {
  return static_cast<int>(setting("TEVRA_TEST_RUNS", usual));
}

void BusyHostFixture::serveAds(const std::string& changes) {
  // The responder outlives this call, so it holds its own copy of the changes. The count goes on
  // across batches: the first has ad-1 to ad-8, the next ad-9 to ad-16.
  server.answer(kTERequestType_AdBatch, [this, changes](const Request&) -> Answer {
    const TEMutableArray ads = TEPLArrayCreateMutable();
    for (int i = 0; i < kAdsInABatch; ++i) {
      const TEMutableDictionary ad = bannerAd("ad-" + std::to_string(++adCount_), changes);
      ad.set(keys::bannerImpressionThreshold, 0.001);
      ads.append(ad);
    }
    return TEPLDictionaryCreateMutable(
        {{keys::ad, ads}, {keys::batchId, "batch"}, {keys::minimumIntervalBeforeNextRequest, 0}});
  });
}

}  // namespace test
