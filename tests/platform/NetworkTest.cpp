/*
 * Checks the HTTP client against servers on the loopback interface. `fetch` runs one exchange to
 * its end and returns an Outcome, whose `calls` holds a letter for each kind of callback in order:
 * R for the response, D for data, F for the finish and E for an error. Callbacks arrive on a
 * thread that runs the main run loop, so tests need a RunLoopThread or must run the loop
 * themselves. Time-outs are tested on a manual clock, with a server that holds its answers back.
 */
#include <TevraPlatform/PLNetwork.h>
#include <gmock/gmock.h>

#include <barrier>
#include <csignal>
#include <latch>
#include <list>
#include <semaphore>
#include <set>

#include "tests/support/Fetch.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RunLoopThread.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using httplib::Request;
using httplib::Response;
using testing::Contains;
using testing::Key;
using testing::Not;
using testing::Pair;

constexpr size_t kBodyLimit = size_t{64} << 20;

/// "/redirect?status=302&to=URL" redirects, "/hops/N" does so N times, and "/bytes/N" sends that many. Any other path
/// echoes the body, with the method and the header fields under names that begin with "Got-".
void serve(const Request& request, Response& response) {
  // Reads the number after the last slash. It is a function because std::stoul throws on a path
  // without a number, so it may be called only once the prefix has matched.
  const auto count = [&] { return std::stoul(request.path.substr(request.path.rfind('/') + 1)); };
  if (request.path == "/redirect") {
    response.set_redirect(request.get_param_value("to"), std::stoi(request.get_param_value("status")));
    response.set_header("Interim", "yes");
    response.body = "moved";
  } else if (request.path.starts_with("/hops/") && count() > 0) {
    response.set_redirect("/hops/" + std::to_string(count() - 1));
    response.body = "moved";
  } else if (request.path.starts_with("/bytes/")) {
    // The body is produced in pieces of at most 64 KiB, so a large one need not be held in memory
    // here.
    response.set_content_provider(count(), "text/plain", [](size_t, size_t left, httplib::DataSink& sink) {
      static constexpr char kPiece[1 << 16] = {};
      return sink.write(kPiece, std::min(left, sizeof kPiece));
    });
  } else {
    response.set_header("Got-Method", request.method);
    for (const auto& [name, value] : request.headers) response.set_header("Got-" + name, value);
    response.body = request.body;
  }
}

// The target goes into the query as it is, so a target with an "&" of its own must come already
// encoded.
std::string redirectTo(const std::string& target, int status = 302) {
  return "/redirect?status=" + std::to_string(status) + "&to=" + target;
}

std::filesystem::path makeTrustedCertificate(const std::string& subject = "IP:127.0.0.1") {
  const auto certificate = makeCertificate(subject);
  // This changes the environment of the whole process and replaces an earlier value, so it also
  // affects fetches made after the calling test.
  setenv("SSL_CERT_FILE", certificate.c_str(), 1);
  return certificate;
}

MATCHER_P(FailsWith, code, "") {
  *result_listener << "calls " << arg.calls << ", error " << arg.errorCode;
  // The error need not be the first callback: an exchange that breaks off in the body reports
  // "RDE".
  return arg.calls.ends_with('E') && arg.errorCode == code;
}

class Network : public testing::Test {
 protected:
  RunLoopThread loop;
};

TEST_F(Network, PostsABodyAndReportsTheAnswerInOrderOnTheLoopsThread) {
  const LoopbackServer server(serve);
  std::string body(3'000'000, 0);
  // The pattern repeats every 251 bytes, which divides no power of two, so blocks of such a size
  // that were lost or swapped would not go unnoticed.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);

  const Outcome outcome =
      fetch({.url = server.url(), .method = "POST", .fields = {{"DEVICE", "a"}, {"device", "b é"}}, .body = body});

  EXPECT_EQ(outcome.calls, "RDF");
  EXPECT_EQ(outcome.status, 200);
  // Compared inside EXPECT_TRUE so that a failure does not print three megabytes.
  EXPECT_TRUE(outcome.body == body);
  EXPECT_EQ(outcome.thread, loop.id());
  EXPECT_THAT(outcome.fields, Contains(Pair("Got-DEVICE", "b é")));
  EXPECT_THAT(outcome.fields, Not(Contains(Key("Got-Expect"))));
  EXPECT_THAT(outcome.fields, Not(Contains(Key("Got-Content-Type"))));
}

