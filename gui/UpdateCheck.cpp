#include "gui/UpdateCheck.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The version file is a number; anything longer is cut off, it cannot be one.
constexpr size_t kMaxBody = 4096;
// Longer digit strings are no version a server means, and would read as infinity.
constexpr size_t kMaxVersionLength = 32;

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t bytes = size * count;
  if (body->size() < kMaxBody) body->append(data, std::min(bytes, kMaxBody - body->size()));
  return bytes;
}

// A version file holds digits and dots ("7.2", "7.11"), a few of them, with white space around them at most.
// Anything else that a server answers with 200 (a login page, a portal's notice, an empty body) is no version:
// reading it as 0.0 would report a check that learnt nothing as "the latest version".
bool IsVersionText(const std::string& body) {
  size_t begin = 0;
  size_t end = body.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(body[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(body[end - 1]))) --end;
  if (begin == end || end - begin > kMaxVersionLength) return false;
  if (!std::isdigit(static_cast<unsigned char>(body[begin]))) return false;
  bool afterDot = false;
  for (size_t i = begin; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == '.' && !afterDot) {
      afterDot = true;
    } else if (std::isdigit(c)) {
      afterDot = false;
    } else {
      return false;
    }
  }
  return !afterDot;
}

std::string VersionText(float v) {
  char text[64];
  snprintf(text, sizeof text, "v %0.1f", static_cast<double>(v));
  return text;
}

}  // namespace

UpdateAnswer FetchLatestVersion(const std::string& server, std::chrono::milliseconds timeout) {
  UpdateAnswer answer;
  if (server.empty()) return answer;
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return answer;
  std::string body;
  const std::string url = server + kVersionPath;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "vellumor");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // The dialog waits for the answer: a server that never answers must not hold it for ever. The connection gets
  // the timeout, the whole request twice that.
  const long ms = static_cast<long>(std::max<int64_t>(timeout.count(), 1));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2 * ms);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  if (result == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (result != CURLE_OK || status != 200 || !IsVersionText(body)) return answer;
  answer.fetched = true;
  answer.latest = static_cast<float>(std::atof(body.c_str()));
  return answer;
}

UpdateTexts DescribeUpdate(const UpdateAnswer& answer, const std::string& server) {
  UpdateTexts texts;
  texts.own = VersionText(kOwnVersion);
  if (!answer.fetched) {
    texts.latest = "v 0.0";
    texts.message = "Cannot connect to remote server.";
    return texts;
  }
  texts.latest = VersionText(answer.latest);
  if (answer.latest > kOwnVersion) {
    texts.message = "Download latest version:";
    texts.link = server + kInstallerPath;
  } else {
    texts.message = "You are running the latest version.";
  }
  return texts;
}
