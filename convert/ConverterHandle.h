// The conversion service's handle interface, through which both programs drive it: open a PDF into a converter,
// set options by number, count pages, convert pages, set the offsets of a separation plate, close. Handles come
// from one process-wide table: an id is never given out twice, so a closed or unknown handle answers -10
// instead of reaching freed memory, and calls on one handle are serialised.
#pragma once

#include <cstdint>

#include "convert/ConverterTypes.h"
#include "convert/DocumentConverter.h"

// A positive id naming one open converter; 0 is never valid.
using ConverterHandle = int32_t;

// Opens path with the two passwords (null is taken as ""). The handle, or -2 (no path, or no readable file),
// -3 (not opened), -4 (passwords refused or security method not supported), -99 (no handle can be issued).
// A failed open leaves nothing to close.
ConverterHandle ConverterOpen(const char* path, const char* ownerPassword, const char* userPassword);

// Sets option id (ConverterOptionId) from text, number or text2 as the option reads them. number is
// pointer-sized: options 91 and 92 carry function addresses (ConverterCancelNotify, ConverterCancelQuery).
// 1, -10 (bad handle) or -11 (unknown id, nothing changed).
int32_t ConverterSetOption(ConverterHandle handle, int32_t id, const char* text, intptr_t number, const char* text2);

// The page count (0 when no document is open), or -10.
int32_t ConverterPageCount(ConverterHandle handle);

// Renders page (1-based) and writes it under the automatic name "<folder><base><page as %05d>.<ext>", or
// appends it to the multipage TIFF "<folder><base>.tif". 1 written; -5 page outside 1..count, not rendered, or
// out of memory; -6 written, then the cancel query said stop; -7 rendered but its file could not be written;
// -8 refused before rendering because its bitmap would be too large; -9 written whole but kept under a free name,
// since it could not take its own (ConverterKeepUnplacedPages); -10 bad handle.
int32_t ConverterConvertPage(ConverterHandle handle, int32_t page);

// As ConverterConvertPage under name in the output folder (the format's extension is added unless name has it);
// a null name gives the automatic name. A multipage TIFF ignores the name.
int32_t ConverterConvertPageAs(ConverterHandle handle, int32_t page, const char* name);

// From now on a page written as a file of its own (not into a multipage TIFF, which ConverterFinishFile places)
// whose finished file may not or cannot replace what is at its name (a file the user may not write, a folder) is
// kept whole under the first free name "<folder><name><numberBefore>NNN<numberAfter><extension>" (null: "_" and
// "") and not lost: its conversion gives -9, ConverterKeptPath the name and ConverterLastWriteError the reason.
// Without this call such a page is not written (-7). 1 or -10.
int32_t ConverterKeepUnplacedPages(ConverterHandle handle, const char* numberBefore, const char* numberAfter);

// The name the last page conversion on this handle kept its page under (it gave -9), copied into path (size bytes
// with the NUL; cut when longer) when path is not null: the name's length; 0 when the page was not kept
// elsewhere; -10 for a bad handle.
int32_t ConverterKeptPath(ConverterHandle handle, char* path, int32_t size);

// The system's error number (errno) of the last page conversion on this handle that gave -7, so that a driver can
// say why the file could not be written, or -9, why it could not take its name; 0 when that page converted, or
// when its write failed for a reason of the program's own (no codec, no outside library). After
// ConverterFinishFile, that of a multipage file that could not replace what is at its name. -10 for a bad handle.
int32_t ConverterLastWriteError(ConverterHandle handle);

// What the renderer told about the page of the last page conversion on this handle (a bound that left part of it
// undrawn): the number of such notices, with notice index (from 0) copied into text (size bytes with the NUL;
// cut when longer) when index is below it and text is not null. -10 for a bad handle.
int32_t ConverterPageNotice(ConverterHandle handle, int32_t index, char* text, int32_t size);

// The offsets added to every pixel of a separation plate; a negative one means no shift. 1 or -10.
int32_t ConverterSetPlateShift(ConverterHandle handle, int32_t r, int32_t g, int32_t b);

// Finishes the multipage TIFF in progress (DocumentConverter::FinishFile): whole is 1 when every page the caller
// meant for it was converted. The pages are numbered into a free name with numberBefore and numberAfter around
// the number (null: "_" and ""). 1 when the file is under its own name or there was none; -7 when it could not
// or might not replace what is there, its pages kept under the name copied into keptPath (keptSize bytes with
// the NUL; cut when longer); -10.
int32_t ConverterFinishFile(ConverterHandle handle, int32_t whole, const char* numberBefore, const char* numberAfter,
                            char* keptPath, int32_t keptSize);

// Closes the document and destroys the converter (finishing a multipage TIFF). 1 or -10; the handle is dead
// afterwards.
int32_t ConverterClose(ConverterHandle handle);