TEST_F(Network, SendsTheMethodAndContentTypeItIsGiven) {
  const LoopbackServer server(serve);
  for (const auto& [method, body] : std::map<std::string, std::optional<std::string>>{
           {"GET", std::nullopt}, {"HEAD", std::nullopt}, {"POST", std::nullopt}, {"PUT", ""}}) {
    // None of these has a body to report, so no D appears between R and F. The PUT has an empty
    // body, the others none at all.
    Outcome outcome = fetch({.url = server.url(), .method = method, .fields = {{"Content-Type", "a/b"}}, .body = body});
    EXPECT_EQ(outcome.calls, "RF") << method;
    EXPECT_EQ(outcome.fields["Got-Method"], method);
    EXPECT_EQ(outcome.fields["Got-Content-Type"], "a/b");
  }
}

TEST_F(Network, ReportsOnlyTheFinalHeaderWithRepeatedFieldsJoined) {
  // The fields of the interim 103 must not show up in the result. The two spellings of "Twice" are
  // joined with their spaces trimmed, and the byte 0xE9, which is not UTF-8 here, is replaced. The
  // body has no stated length, so it lasts until the connection closes.
  const CannedServer server(
      "HTTP/1.1 103 Early Hints\r\nEarly: 1\r\n\r\n"
      "HTTP/1.1 503 Busy\r\nTwice: a\r\ntwice:  b \r\nLatin: caf\xE9\r\n\r\nlater");

  const Outcome outcome = fetch({.url = server.url()});

  EXPECT_EQ(outcome.calls, "RDF");
  EXPECT_EQ(outcome.status, 503);
  EXPECT_THAT(outcome.fields, testing::ElementsAre(Pair("Latin", "caf\uFFFD"), Pair("Twice", "a, b")));
  EXPECT_EQ(outcome.body, "later");
}

TEST_F(Network, NeverTakesABrokenAnswerForAWholeOne) {
  std::string endless = "HTTP/1.1 200 OK\r\n";
  // Two thousand fields of six bytes make 12,000 bytes, enough for the header to be refused as too
  // large.
  for (int i = 0; i < 2000; ++i) endless += "a: b\r\n";
  const struct {
    std::string answer;
    std::string calls;
    PLIndex errorCode;
  } cases[] = {
      {"", "E", kPLNetworkErrorTransferFailed},
      {"Not HTTP at all\r\n\r\n", "E", kPLNetworkErrorTransferFailed},
      {"HTTP/1.1 200 OK\r\nServer: cut off\r\n", "E", kPLNetworkErrorTransferFailed},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", "RDE", kPLNetworkErrorTransferFailed},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", "RDE", kPLNetworkErrorTransferFailed},
      {endless + "\r\n", "E", kPLNetworkErrorTooLarge},
      {"HTTP/1.1 302 Found, but no location\r\n\r\n", "RF", 0},
  };
  // An answer cut off in its header reports an error alone; one cut off in its body has already
  // reported R and D. A 302 without a location cannot be followed and is passed on as the final
  // answer.
  for (const auto& [answer, calls, errorCode] : cases) {
    SCOPED_TRACE(answer.substr(0, 50));
    const Outcome outcome = fetch({.url = CannedServer(answer).url()});
    EXPECT_EQ(outcome.calls, calls);
    EXPECT_EQ(outcome.errorCode, errorCode);
  }
}

TEST_F(Network, FailsWhenNobodyListens) {
  // The server is a temporary and is gone after this statement, so its port no longer has a
  // listener.
  const std::string url = CannedServer("").url();
  EXPECT_THAT(fetch({.url = url}), FailsWith(kPLNetworkErrorCannotConnect));
}

TEST_F(Network, RefusesToSendWhatHTTPDoesNotAllow) {
  const LoopbackServer server([](const Request&, Response&) { ADD_FAILURE() << "The request was sent."; });
  const std::string url = server.url();
  // The first three URLs have a wrong scheme or none: the second swaps "http" for "ftp", and the
  // third begins with "//". The rest would let a method, name or value break out of its line, or
  // have an empty name.
  const FetchRequest requests[] = {
      {.url = "file:///etc/passwd"},
      {.url = "ftp" + url.substr("http"s.size())},
      {.url = url.substr("http:"s.size())},
      {.url = url, .method = "GET / HTTP/1.1\r\nInjected:"},
      {.url = url, .fields = {{"name", "value\r\nInjected: 1"}}},
      {.url = url, .fields = {{"name", "value\n"}}},
      {.url = url, .fields = {{"name", "cut\0off"s}}},
      {.url = url, .fields = {{"name\nInjected", "1"}}},
      {.url = url, .fields = {{"name: value", "1"}}},
      {.url = url, .fields = {{"", "1"}}},
  };
  for (const FetchRequest& request : requests) {
    EXPECT_THAT(fetch(request), FailsWith(kPLNetworkErrorBadRequest)) << "request " << &request - requests;
  }
}

