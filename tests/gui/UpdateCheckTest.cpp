// The update check against a small HTTP server of the test's own on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "gui/UpdateCheck.h"
#include "support/LocalHttpServer.h"

namespace {

using testsupport::LocalHttpServer;

// The check against server fails: nothing fetched, "v 0.0", "Cannot connect to remote server." and no link.
void ExpectFailedCheck(const std::string& server, const std::string& what,
                       std::chrono::milliseconds timeout = kUpdateTimeout) {
  const UpdateAnswer answer = FetchLatestVersion(server, timeout);
  EXPECT_FALSE(answer.fetched) << what;
  const UpdateTexts texts = DescribeUpdate(answer, server);
  EXPECT_EQ(texts.latest, "v 0.0") << what;
  EXPECT_EQ(texts.message, "Cannot connect to remote server.") << what;
  EXPECT_EQ(texts.link, "") << what;
}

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
      {" 7.2\r\n", "v 7.2", "Download latest version:", true},
      {"7.11", "v 7.1", "Download latest version:", true},
      {"7.10", "v 7.1", "You are running the latest version.", false},
      {"7", "v 7.0", "You are running the latest version.", false},
      {"8.0.1", "v 8.0", "Download latest version:", true},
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

// A server that answers 200 with something that is not a version (a login page of a hotel's network, an empty
// file) told us nothing: the check failed, as for an error page, and never says we run the latest version.
TEST(UpdateCheckTest, AnAnswerThatIsNoVersionIsAFailedCheck) {
  const std::string tooLong(40, '9');
  for (const std::string& body : {std::string(), std::string(" \r\n"), std::string("<html>not found</html>"),
                                  std::string("<html><form action=\"/login\">Sign in</form></html>"),
                                  std::string("v7.2"), std::string("7.2 beta"), std::string("7..2"), std::string("7."),
                                  std::string(".5"), std::string("-7.2"), std::string("7,2"), tooLong}) {
    LocalHttpServer server(body);
    ExpectFailedCheck(server.Address(), body);
  }
}

TEST(UpdateCheckTest, AnErrorAnswerOrNoAnswerIsAFailedRead) {
  // An error page is no version, even one whose body reads as a number; a server that takes the connection and
  // never answers gives up after the timeout.
  for (const char* status : {"404 Not Found", "500 Internal Server Error", "301 Moved Permanently", "204 No Content"}) {
    LocalHttpServer server("7.2", status);
    ExpectFailedCheck(server.Address(), status);
  }
  LocalHttpServer silent("7.2", "200 OK", LocalHttpServer::Mode::kSilent);
  ExpectFailedCheck(silent.Address(), "silent", std::chrono::milliseconds(300));
}

TEST(UpdateCheckTest, WithoutAServerItCannotConnect) {
  std::string closedAddress;
  {
    LocalHttpServer gone("7.2");
    closedAddress = gone.Address();
  }
  for (const std::string& server : {closedAddress, std::string()}) ExpectFailedCheck(server, server);
}

}  // namespace
