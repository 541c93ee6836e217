// The environment of every window test: a virtual X server of its own and the toolkit started on it.
#pragma once

#include <string>

#include <wx/image.h>

class wxWindow;

// Lets the toolkit handle what is pending, a bounded number of rounds.
void Settle(int rounds = 20);
// Writes a screenshot of window's area of the screen to the build folder's screenshots/gui/NAME.png and returns
// its pixels; the grab is repeated (a bounded number of times) until ready(image) holds, so that the toolkit
// has painted what the test waits for.
wxImage Screenshot(wxWindow* window, const std::string& name, bool (*ready)(const wxImage&) = nullptr);
// Where the screenshots go.
std::string ScreenshotFolder();
