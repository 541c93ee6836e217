// The first free numbered variant of a file name, for writing beside files that must be kept.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// For numberBytes below: the program's number that ends a name part is not known to the caller, and is taken to
// be the run of digits that ends it.
inline constexpr size_t kNumberFromName = static_cast<size_t>(-1);

// The first "<folder><name><before><n as %03d><after><extension>" for n = 1, 2, ... (past 999 the number simply
// grows) for which taken is false. The extension is the file name's text from its last dot on. A name that would
// not fit the file system's limit is shortened in its name part, never by half a UTF-8 character: the program's
// number that ends it (the page number of "doc0001.png", numberBytes long) stays whole and the text before it
// loses its end; where the number itself leaves no room, the name part loses its end. With kNumberFromName the
// number is the run of digits that ends the name part, or, where that run is too long to stay whole (a PDF's name
// of digits only), its last four digits, the width the programs write page numbers in.
std::string FirstFreeName(const std::string& path, const std::string& before, const std::string& after,
                          const std::function<bool(const std::string&)>& taken, size_t numberBytes = kNumberFromName);

// The file name "<stem><number><extension>" for a file in folder (number a page's number, or empty): where that
// passes the file system's limit, stem loses its end in whole UTF-8 characters so that the number and the
// extension stay whole. A name within the limit is as it is.
std::string FittedFileName(const std::string& folder, const std::string& stem, const std::string& number,
                           const std::string& extension);

// Tells whether a name that exists already is passed over for the next one (true) or given back unclaimed, for
// the write that follows to meet it as it would have. Null passes over every name that exists.
using PassOverExisting = std::function<bool(const std::string&)>;

// The start of text that is at most maxBytes long and ends on a character boundary: a UTF-8 character is never
// split (a byte of a broken sequence counts as a character of its own).
std::string CutAtCharacter(const std::string& text, size_t maxBytes);

// Creates path, or when that name is taken the first free variant numbered as FirstFreeName numbers them, as a new
// file opened with mode in *file. Each creation is exclusive, so runs that write into one folder at the same time
// never get the same name, and nothing there (a file, a folder, a link) is written over. The name created; when no
// file can be created at all (a missing or read-only folder, a name too long), or passOver keeps a name that
// exists, that name, with *file null.
std::string CreateFreeFile(const std::string& path, const std::string& before, const std::string& after,
                           const char* mode, FILE** file, const PassOverExisting& passOver = nullptr,
                           size_t numberBytes = kNumberFromName);

// As CreateFreeFile, with the file readable and writable by its owner only: for a file that is to take the mode of
// another, and that must grant nobody more until then.
std::string CreatePrivateFreeFile(const std::string& path, const std::string& before, const std::string& after,
                                  const char* mode, FILE** file);

// Claims the name an output file is about to be written under: CreateFreeFile, closing the new empty file, which
// the writer then fills. The name claimed, or, when nothing is created, the name CreateFreeFile gave, unclaimed;
// *created (when given) tells which.
std::string ClaimFreeName(const std::string& path, const std::string& before, const std::string& after,
                          const PassOverExisting& passOver = nullptr, bool* created = nullptr,
                          size_t numberBytes = kNumberFromName);

// Gives back a name ClaimFreeName created whose file was never written: removes path when it is an empty file,
// and only then. Only for a name this run created: one given back unclaimed may be someone else's empty file.
void ReleaseUnwrittenName(const std::string& path);
