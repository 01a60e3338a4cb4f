/*
 * Runs parts of a test in processes of their own, so that it can check what lasts from one launch
 * to the next. The test's process writes a start note, runs its own executable again for the
 * current test alone, and waits. The child repeats the test from the top, reads the results of
 * earlier launches from their end notes, runs its own part, writes an end note and leaves. Both
 * sides number the calls of runLaunch by counting them, so a test must make them in the same order
 * every time.
 */
#include "tests/support/Relaunch.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>

#include "tests/support/Sandbox.h"
#include "tools/test_server/Port.h"
#include "tools/test_server/SigningServer.h"

namespace test {
namespace {

constexpr const char* kLaunchNumberVariable = "TEVRA_TEST_LAUNCH";

// A launch and the test's own process talk through files, each of which holds a time and some bytes.
struct Note {
  PLAbsoluteTime time = 0;
  std::string bytes;
};

std::filesystem::path notePath(int number, const char* kind) {
  return sandbox() / "launches" / (std::to_string(number) + "." + kind);
}

void writeNote(const std::filesystem::path& path, const Note& note) {
  std::filesystem::create_directories(path.parent_path());
  // With this many digits a double reads back exactly, so no time is lost or gained between
  // launches.
  std::ofstream(path) << std::setprecision(std::numeric_limits<double>::max_digits10) << note.time << '\n'
                      << note.bytes;
}

std::optional<Note> readNote(const std::filesystem::path& path) {
  std::ifstream file(path);
  Note note;
  // Skips the newline after the time; all that follows is the content, further newlines included.
  // A missing file or an unreadable time gives nothing.
  if (!(file >> note.time).ignore()) return std::nullopt;
  note.bytes.assign(std::istreambuf_iterator<char>(file), {});
  return note;
}

/// GoogleTest takes this exception as the end of a test whose failures, if any, it has already been told.
[[noreturn]] void leaveTest() {
  throw testing::AssertionException({testing::TestPartResult::kSuccess, __FILE__, __LINE__, ""});
}

[[noreturn]] void beLaunch(int number, const LaunchOptions& options, const std::function<std::string()>& body) {
  // The child dies with the thread that launched it, so an aborted run leaves none behind.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const std::string result = body();
  // A failed body leaves no end note. For a launch that is to be killed, this is how the
  // supervisor learns of the failure, since the signal looks the same either way.
  if (!testing::Test::HasFailure()) writeNote(notePath(number, "end"), {PLAbsoluteTimeGetCurrent(), result});
  // No destructor or exit handler runs after this, so the note has to be written before it.
  if (options.isKilled) raise(SIGKILL);
  leaveTest();
}

void writeContext(int number, const LaunchOptions& options) {
  // These are made once, so all launches of a test process get the same port number and key.
  static const auto* const port = new Port;
  static const auto* const signingKey = new std::string(SigningServer().key());
  const std::optional<Note> previous = readNote(notePath(number - 1, "end"));
  // The first launch finds no earlier note and starts at the present, rounded up. If launch 1
  // ended at 1000.5 and after counts 60, launch 2 starts at 1060.5.
  const PLAbsoluteTime time = previous ? previous->time : std::ceil(PLAbsoluteTimeGetCurrent());
  writeNote(notePath(number, "start"),
            {time + options.after.count(), std::to_string(port->number()) + ' ' + *signingKey});
}

// The pointers refer into the strings, which must stay alive and unchanged while they are used.
// The null at the end is what posix_spawn stops at.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& string : strings) pointers.push_back(string.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> launchEnvironment(int number) {
  // Left to itself, ThreadSanitizer fails a process only at its exit, which one that is killed never reaches.
  const char* sanitizerOptions = std::getenv("TSAN_OPTIONS");
  // The inherited options come last, so they win over the one added here.
  std::vector<std::string> environment{
      std::string(kLaunchNumberVariable) + "=" + std::to_string(number),
      std::string("TSAN_OPTIONS=halt_on_error=1 ") + (sanitizerOptions ? sanitizerOptions : "")};
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view variable = *entry;
    // GoogleTest's own variables, such as those for sharding, could make the child skip the test.
    // TSAN_OPTIONS has been merged above and must not appear twice.
    if (!variable.starts_with("GTEST_") && !variable.starts_with("TSAN_OPTIONS=")) environment.emplace_back(variable);
  }
  return environment;
}

/// Gives the child's wait status. Its output is this process's.
int runChild(int number) {
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> arguments{std::filesystem::read_symlink("/proc/self/exe"), "--gtest_brief=1",
                                     std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()};
  std::vector<std::string> environment = launchEnvironment(number);

  pid_t child = 0;
  const int error = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, pointersTo(arguments).data(),
                                pointersTo(environment).data());
  if (error != 0) throw std::system_error(error, std::generic_category(), "Cannot launch");
  int status = 0;
  TEMP_FAILURE_RETRY(waitpid(child, &status, 0));
  return status;
}

void superviseLaunch(int number, const LaunchOptions& options) {
  writeContext(number, options);
  const int status = runChild(number);
  // A launch that is to be killed must end by SIGKILL and no other signal; one that is not must
  // exit with 0.
  const bool didEndAsPlanned = options.isKilled ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL : status == 0;
  if (didEndAsPlanned && exists(notePath(number, "end"))) return;

  ADD_FAILURE() << "Launch " << number << " failed; its output is above. It ended with "
                << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                        : "status " + std::to_string(WEXITSTATUS(status)));
  leaveTest();
}

}  // namespace

std::optional<LaunchContext> currentLaunch() {
  const char* number = std::getenv(kLaunchNumberVariable);
  if (!number) return std::nullopt;
  const Note note = readNote(notePath(std::stoi(number), "start")).value();
  return LaunchContext{.number = std::stoi(number),
                       .startTime = note.time,
                       .serverPort = std::stoi(note.bytes),
                       .signingKey = note.bytes.substr(note.bytes.find(' ') + 1)};
}

std::string runLaunch(const LaunchOptions& options, const std::function<std::string()>& body) {
  static int count = 0;
  const int number = ++count;
  const std::optional<LaunchContext> self = currentLaunch();
  // In the child for launch 2, the first call has number 1 and just returns that launch's stored
  // result. The second call matches, runs the body and never returns. The test's own process has
  // no launch number, so it supervises each call in turn.
  if (self && self->number == number) beLaunch(number, options, body);
  if (!self) superviseLaunch(number, options);
  return readNote(notePath(number, "end")).value().bytes;
}

}  // namespace test
