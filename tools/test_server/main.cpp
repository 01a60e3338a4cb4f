#include <charconv>
#include <csignal>
#include <fstream>
#include <iostream>
#include <span>

#include "tools/test_server/AdServer.h"

namespace {

constexpr const char* kUsage = "usage: test_server [--port NUMBER] [--catalogue FILE] [--url-file FILE]\n";

struct Arguments {
  test::AdServer::Options server;
  std::filesystem::path urlFile;
};

std::optional<uint16_t> parsePort(std::string_view text) {
  uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), port);
  return error == std::errc() && end == text.end() ? std::optional(port) : std::nullopt;
}

std::optional<Arguments> parseArguments(std::span<char*> words) {
  Arguments arguments;
  for (; words.size() >= 2; words = words.subspan(2)) {
    const std::string_view option = words[0];
    if (const auto port = parsePort(words[1]); port && option == "--port") {
      arguments.server.port = *port;
    } else if (option == "--catalogue") {
      arguments.server.catalogue = words[1];
    } else if (option == "--url-file") {
      arguments.urlFile = words[1];
    } else {
      break;
    }
  }
  return words.empty() ? std::optional(arguments) : std::nullopt;
}

// In one piece, because a host may be writing to the same terminal.
void print(const std::string& text) {
  std::cout << "server: " + text + "\n" << std::flush;
}

void serve(Arguments arguments) {
  // Blocked before there are threads, so that these signals reach only the wait below.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

  arguments.server.print = print;
  test::AdServer server(arguments.server);
  server.stopRecording();
  print("Listening at " + server.url());
  if (!arguments.urlFile.empty() && !(std::ofstream(arguments.urlFile) << server.url() << std::endl)) {
    throw std::runtime_error("Cannot write " + arguments.urlFile.string());
  }

  int received = 0;
  sigwait(&endSignals, &received);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Arguments> arguments = parseArguments({argv + 1, argv + argc});
  if (!arguments) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    serve(*arguments);
  } catch (const std::exception& failure) {
    std::cerr << "test_server: " << failure.what() << '\n';
    return 1;
  }
}
