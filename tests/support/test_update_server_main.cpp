// kv-test-update-server: the update server of the test suite as a program, for trying the
// self-update by hand. Serves on 127.0.0.1 (a port the system picks) until it is stopped:
//   /api/update/linux/x86_64/0.1.5  a release of --version for the file --program, signed with
//                                   the tests' release key (--tamper: with a digest the
//                                   signature does not cover; --status N: answers N instead)
//   /download/korvel-browser        the file itself (--delay-ms M before each answer)
//   /api/extensions                 --catalog FILE when given, else 404
// Prints "KORVEL_UPDATE_URL=<origin>" on its first line. Only a browser built with the tests'
// key (korvel-browser-test-key) accepts its releases.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "support/test_http_server.h"
#include "support/test_signer.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

volatile std::sig_atomic_t g_stop = 0;

}  // namespace

int main(int argc, char** argv) {
  std::string version = "0.1.6", program, catalog;
  int status = 200;
  long delay_ms = 0;
  bool tamper = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--version") version = next();
    else if (arg == "--program") program = next();
    else if (arg == "--catalog") catalog = next();
    else if (arg == "--status") status = std::atoi(next().c_str());
    else if (arg == "--delay-ms") delay_ms = std::atol(next().c_str());
    else if (arg == "--tamper") tamper = true;
    else {
      std::cerr << "usage: kv-test-update-server [--version V] [--program FILE] [--tamper] [--status N] "
                   "[--delay-ms M] [--catalog FILE]\n";
      return 2;
    }
  }
  kv::testing::TestHttpServer server;
  if (!server.listening()) return 1;
  const std::string bytes = program.empty() ? std::string("#!/bin/sh\necho new\n") : read_file(program);
  const auto delay = std::chrono::milliseconds(delay_ms);
  kv::Release release = kv::testing::TestSigner::release_key().signed_release(
      version, server.url("/download/korvel-browser"), bytes, "Release " + version + " of the test server.");
  if (tamper) release.sha256 = kv::testing::sha256_hex(bytes + "tampered");
  server.set("/api/update/linux/x86_64/0.1.5",
             kv::testing::HttpRoute::with_body(kv::testing::release_json(release)).with_status(status).with_delay(delay));
  server.set("/download/korvel-browser", kv::testing::HttpRoute::with_body(bytes).with_delay(delay));
  if (!catalog.empty()) server.set("/api/extensions", kv::testing::HttpRoute::with_body(read_file(catalog)));
  std::cout << "KORVEL_UPDATE_URL=" << server.origin() << std::endl;
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
