// The check for a newer version: one HTTP GET of "/update/vellumor.txt" on the update server, whose text is the
// latest version number, compared with the program's own 7.1 as single-precision numbers.
#pragma once

#include <string>

inline constexpr float kOwnVersion = 7.1f;
inline constexpr const char* kVersionPath = "/update/vellumor.txt";
inline constexpr const char* kInstallerPath = "/bin/vellumor.exe";
// The Settings.ini key of the update server's base address ("http://host:port"); none by default.
inline constexpr const char* kUpdateServerKey = "updateServer";

struct UpdateAnswer {
  bool fetched = false;  // the whole version file was read
  float latest = 0.0f;
};

// Fetches the version file from server (a base address without a trailing "/"); not fetched without a server.
UpdateAnswer FetchLatestVersion(const std::string& server);

// What the update dialog shows for an answer.
struct UpdateTexts {
  std::string own;      // "v 7.1"
  std::string latest;   // "v 7.2", "v 0.0" when nothing was fetched
  std::string message;  // "Download latest version:", "You are running the latest version." or the failure
  std::string link;     // the installer's address when a newer version exists, else empty
};
UpdateTexts DescribeUpdate(const UpdateAnswer& answer, const std::string& server);
