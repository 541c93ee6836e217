// The first free numbered variant of a file name, for writing beside files that must be kept.
#pragma once

#include <functional>
#include <string>

// The first "<folder><name><before><n as %03d><after><extension>" for n = 1, 2, ... (past 999 the number simply
// grows) for which taken is false. The extension is the file name's text from its last dot on.
std::string FirstFreeName(const std::string& path, const std::string& before, const std::string& after,
                          const std::function<bool(const std::string&)>& taken);