TEST_F(Network, LimitsBodiesTo64MiB) {
  const LoopbackServer server(serve);
  const std::string tooLarge = server.url("/bytes/" + std::to_string(kBodyLimit + 1));

  // The limit itself is still allowed, and one byte more is not.
  EXPECT_EQ(fetch({.url = server.url("/bytes/" + std::to_string(kBodyLimit)), .keepsBody = false}).calls, "RDF");
  EXPECT_THAT(fetch({.url = tooLarge, .keepsBody = false}), FailsWith(kPLNetworkErrorTooLarge));
  // The answer to a HEAD announces the size but carries no body, so the limit does not apply.
  EXPECT_EQ(fetch({.url = tooLarge, .method = "HEAD"}).calls, "RF");
  EXPECT_THAT(fetch({.url = server.url(), .method = "POST", .body = std::string(kBodyLimit + 1, 'x')}),
              FailsWith(kPLNetworkErrorTooLarge));
}

TEST_F(Network, FollowsARedirectWithoutReportingIt) {
  const LoopbackServer server(serve);
  // Only 303 turns the POST into a GET and drops the body; 301 and 302 repeat the POST, just as
  // 307 does.
  for (const auto& [status, method, body] : {std::tuple(301, "POST", "event"), std::tuple(302, "POST", "event"),
                                             std::tuple(303, "GET", ""), std::tuple(307, "POST", "event")}) {
    Outcome outcome = fetch({.url = server.url(redirectTo("/echo", status)), .method = "POST", .body = "event"});
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.body, body);
    EXPECT_EQ(outcome.fields["Got-Method"], method) << status;
    EXPECT_THAT(outcome.fields, Not(Contains(Key("Interim"))));
  }
}

TEST_F(Network, FollowsTenRedirectsAndNoneThatLeavesHTTP) {
  const LoopbackServer server(serve);
  // "/hops/10" leads through ten redirects to "/hops/0"; "/hops/11" needs an eleventh, which is
  // refused.
  EXPECT_EQ(fetch({.url = server.url("/hops/10")}).calls, "RF");
  for (const std::string& path : {"/hops/11"s, redirectTo("file:///etc/passwd"), redirectTo("ftp://127.0.0.1/")}) {
    const Outcome outcome = fetch({.url = server.url(path)});
    EXPECT_EQ(outcome.calls, "E") << path;
    EXPECT_EQ(outcome.errorCode, kPLNetworkErrorBadRedirect) << path;
  }
}

TEST_F(Network, KeepsTwoDozenSocketsAliveAndReusesThem) {
  constexpr int kAtOnce = 24;
  std::barrier allHaveArrived(kAtOnce);
  const LoopbackServer server([&](const Request& request, Response& response) {
    // No request is answered until 24 have arrived, so a client that opened fewer sockets at once
    // would hang here.
    allHaveArrived.arrive_and_wait();
    response.body = std::to_string(request.remote_port);
  });

  std::set<std::string> ports;
  for (int round = 0; round < 3; ++round) {
    std::list<Fetch> fetches;
    for (int i = 0; i < kAtOnce; ++i) fetches.emplace_back(FetchRequest{.url = server.url()}).start();
    // The server sends back the client's port, which identifies the socket. Three rounds make 72
    // requests, so 24 different ports mean that the later rounds used the sockets of the first.
    for (Fetch& fetch : fetches) ports.insert(fetch.outcome().body);
  }
  EXPECT_EQ(ports.size(), kAtOnce);
}

TEST_F(Network, ReconnectsWhenTheServerHasClosedAnIdleSocket) {
  const LoopbackServer server(serve);
  fetch({.url = server.url()});
  server.hangUp();
  // The kept socket is dead by now, so even a POST has to go out over a new one without reporting
  // an error.
  EXPECT_EQ(fetch({.url = server.url(), .method = "POST", .body = "event"}).body, "event");
}

