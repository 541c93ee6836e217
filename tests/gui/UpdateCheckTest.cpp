// The update check against a small HTTP server of the test's own on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "gui/UpdateCheck.h"
#include "support/LocalHttpServer.h"

namespace {

using testsupport::LocalHttpServer;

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

TEST(UpdateCheckTest, AnErrorAnswerOrNoAnswerIsAFailedRead) {
  // An error page is no version, even one whose body reads as a number; a server that takes the connection and
  // never answers gives up after the timeout.
  for (const char* status : {"404 Not Found", "500 Internal Server Error", "301 Moved Permanently", "204 No Content"}) {
    LocalHttpServer server("7.2", status);
    const UpdateAnswer answer = FetchLatestVersion(server.Address());
    EXPECT_FALSE(answer.fetched) << status;
    const UpdateTexts texts = DescribeUpdate(answer, server.Address());
    EXPECT_EQ(texts.latest, "v 0.0") << status;
    EXPECT_EQ(texts.message, "Cannot connect to remote server.") << status;
    EXPECT_EQ(texts.link, "") << status;
  }
  LocalHttpServer silent("7.2", "200 OK", LocalHttpServer::Mode::kSilent);
  const UpdateAnswer answer = FetchLatestVersion(silent.Address(), std::chrono::milliseconds(300));
  EXPECT_FALSE(answer.fetched);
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
