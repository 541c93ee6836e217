// The names the two workers give the page files of one PDF and the text that names the files written, in the
// "[Output]" log line and in the list's "Image Files" column. Page names carry the extension the converter
// writes them with, so the name the if-exists policy checks and claims is the name written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/ItemSettings.h"

// The file name of a path without its folder and its last extension ("a.b.pdf" gives "a.b").
std::string PathStem(const std::string& path);

// A path without the extension of its file name ("out/a0001.png" gives "out/a0001").
std::string WithoutExtension(const std::string& path);

// STEM0001, STEM0002 and so on, count of them (without extension).
std::vector<std::string> OrdinalPageNames(const std::string& stem, int32_t count);

// The file names of a PDF's pages by position in its page list, with the extension of the item's output type as
// the converter writes them: the item's name pattern from its counter on when renaming is set (a pattern that
// already ends in the extension keeps it, as the converter does), else the ordinal names of the PDF's stem.
std::vector<std::string> PageFileNames(const ItemSettings& item, const std::string& pdfPath, int32_t count);

// The name of a file written at path as the texts give it: the part after folder when it lies there, else the
// whole path (one picked in the save dialog). It keeps its extension.
std::string WrittenName(const std::string& folder, const std::string& path);

// Names the files written (WrittenName's names, in order), each where it is: every run of consecutive files in
// one folder as its first and last name joined by join, the extension once at the end ("F/a0001 - a0004.png"),
// runs in different folders one after another, separated by ", ". An empty name stands for a page not written:
// it ends a run, so that no range names it. Names that lie in folder get prefix before them, whole paths do not.
// Empty for no file.
std::string WrittenFilesText(const std::string& prefix, const std::vector<std::string>& names,
                             const std::string& join);
