// A small HTTP server of a test's own on 127.0.0.1, on a port the system picks: it answers every request with one
// status and body until it is destroyed, and remembers the last request. A silent one takes connections and
// never answers them. Either stops by itself after a minute, so a test that hangs cannot keep it running.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LocalHttpServer {
 public:
  enum class Mode { kAnswers, kSilent };
  explicit LocalHttpServer(std::string body, std::string status = "200 OK", Mode mode = Mode::kAnswers);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // "http://127.0.0.1:PORT", without a trailing "/".
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string LastRequest() const;

 private:
  void Serve();

  std::string body_;
  std::string status_;
  Mode mode_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::string request_;
  std::thread thread_;
};

}  // namespace testsupport
