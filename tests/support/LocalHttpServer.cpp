/*
 * Runs the test server on one background thread. The constructor binds a loopback socket to port
 * 0, reads back the port the system chose, and then starts Serve. Serve polls for connections
 * until the destructor sets stopping_ or its minute runs out. The last request text is shared
 * between the two threads under mutex_.
 */
#include "support/LocalHttpServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

LocalHttpServer::LocalHttpServer(std::string body, std::string status, Mode mode)
    : body_(std::move(body)), status_(std::move(status)), mode_(mode) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd_, 4);
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread starts last, after fd_ and port_ are set, because Serve polls fd_ at once.
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  // Serve wakes from poll every 100 ms, so join returns about that long after stopping_ is set;
  // fd_ is closed only once the thread can no longer use it.
  stopping_ = true;
  thread_.join();
  close(fd_);
}

std::string LocalHttpServer::LastRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return request_;
}

void LocalHttpServer::Serve() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::vector<int> held;  // the silent server's connections, closed when it stops
  while (!stopping_ && std::chrono::steady_clock::now() < end) {
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    const int client = accept(fd_, nullptr, nullptr);
    // A failed accept ends the loop, as if the server had stopped.
    if (client < 0) break;
    if (mode_ == Mode::kSilent) {
      held.push_back(client);
      continue;
    }
    char buffer[4096];
    // One read of at most 4096 bytes is kept as the request, so a request longer than that, or one
    // sent in pieces, is kept only as far as that first read got.
    const ssize_t got = read(client, buffer, sizeof buffer);
    if (got > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      request_.assign(buffer, static_cast<size_t>(got));
    }
    const std::string reply = "HTTP/1.0 " + status_ + "\r\nContent-Length: " + std::to_string(body_.size()) +
                              "\r\nConnection: close\r\n\r\n" + body_;
    (void)!write(client, reply.data(), reply.size());
    close(client);
  }
  for (int client : held) close(client);
  shutdown(fd_, SHUT_RDWR);  // no longer listening: later connections are refused
}

}  // namespace testsupport
