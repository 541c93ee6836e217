// The update check against a small HTTP server of the test's own on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "gui/UpdateCheck.h"

namespace {

// Answers every request on a port of 127.0.0.1 with one body, until it is destroyed.
class LocalHttpServer {
 public:
  explicit LocalHttpServer(std::string body, std::string status = "200 OK")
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
  ~LocalHttpServer() {
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& LastRequest() const { return request_; }

 private:
  void Serve() {
    while (!stopping_) {
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      const ssize_t got = read(client, buffer, sizeof buffer);
      if (got > 0) request_.assign(buffer, static_cast<size_t>(got));
      const std::string reply = "HTTP/1.0 " + status_ + "\r\nContent-Length: " + std::to_string(body_.size()) +
                                "\r\nConnection: close\r\n\r\n" + body_;
      (void)!write(client, reply.data(), reply.size());
      close(client);
    }
  }

  std::string body_;
  std::string status_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::string request_;
  std::thread thread_;
};

TEST(UpdateCheckTest, ComparesTheServersVersionWithOurs) {
  struct Case {
    const char* body;
    const char* latest;
    const char* message;
    bool link;
  };
  const Case cases[] = {
      {"7.1", "v 7.1", "You are running the latest version.", false},
      {"7.2\n", "v 7.2", "Download latest version:", true},
      {"7.11", "v 7.1", "Download latest version:", true},
      {"7.10", "v 7.1", "You are running the latest version.", false},
      {"", "v 0.0", "You are running the latest version.", false},
      {"<html>not found</html>", "v 0.0", "You are running the latest version.", false},
  };
  for (const Case& c : cases) {
    LocalHttpServer server(c.body);
    const UpdateAnswer answer = FetchLatestVersion(server.Address());
    EXPECT_TRUE(answer.fetched) << c.body;
    EXPECT_EQ(server.LastRequest().rfind("GET /update/vellumor.txt HTTP/", 0), 0u) << server.LastRequest();
    const UpdateTexts texts = DescribeUpdate(answer, server.Address());
    EXPECT_EQ(texts.own, "v 7.1");
    EXPECT_EQ(texts.latest, c.latest) << c.body;
    EXPECT_EQ(texts.message, c.message) << c.body;
    EXPECT_EQ(texts.link, c.link ? server.Address() + "/bin/vellumor.exe" : "") << c.body;
  }
}

TEST(UpdateCheckTest, WithoutAServerItCannotConnect) {
  std::string closedAddress;
  {
    LocalHttpServer gone("7.2");
    closedAddress = gone.Address();
  }
  for (const std::string& server : {closedAddress, std::string()}) {
    const UpdateAnswer answer = FetchLatestVersion(server);
    EXPECT_FALSE(answer.fetched) << server;
    const UpdateTexts texts = DescribeUpdate(answer, server);
    EXPECT_EQ(texts.latest, "v 0.0");
    EXPECT_EQ(texts.message, "Cannot connect to remote server.");
    EXPECT_EQ(texts.link, "");
  }
}

}  // namespace
