#include "support/LocalHttpServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

LocalHttpServer::LocalHttpServer(std::string body, std::string status)
    : body_(std::move(body)), status_(std::move(status)) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd_, 4);
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  stopping_ = true;
  shutdown(fd_, SHUT_RDWR);
  close(fd_);
  thread_.join();
}

std::string LocalHttpServer::LastRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return request_;
}

void LocalHttpServer::Serve() {
  while (!stopping_) {
    const int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    char buffer[4096];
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
}

}  // namespace testsupport