TEST_F(Network, SpeaksTLSOnlyWithAServerThatProvesWhoItIs) {
  const auto certificate = makeCertificate("IP:127.0.0.1");
  const LoopbackServer server(serve, certificate);
  // Both certificates name the same address, but only the first is put into SSL_CERT_FILE below,
  // so a matching name is not enough.
  const LoopbackServer stranger(serve, makeCertificate("IP:127.0.0.1"));
  EXPECT_THAT(fetch({.url = server.url()}), FailsWith(kPLNetworkErrorInsecure));

  setenv("SSL_CERT_FILE", certificate.c_str(), 1);
  EXPECT_EQ(fetch({.url = server.url(), .method = "POST", .body = "secret"}).body, "secret");
  EXPECT_THAT(fetch({.url = stranger.url()}), FailsWith(kPLNetworkErrorInsecure));
  // The check is made again for the server that a redirect leads to.
  EXPECT_THAT(fetch({.url = server.url(redirectTo(stranger.url()))}), FailsWith(kPLNetworkErrorInsecure));
}

TEST_F(Network, RefusesATrustedCertificateForAnotherHost) {
  const LoopbackServer server(serve, makeTrustedCertificate("DNS:elsewhere.invalid"));
  EXPECT_THAT(fetch({.url = server.url()}), FailsWith(kPLNetworkErrorInsecure));
}

TEST_F(Network, IsRedirectedIntoTLSButNeverOutOfIt) {
  const LoopbackServer secure(serve, makeTrustedCertificate());
  const LoopbackServer plain(serve);
  // This URL is itself the target in another redirect's query, so its "?", "=" and "&" are
  // encoded; otherwise the first server would take `status` and `to` as its own parameters.
  const std::string downgrade = secure.url("/redirect%3Fstatus%3D307%26to%3D" + plain.url());

  EXPECT_EQ(fetch({.url = plain.url(redirectTo(secure.url()))}).calls, "RF");
  EXPECT_THAT(fetch({.url = secure.url(redirectTo(plain.url()))}), FailsWith(kPLNetworkErrorBadRedirect));
  // The chain goes from plain to secure and back to plain. It began without TLS, but the last step
  // is still refused.
  EXPECT_THAT(fetch({.url = plain.url(redirectTo(downgrade))}), FailsWith(kPLNetworkErrorBadRedirect));
}

TEST_F(Network, RaisesNoSignalAndChangesNoHandlerWhenTheServerHangsUpDuringAnUpload) {
  // The empty path stands for a server without TLS, so both kinds of connection are tried.
  for (const std::filesystem::path& certificate : {std::filesystem::path(), makeTrustedCertificate()}) {
    LoopbackServer server(serve, certificate);
    server.hangUpOnRequests();
    // At 16 MiB the body is far larger than what is sent at one go, so the server hangs up while
    // the client is still writing.
    EXPECT_THAT(fetch({.url = server.url(), .method = "POST", .body = std::string(kBodyLimit / 4, 'x')}),
                FailsWith(kPLNetworkErrorTransferFailed));
    // std::signal returns the handler that was in place, which shows that the client left the
    // default one alone. Under that default, a SIGPIPE would have ended the process.
    EXPECT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  }
}

/// A server that answers nothing until the test is over.
class StalledNetwork : public testing::Test {
 protected:
  // The body of the destructor runs before the members are destroyed, so the waiting handlers are
  // let go before the server they belong to is taken down.
  ~StalledNetwork() override { testIsOver.count_down(); }

  Fetch& startAndStall(double timeout) {
    Fetch& fetch = fetches.emplace_back(FetchRequest{.url = server.url(), .timeout = timeout}).start();
    // Waits until the handler has the request, so the exchange is known to be under way when the
    // clock moves.
    arrivals.acquire();
    return fetch;
  }

  // The order matters: members are destroyed from the last to the first, so the fetches go before
  // the loop and the server, and the clock goes last.
  ManualClock clock;
  std::counting_semaphore<> arrivals{0};
  std::latch testIsOver{1};
  LoopbackServer server{[this](const Request&, Response&) {
    // An exchange that gets no answer would hold up the clock for ever, so it is parked, and
    // before the semaphore lets the test go on to move the time.
    std::ignore = ManualClock::park();
    arrivals.release();
    testIsOver.wait();
  }};
  RunLoopThread loop;
  std::list<Fetch> fetches;
};

