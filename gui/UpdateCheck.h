// The check for a newer version: one HTTP GET of "/update/vellumor.txt" on the update server, whose text is the
// latest version number, compared with the program's own 7.1 as single-precision numbers.
#pragma once

#include <chrono>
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

// How long the check waits for the connection, and then for the answer, before it counts as failed.
inline constexpr std::chrono::milliseconds kUpdateTimeout{10000};

// Fetches the version file from server (a base address without a trailing "/"); not fetched without a server,
// when the connection or the read fails or times out, when the answer's status is not 200 (an error page is
// a failed read, not a version), or when its body is not a version number (digits and dots, white space
// around). Blocks for up to twice the timeout: keep it off the window's thread.
UpdateAnswer FetchLatestVersion(const std::string& server, std::chrono::milliseconds timeout = kUpdateTimeout);

// What the update dialog shows for an answer.
struct UpdateTexts {
  std::string own;      // "v 7.1"
  std::string latest;   // "v 7.2", "v 0.0" when nothing was fetched
  std::string message;  // "Download latest version:", "You are running the latest version." or the failure
  std::string link;     // the installer's address when a newer version exists, else empty
};
UpdateTexts DescribeUpdate(const UpdateAnswer& answer, const std::string& server);