TEST_F(StalledNetwork, TimesEachExchangeOutAtItsOwnMomentOnThePlatformsClock) {
  // The longer time-out starts first, so deadlines must be kept by time and not by order of
  // starting. A time-out of 0 means none, which is why `patient` outlasts a whole day.
  Fetch& slow = startAndStall(60);
  Fetch& quick = startAndStall(30);
  Fetch& patient = startAndStall(0);

  clock.advance(30s - 1ms);
  EXPECT_FALSE(quick.isOver());
  clock.advance(1ms);
  EXPECT_TRUE(quick.isOver());
  EXPECT_FALSE(slow.isOver());
  clock.advance(30s);
  EXPECT_TRUE(slow.isOver());
  clock.advance(24h);
  EXPECT_FALSE(patient.isOver());

  EXPECT_THAT(quick.outcome(), FailsWith(kPLNetworkErrorTimedOut));
  EXPECT_THAT(slow.outcome(), FailsWith(kPLNetworkErrorTimedOut));
  // Without a time-out, nothing else would end this exchange before the test does.
  patient.cancel();
}

TEST_F(StalledNetwork, ACancelReleasesTheClientWithoutACallback) {
  Fetch& fetch = startAndStall(60);
  fetch.cancel();
  // A second cancel must do no harm.
  fetch.cancel();
  clock.settle();
  EXPECT_TRUE(fetch.isOver());

  // Goes well past the 60 s, to show that the time-out of a cancelled fetch does not report
  // anything either.
  clock.advance(1h);
  EXPECT_EQ(fetch.outcome().calls, "");
}

TEST_F(Network, CancelsBeforeTheStartAndFromInsideACallback) {
  const LoopbackServer server(serve);
  const FetchRequest request{.url = server.url("/bytes/100")};

  Fetch early(request);
  early.cancel();
  EXPECT_EQ(early.start().outcome().calls, "");

  Fetch late(request);
  late.onResponse = [&] { late.cancel(); };
  // The body of 100 bytes would normally bring D and F, but the cancel inside the first callback
  // suppresses them. The second start has no effect.
  EXPECT_EQ(late.start().start().outcome().calls, "R");

  EXPECT_FALSE(Fetch(request).isOver()) << "and one that is never started lets go of its client too";
}

TEST_F(Network, StartsAndCancelsFromManyThreadsAtOnce) {
  const LoopbackServer server(serve);
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, body = std::to_string(i)] {
      for (int round = 0; round < 25; ++round) {
        Fetch cancelled({.url = server.url("/bytes/100000")});
        cancelled.start();
        if (round % 2) std::this_thread::yield();
        // The cancel races with the exchange, so it may come before any callback or after the
        // last. What was reported must be the beginning of a normal sequence, without an error.
        cancelled.cancel();
        EXPECT_EQ(fetch({.url = server.url(), .method = "POST", .body = body}).body, body);
        EXPECT_THAT(cancelled.outcome().calls, testing::AnyOf("", "R", "RD", "RDF"));
      }
    });
  }
}

TEST(RunLoop, DeliversATimeOutThatCameWhileNobodyRanItAndDoesNotSendTheRequest) {
  const LoopbackServer server([](const Request&, Response&) { ADD_FAILURE() << "The request was sent."; });
  ManualClock clock;
  Fetch fetch({.url = server.url(), .timeout = 30});
  fetch.start();
  // No thread runs the loop yet, so the exchange cannot end; it is parked so that the clock can
  // pass its deadline.
  const auto ticket = clock.park();
  clock.advance(30s);
  clock.unpark(ticket);
  EXPECT_FALSE(fetch.isOver());

  const RunLoopThread loop;
  clock.settle();
  EXPECT_TRUE(fetch.isOver());
  EXPECT_THAT(fetch.outcome(), FailsWith(kPLNetworkErrorTimedOut));
}

TEST(RunLoop, KeepsAStopForTheNextRunRunsOnlyOnceAtATimeAndGoesOnWhereItStopped) {
  const LoopbackServer server(serve);
  PLRunLoopRef loop = PLRunLoopGetMain();
  // A stop without a run in progress is remembered, so the next run returns at once; otherwise it
  // would block this test.
  PLRunLoopStop(loop);
  PLRunLoopRun(loop);

  Fetch fetch({.url = server.url("/bytes/8000000")});
  fetch.onResponse = [&] {
    // The loop is already running when this callback is called, so the nested run returns at once.
    // The stop after it ends the outer run with most of the body still to come.
    PLRunLoopRun(loop);
    PLRunLoopStop(loop);
  };
  fetch.start();
  PLRunLoopRun(loop);

  // Another thread takes over the same loop, and the transfer goes on until all 8,000,000 bytes
  // have been delivered.
  const RunLoopThread anotherThread;
  EXPECT_EQ(fetch.outcome().body.size(), 8'000'000);
}

}  // namespace
}  // namespace test
