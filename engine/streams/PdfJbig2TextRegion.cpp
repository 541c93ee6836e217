// Symbol dictionaries, text regions and code tables of the bi-level decoder.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/CheckedAlloc.h"
#include "engine/document/ReportError.h"
#include "engine/streams/PdfJbig2Bitmap.h"
#include "engine/streams/PdfJbig2Internal.h"

namespace {

// Dictionaries and text regions far beyond anything a page holds can only come from damaged data.
constexpr uint32_t kMaxSymbols = 1u << 20;
constexpr uint32_t kMaxInstances = 1u << 24;

// Gives the bits needed to number total symbols: the smallest b with 2^b >= total. For example, 5
// symbols give 3 bits and 4 give 2. With at most one symbol, arithmetic coding uses 0 bits while
// Huffman coding still reads 1.
uint32_t CodeLength(uint64_t total, bool huffman) {
  if (total <= 1) return huffman ? 1 : 0;
  uint32_t bits = 0;
  while ((uint64_t{1} << bits) < total) ++bits;
  return bits;
}

}  // namespace

// Reads the flags and adaptive pixels, then gathers input symbols and user tables from the
// referred-to segments. It decodes numNew symbols height class by height class, reads the export
// flags, and stores a dictionary of numExported bitmaps under segment. Any damage returns false
// and stores nothing.
bool PdfJbig2Decoder::ReadSymbolDictionarySegment(uint32_t segment, const uint32_t* refs, uint32_t count) {
  uint32_t flags;
  if (!ReadUWord(&flags)) {
    ReportError(1, -1, "truncated symbol dictionary");
    return false;
  }
  // Flag bits: 0 Huffman, 1 refinement/aggregation, 2-3 and 4-5 the height and width table
  // selections, 6 and 7 the size and aggregate selections, 8-9 context use and retention, 10-11
  // the generic template, 12 the refinement template.
  const bool huffman = flags & 1;
  const bool refAgg = (flags >> 1) & 1;
  const int dhSelect = static_cast<int>((flags >> 2) & 3);
  const int dwSelect = static_cast<int>((flags >> 4) & 3);
  const int bmSizeSelect = static_cast<int>((flags >> 6) & 1);
  const int aggSelect = static_cast<int>((flags >> 7) & 1);
  const bool contextUsed = (flags >> 8) & 1;
  const bool contextRetained = (flags >> 9) & 1;
  const int templ = static_cast<int>((flags >> 10) & 3);
  const int refTemplate = static_cast<int>((flags >> 12) & 1);
  GenericParams gp;
  RefinementParams rp;
  if (!huffman) {
    // Template 0 has four adaptive pixels and the others one. None are read in Huffman coding,
    // where no generic bitmap is arithmetic-coded.
    const int pairs = templ == 0 ? 4 : 1;
    for (int i = 0; i < pairs; ++i) {
      if (!ReadByte(&gp.atx[i]) || !ReadByte(&gp.aty[i])) {
        ReportError(1, -1, "truncated symbol dictionary");
        return false;
      }
    }
  }
  // Refinement template 0 carries two adaptive pixels; template 1 carries none.
  if (refAgg && refTemplate == 0) {
    for (int i = 0; i < 2; ++i) {
      if (!ReadByte(&rp.atx[i]) || !ReadByte(&rp.aty[i])) {
        ReportError(1, -1, "truncated symbol dictionary");
        return false;
      }
    }
  }
  uint32_t numExported, numNew;
  if (!ReadULong(&numExported) || !ReadULong(&numNew)) {
    ReportError(1, -1, "truncated symbol dictionary");
    return false;
  }
  // Input symbols and user tables from the referred-to segments.
  std::vector<PdfJbig2Bitmap*> symbols;
  std::vector<const PdfJbig2HuffmanTableEntry*> userTables;
  PdfJbig2SymbolDictionary* inputDictionary = nullptr;
  uint64_t numInput = 0;
  // This first pass only sums sizes, so the limit below is checked before any pointer is copied.
  // Missing segments are skipped, and the last symbol dictionary referred to becomes
  // inputDictionary, whose retained contexts may be reused.
  for (uint32_t i = 0; i < count; ++i) {
    PdfJbig2Segment* s = FindSegment(refs[i]);
    if (!s) continue;
    if (s->GetType() == kJbig2SymbolDictionary) {
      auto* d = static_cast<PdfJbig2SymbolDictionary*>(s);
      numInput += d->GetSize();
      inputDictionary = d;
    } else if (s->GetType() == kJbig2CodeTable) {
      userTables.push_back(static_cast<PdfJbig2CodeTable*>(s)->GetTable());
    }
  }
  // numInput is 64-bit, so adding numNew cannot wrap.
  if (numInput + numNew > kMaxSymbols || numExported > kMaxSymbols) {
    ReportError(1, -1, "symbol dictionary too large");
    return false;
  }
  // Input symbols are numbered first, in reference order, so new symbols take IDs from numInput
  // on. These pointers are borrowed; the referred dictionaries keep ownership.
  for (uint32_t i = 0; i < count; ++i) {
    PdfJbig2Segment* s = FindSegment(refs[i]);
    if (s && s->GetType() == kJbig2SymbolDictionary) {
      auto* d = static_cast<PdfJbig2SymbolDictionary*>(s);
      for (uint32_t k = 0; k < d->GetSize(); ++k) symbols.push_back(d->GetBitmap(k));
    }
  }
  // For example, 3 input and 5 new symbols give 3-bit symbol IDs.
  const uint32_t codeLength = CodeLength(numInput + numNew, huffman);

  const PdfJbig2HuffmanTableEntry *dhTable = nullptr, *dwTable = nullptr, *bmSizeTable = nullptr,
                                  *aggTable = nullptr;
  if (huffman) {
    size_t next = 0;
    // Selections past the standard ones each take the next user table in reference order. Tables
    // therefore go to height, width, size and aggregate in that order.
    auto user = [&]() -> const PdfJbig2HuffmanTableEntry* {
      return next < userTables.size() ? userTables[next++] : nullptr;
    };
    dhTable = dhSelect == 0 ? Jbig2StandardTable(4) : dhSelect == 1 ? Jbig2StandardTable(5) : user();
    dwTable = dwSelect == 0 ? Jbig2StandardTable(2) : dwSelect == 1 ? Jbig2StandardTable(3) : user();
    bmSizeTable = bmSizeSelect == 0 ? Jbig2StandardTable(1) : user();
    aggTable = aggSelect == 0 ? Jbig2StandardTable(1) : user();
    if (!dhTable || !dwTable || !bmSizeTable || !aggTable) {
      ReportError(1, -1, "missing code table for a symbol dictionary");
      return false;
    }
    huffman_.Reset();
  } else {
    // The input dictionary's retained contexts are passed only when contextUsed is set; otherwise
    // null is passed.
    ResetGenericStats(templ, contextUsed && inputDictionary ? inputDictionary->genericContexts.get() : nullptr);
    ResetIntStats(codeLength);
    StartArithmetic();
  }
  if (refAgg) {
    ResetRefinementStats(refTemplate,
                         contextUsed && inputDictionary ? inputDictionary->refinementContexts.get() : nullptr);
  }

  std::vector<std::unique_ptr<PdfJbig2Bitmap>> fresh;  // the new symbols, in decoding order
  // Picks the Huffman table or the arithmetic context set by coding mode. False is taken as
  // out-of-band, which ends a width class.
  auto decodeInt = [&](int* v, const PdfJbig2HuffmanTableEntry* table, PdfArithmeticContexts* contexts) {
    return huffman ? huffman_.DecodeInt(v, table) : arith_.DecodeInt(v, contexts);
  };
  // Decodes a refinement whose arithmetic data, in Huffman coding, is size bytes of the stream.
  auto refineCoded = [&](const RefinementParams& p, bool sized, uint32_t size) -> std::unique_ptr<PdfJbig2Bitmap> {
    // The byte counter before and after gives the bytes the refinement consumed, and the rest of
    // size is skipped so the Huffman reader resumes after the refinement data. For example, size
    // 40 with 32 used skips 8.
    const uint32_t before = arith_.GetByteCounter();
    if (sized) StartArithmetic();
    std::unique_ptr<PdfJbig2Bitmap> b = ReadRefinementBitmap(p);
    if (sized) {
      const uint32_t used = arith_.GetByteCounter() - before;
      if (used < size) SkipSegmentData(size - used);
      huffman_.Reset();
    }
    return b;
  };
  // Height accumulates deltas across classes, while width restarts at 0 for each height class.
  int height = 0;
  uint32_t decoded = 0;
  // The pixels all symbols of one dictionary may take: generous for real dictionaries, and a bound on the work
  // damaged counts and sizes can cause.
  uint64_t pixelBudget = jbig2::kMaxSymbolPixels;
  std::vector<int> classWidths;  // Huffman without refinement: the widths of the class's symbols
  while (decoded < numNew) {
    // Huffman codes read on into the next segments and then the stream's end, where height classes without
    // symbols can be made up without end: a dictionary whose data have run out is cut short.
    if (huffman && PastSegmentData()) {
      ReportError(1, -1, "truncated symbol dictionary");
      return false;
    }
    int dh;
    // A negative delta may not bring the height to zero or below, and the sum is capped at
    // 0x7FFFFFF. For example, height 10 with dh -10 is rejected, while dh -9 gives 1.
    if (!decodeInt(&dh, dhTable, &iadh_) || (dh < 0 && -static_cast<int64_t>(dh) >= height) ||
        static_cast<int64_t>(height) + dh > 0x7FFFFFF) {
      ReportError(1, -1, "bad height class in a symbol dictionary");
      return false;
    }
    height += dh;
    int width = 0;
    int64_t totalWidth = 0;
    // Marks where this class's entries start in fresh and classWidths, for cutting the collective
    // bitmap later.
    const uint32_t classFirst = decoded;
    for (;;) {
      int dw;
      if (!decodeInt(&dw, dwTable, &iadw_)) break;  // out-of-band ends the class
      // A symbol beyond numNew is damage, and width is held to the same bounds as height.
      if (decoded >= numNew || (dw < 0 && -static_cast<int64_t>(dw) >= width) ||
          static_cast<int64_t>(width) + dw > 0x7FFFFFF) {
        ReportError(1, -1, "bad symbol width in a symbol dictionary");
        return false;
      }
      width += dw;
      if (huffman && !refAgg) {
        // Only the width now; the class's collective bitmap follows it.
        totalWidth += width;
        // A null placeholder keeps fresh's indexes aligned with decoded until the collective
        // bitmap fills it. Symbol IDs are not pushed yet.
        fresh.push_back(nullptr);
        classWidths.push_back(width);
        ++decoded;
        continue;
      }
      // Both factors are at most 0x7FFFFFF, so the product fits in 64 bits. The budget is shared
      // by all symbols of this dictionary and falls with each one.
      const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
      if (!jbig2::BitmapSizeOk(static_cast<uint64_t>(width), static_cast<uint64_t>(height)) || pixels > pixelBudget) {
        ReportError(1, -1, "symbol size out of range");
        return false;
      }
      pixelBudget -= pixels;
      std::unique_ptr<PdfJbig2Bitmap> symbol;
      if (!refAgg) {
        gp.width = width;
        gp.height = height;
        gp.templ = templ;
        symbol = ReadGenericBitmap(gp);
      } else {
        int instances;
        // An aggregate of one is a refinement of a single symbol. More instances are drawn as a
        // text region over every symbol known so far, including new ones.
        if (!decodeInt(&instances, aggTable, &iaai_) || instances <= 0) {
          ReportError(1, -1, "bad aggregate count in a symbol dictionary");
          return false;
        }
        if (instances == 1) {
          uint32_t id;
          int rdx, rdy, size = 0;
          if (huffman) {
            // In Huffman coding the ID is a plain codeLength-bit field, followed by the offsets
            // and the byte size of the arithmetic refinement data. The arithmetic path carries no
            // size.
            id = huffman_.ReadBits(static_cast<int>(codeLength));
            if (!huffman_.DecodeInt(&rdx, Jbig2StandardTable(15)) || !huffman_.DecodeInt(&rdy, Jbig2StandardTable(15)) ||
                !huffman_.DecodeInt(&size, Jbig2StandardTable(1))) {
              ReportError(1, -1, "bad refinement in a symbol dictionary");
              return false;
            }
            huffman_.Reset();
          } else {
            id = arith_.DecodeIaid(codeLength, iaid_.get());
            arith_.DecodeInt(&rdx, &iardx_);
            arith_.DecodeInt(&rdy, &iardy_);
          }
          // The ID ranges over input symbols and new symbols already decoded. A null entry has no
          // bitmap to refine.
          if (id >= symbols.size() || !symbols[id]) {
            ReportError(1, -1, "refinement of a missing symbol");
            return false;
          }
          rp.width = width;
          rp.height = height;
          rp.templ = refTemplate;
          // Single-symbol refinements here never use typical prediction.
          rp.tpgron = false;
          rp.reference = symbols[id];
          rp.dx = rdx;
          rp.dy = rdy;
          symbol = refineCoded(rp, huffman, static_cast<uint32_t>(size));
        } else {
          // The aggregate is drawn with fixed standard tables and corner 1. symbolCount is taken
          // now, so only symbols decoded before this one can be named.
          TextParams tp;
          tp.huffman = huffman;
          tp.refine = true;
          tp.width = width;
          tp.height = height;
          tp.instances = static_cast<uint32_t>(instances);
          tp.symbolCount = static_cast<uint32_t>(symbols.size());
          tp.symbolCodeLength = codeLength;
          // symbols.data() stays valid during ReadTextRegion because nothing is pushed to symbols
          // until it returns.
          tp.symbols = symbols.data();
          tp.corner = 1;
          const int tables[8] = {6, 8, 11, 15, 15, 15, 15, 1};
          for (int i = 0; i < 8; ++i) tp.tables[i] = Jbig2StandardTable(tables[i]);
          tp.refinementTemplate = refTemplate;
          for (int i = 0; i < 2; ++i) {
            tp.refAtx[i] = rp.atx[i];
            tp.refAty[i] = rp.aty[i];
          }
          symbol = ReadTextRegion(tp);
          // A null region abandons the dictionary; fresh frees the symbols decoded so far.
          if (!symbol) return false;
        }
      }
      // The new symbol's ID is numInput plus its decoding index. symbols borrows the pointer,
      // while fresh owns the bitmap.
      symbols.push_back(symbol.get());
      fresh.push_back(std::move(symbol));
      ++decoded;
    }
    if (huffman && !refAgg) {
      // The class's collective bitmap, cut into its symbols left to right.
      int size;
      // Size 0 means the collective bitmap is stored uncompressed, row by row; any other size is
      // the byte length of its MMR data.
      if (!huffman_.DecodeInt(&size, bmSizeTable) || size < 0) {
        ReportError(1, -1, "bad collective bitmap size");
        return false;
      }
      huffman_.Reset();
      // When the widths sum to 0, no bitmap data is read. The class's symbols still take IDs, as
      // null entries.
      if (totalWidth > 0 && height > 0) {
        if (!jbig2::BitmapSizeOk(static_cast<uint64_t>(totalWidth), static_cast<uint64_t>(height)) ||
            static_cast<uint64_t>(totalWidth) * static_cast<uint64_t>(height) > pixelBudget) {
          ReportError(1, -1, "collective bitmap too large");
          return false;
        }
        pixelBudget -= static_cast<uint64_t>(totalWidth) * static_cast<uint64_t>(height);
        std::unique_ptr<PdfJbig2Bitmap> collective;
        if (size == 0) {
          collective = std::make_unique<PdfJbig2Bitmap>(0, static_cast<int>(totalWidth), height);
          for (int y = 0; y < height; ++y) {
            uint8_t* row = collective->Row(y);
            // Each row takes GetLineSize bytes, padding bits included.
            for (int i = 0; i < collective->GetLineSize(); ++i) {
              uint32_t b = 0;
              ReadUByte(&b);
              row[i] = static_cast<uint8_t>(b);
            }
          }
        } else {
          collective = ReadMmrBitmap(static_cast<int>(totalWidth), height, size);
        }
        // Symbols are cut left to right in decoding order. For example, widths 3, 5 and 2 give
        // slices at x 0, 3 and 8. A zero-width symbol stays null.
        int x = 0;
        for (uint32_t i = classFirst; i < decoded; ++i) {
          const int w = classWidths[i - classFirst];
          std::unique_ptr<PdfJbig2Bitmap> symbol = w > 0 ? collective->GetSlice(x, 0, w, height) : nullptr;
          x += w;
          // Pushed in decoding order, so IDs match the order the width loop counted.
          symbols.push_back(symbol.get());
          fresh[i] = std::move(symbol);
        }
      } else {
        for (uint32_t i = classFirst; i < decoded; ++i) symbols.push_back(nullptr);
      }
      // classWidths is indexed from classFirst, so it must be emptied for the next class.
      classWidths.clear();
    }
  }
  // Export flags: alternating runs of symbols left out and taken, the first run left out.
  auto dictionary = std::make_unique<PdfJbig2SymbolDictionary>(segment, numExported);
  // The runs alternate, starting with symbols left out. For example, runs 2, 3 and 1 over 6
  // symbols export symbols 2 to 4 and leave out 0, 1 and 5.
  uint32_t exported = 0;
  bool take = false;
  uint64_t runs = 0;
  for (uint64_t i = 0; i < symbols.size();) {
    int run;
    // Runs may be zero, so the run count is capped at twice the symbols plus two. This stops a
    // stream of zero runs from looping without end.
    if (++runs > 2 * symbols.size() + 2) {
      ReportError(1, -1, "export flags never cover the symbols");
      return false;
    }
    if (!decodeInt(&run, Jbig2StandardTable(1), &iaex_) || run < 0 || i + static_cast<uint64_t>(run) > symbols.size() ||
        (take && exported + static_cast<uint64_t>(run) > numExported)) {
      ReportError(1, -1, "bad export flags in a symbol dictionary");
      return false;
    }
    for (int k = 0; k < run; ++k, ++i) {
      if (take) {
        PdfJbig2Bitmap* s = symbols[i];
        // A new bitmap is built from each taken symbol, because fresh is destroyed on return and
        // input dictionaries keep their own. A null symbol exports as null.
        dictionary->SetBitmap(exported++, s ? std::make_unique<PdfJbig2Bitmap>(0, s) : nullptr);
      }
    }
    take = !take;
  }
  if (exported < numExported) {
    ReportError(1, -1, "fewer exported symbols than announced");
    return false;
  }
  // Refinement contexts are kept in Huffman coding too: refinements are always arithmetic-coded.
  if (contextRetained) {
    // genericContexts_ and refinementContexts_ hold the statistics this dictionary's decoding left
    // behind.
    if (!huffman) dictionary->genericContexts = genericContexts_->Copy();
    if (refAgg) dictionary->refinementContexts = refinementContexts_->Copy();
  }
  // Only a fully decoded dictionary is added. Every earlier return leaves the segment list
  // unchanged.
  AddSegment(std::move(dictionary));
  return true;
}

// Reads the region header and flags, then gathers symbols and user tables from the referred-to
// segments. In Huffman coding it builds the symbol-ID code. It then decodes the region and hands
// it to PlaceRegion. A failure is reported and the segment is dropped.
void PdfJbig2Decoder::ReadTextRegionSegment(uint32_t segment, bool immediate, const uint32_t* refs, uint32_t count) {
  uint32_t w, h, flags;
  int x, y, op;
  if (!ReadRegionInfo(&w, &h, &x, &y, &op) || !ReadUWord(&flags)) {
    ReportError(1, -1, "truncated text region");
    return;
  }
  TextParams tp;
  // Flag bits: 0 Huffman, 1 refinement, 2-3 log2 of the strip size, 4-5 reference corner, 6
  // transposition, 7-8 combination op, 9 default pixel, 10-14 a signed S offset, 15 refinement
  // template.
  tp.huffman = flags & 1;
  tp.refine = (flags >> 1) & 1;
  tp.logStrips = static_cast<int>((flags >> 2) & 3);
  tp.corner = static_cast<int>((flags >> 4) & 3);
  tp.transposed = (flags >> 6) & 1;
  tp.op = static_cast<int>((flags >> 7) & 3);
  tp.defaultPixel = static_cast<int>((flags >> 9) & 1);
  tp.sOffset = static_cast<int>((flags >> 10) & 0x1F);
  // The 5-bit offset is two's complement, so 0x1E reads as -2 and 0x0F as 15.
  if (tp.sOffset & 0x10) tp.sOffset -= 32;
  tp.refinementTemplate = static_cast<int>((flags >> 15) & 1);
  uint32_t selection = 0;
  if (tp.huffman && !ReadUWord(&selection)) {
    ReportError(1, -1, "truncated text region");
    return;
  }
  if (tp.refine && tp.refinementTemplate == 0) {
    for (int i = 0; i < 2; ++i) {
      if (!ReadByte(&tp.refAtx[i]) || !ReadByte(&tp.refAty[i])) {
        ReportError(1, -1, "truncated text region");
        return;
      }
    }
  }
  if (!ReadULong(&tp.instances)) {
    ReportError(1, -1, "truncated text region");
    return;
  }
  std::vector<PdfJbig2Bitmap*> symbols;
  std::vector<const PdfJbig2HuffmanTableEntry*> userTables;
  for (uint32_t i = 0; i < count; ++i) {
    PdfJbig2Segment* s = FindSegment(refs[i]);
    // Unlike in a symbol dictionary, a missing referred segment drops the region here.
    if (!s) {
      ReportError(1, -1, "text region refers to a missing segment");
      return;
    }
    if (s->GetType() == kJbig2SymbolDictionary) {
      auto* d = static_cast<PdfJbig2SymbolDictionary*>(s);
      // Checked before each append, so symbols never exceeds kMaxSymbols.
      if (symbols.size() + d->GetSize() > kMaxSymbols) {
        ReportError(1, -1, "too many symbols for a text region");
        return;
      }
      for (uint32_t k = 0; k < d->GetSize(); ++k) symbols.push_back(d->GetBitmap(k));
    } else if (s->GetType() == kJbig2CodeTable) {
      userTables.push_back(static_cast<PdfJbig2CodeTable*>(s)->GetTable());
    }
  }
  if (!jbig2::BitmapSizeOk(w, h) || !jbig2::RegionFitsPage(w, h, pageWidth_, currentPageHeight_) ||
      tp.instances > kMaxInstances) {
    ReportError(1, -1, "text region size out of range");
    return;
  }
  tp.width = static_cast<int>(w);
  tp.height = static_cast<int>(h);
  tp.symbolCount = static_cast<uint32_t>(symbols.size());
  tp.symbols = symbols.data();
  // IDs number the symbols in reference order across all referred dictionaries.
  tp.symbolCodeLength = CodeLength(symbols.size(), tp.huffman);
  CheckedUniquePtr<PdfJbig2HuffmanTableEntry> idHolder;
  if (tp.huffman) {
    size_t next = 0;
    auto user = [&]() -> const PdfJbig2HuffmanTableEntry* {
      return next < userTables.size() ? userTables[next++] : nullptr;
    };
    // Selection bits: 0-1 first S, 2-3 S delta, 4-5 T delta, then four 2-bit fields for the
    // refinement width, height, x and y deltas, and bit 14 the refinement size table. Values past
    // the standard ones take the next user table in order.
    const uint32_t fs = selection & 3, ds = (selection >> 2) & 3, dt = (selection >> 4) & 3;
    tp.tables[0] = fs == 0 ? Jbig2StandardTable(6) : fs == 1 ? Jbig2StandardTable(7) : user();
    tp.tables[1] = ds < 3 ? Jbig2StandardTable(8 + static_cast<int>(ds)) : user();
    tp.tables[2] = dt < 3 ? Jbig2StandardTable(11 + static_cast<int>(dt)) : user();
    for (int i = 0; i < 4; ++i) {
      const uint32_t sel = (selection >> (6 + 2 * i)) & 3;
      tp.tables[3 + i] = sel == 0 ? Jbig2StandardTable(14) : sel == 1 ? Jbig2StandardTable(15) : user();
    }
    tp.tables[7] = (selection >> 14) & 1 ? user() : Jbig2StandardTable(1);
    for (const PdfJbig2HuffmanTableEntry* t : tp.tables) {
      if (!t) {
        ReportError(1, -1, "missing code table for a text region");
        return;
      }
    }
    // The symbol-ID code: run-code lengths, then the code lengths of the symbols coded with them.
    huffman_.Reset();
    // The run code has 35 values, 0 to 34, each with a 4-bit prefix length, plus an end marker.
    PdfJbig2HuffmanTableEntry runCodes[36];
    for (int i = 0; i < 35; ++i) {
      runCodes[i] = PdfJbig2HuffmanTableEntry{i, huffman_.ReadBits(4), 0, 0};
    }
    runCodes[35] = PdfJbig2HuffmanTableEntry{0, 0, kJbig2HuffmanEnd, 0};
    PdfJbig2HuffmanDecoder::BuildTable(runCodes, 35);
    const uint32_t n = tp.symbolCount;
    // Holds n + 1 entries: one per symbol plus the end marker. idHolder keeps the table alive
    // while tp.symbolCodes points into it.
    idHolder.reset(CheckedAllocArrayOf<PdfJbig2HuffmanTableEntry>(static_cast<int32_t>(n + 1)));
    PdfJbig2HuffmanTableEntry* const idTable = idHolder.get();
    for (uint32_t i = 0; i < n; ++i) idTable[i] = PdfJbig2HuffmanTableEntry{static_cast<int32_t>(i), 0, 0, 0};
    uint32_t i = 0;
    uint32_t previous = 0;
    // Codes 0-31 give a length and remember it. Code 32 repeats the previous length 3-6 times.
    // Codes 33 and 34 give length 0 for 3-10 and 11-138 symbols and clear the previous length. For
    // example, codes 5 and then 32 with extra bits 01 give five symbols of length 5.
    while (i < n) {
      int code;
      if (!huffman_.DecodeInt(&code, runCodes)) {
        ReportError(1, -1, "bad symbol-ID code lengths");
        return;
      }
      uint32_t repeat = 1, length = 0;
      if (code < 32) {
        length = static_cast<uint32_t>(code);
        previous = length;
      } else if (code == 32) {
        repeat = 3 + huffman_.ReadBits(2);
        length = previous;
      } else if (code == 33) {
        repeat = 3 + huffman_.ReadBits(3);
      } else {
        repeat = 11 + huffman_.ReadBits(7);
      }
      if (code >= 33) previous = 0;
      // A repeat running past the last symbol is cut off at n.
      for (uint32_t k = 0; k < repeat && i < n; ++k) idTable[i++].prefixLength = length;
    }
    idTable[n] = PdfJbig2HuffmanTableEntry{0, 0, kJbig2HuffmanEnd, 0};
    PdfJbig2HuffmanDecoder::BuildTable(idTable, static_cast<int>(n));
    huffman_.Reset();
    tp.symbolCodes = idTable;
  } else {
    ResetIntStats(tp.symbolCodeLength);
    StartArithmetic();
  }
  // Text regions always start refinement statistics fresh, never from retained contexts.
  if (tp.refine) ResetRefinementStats(tp.refinementTemplate, nullptr);
  std::unique_ptr<PdfJbig2Bitmap> region = ReadTextRegion(tp);
  // Freed only after decoding, since tp.symbolCodes points into it.
  idHolder.reset();
  PlaceRegion(std::move(region), segment, immediate, x, y, op);
}

// Fills the region with the default pixel, then decodes strips. Each strip has a T delta and a
// first-S delta; within it, each instance gives a T offset, a symbol ID, an optional refinement
// and an S delta, until out-of-band. Decoding stops at the instance count, at a failed strip
// header, or when the drawing budget runs out.
std::unique_ptr<PdfJbig2Bitmap> PdfJbig2Decoder::ReadTextRegion(const TextParams& p) {
  auto region = std::make_unique<PdfJbig2Bitmap>(0, p.width, p.height);
  region->Fill(p.defaultPixel);
  auto decodeInt = [&](int* v, int table, PdfArithmeticContexts* contexts) {
    return p.huffman ? huffman_.DecodeInt(v, p.tables[table]) : arith_.DecodeInt(v, contexts);
  };
  const int strips = 1 << p.logStrips;
  int dt = 0;
  // The first T delta, negated and scaled by the strip size, is the starting T. For example, with
  // 4 strips and dt 3, stripT is -12, and a strip delta of 5 then gives 8.
  decodeInt(&dt, 2, &iadt_);
  int64_t stripT = -static_cast<int64_t>(dt) * strips;
  int64_t firstS = 0;
  uint32_t instances = 0;
  // The budget bounds the pixels drawn plus 64 for each instance.
  uint64_t budget = jbig2::DrawingBudget(static_cast<uint64_t>(p.width), static_cast<uint64_t>(p.height));
  while (instances < p.instances) {
    if (!decodeInt(&dt, 2, &iadt_)) break;
    stripT += static_cast<int64_t>(dt) * strips;
    int dfs = 0;
    if (!decodeInt(&dfs, 0, &iafs_)) break;
    // firstS accumulates across strips, and each strip's S starts from it.
    firstS += dfs;
    int64_t curS = firstS;
    for (;;) {
      int curT = 0;
      // With one strip, no T offset is coded.
      if (strips > 1) {
        if (p.huffman) {
          curT = static_cast<int>(huffman_.ReadBits(p.logStrips));
        } else {
          arith_.DecodeInt(&curT, &iait_);
        }
      }
      const int64_t t = stripT + curT;
      uint64_t drawn = 0;
      uint32_t id;
      if (!p.huffman) {
        id = arith_.DecodeIaid(p.symbolCodeLength, iaid_.get());
      } else if (p.symbolCodes) {
        int v = -1;
        // A failed or negative decode becomes an ID that fails the range check below.
        id = huffman_.DecodeInt(&v, p.symbolCodes) && v >= 0 ? static_cast<uint32_t>(v) : 0xFFFFFFFF;
      } else {
        id = huffman_.ReadBits(static_cast<int>(p.symbolCodeLength));
      }
      // A missing symbol is reported but still counted as an instance, so decoding keeps its place
      // in the data.
      if (id >= p.symbolCount || !p.symbols[id]) {
        ReportError(1, -1, "text region names a missing symbol");
      } else {
        PdfJbig2Bitmap* symbol = p.symbols[id];
        std::unique_ptr<PdfJbig2Bitmap> refined;
        int ri = 0;
        if (p.refine) {
          if (p.huffman) {
            ri = huffman_.ReadBit();
          } else {
            arith_.DecodeInt(&ri, &iari_);
          }
        }
        if (ri) {
          int rdw = 0, rdh = 0, rdx = 0, rdy = 0, size = 0;
          decodeInt(&rdw, 3, &iardw_);
          decodeInt(&rdh, 4, &iardh_);
          decodeInt(&rdx, 5, &iardx_);
          decodeInt(&rdy, 6, &iardy_);
          if (p.huffman) {
            // Only Huffman coding carries the byte size of the refinement data.
            huffman_.DecodeInt(&size, p.tables[7]);
            huffman_.Reset();
          }
          // Sizes are computed in 64 bits so that a large delta cannot wrap. For example, a
          // 10-wide symbol with rdw -3 refines to width 7.
          const int64_t rw = static_cast<int64_t>(symbol->GetWidth()) + rdw;
          const int64_t rh = static_cast<int64_t>(symbol->GetHeight()) + rdh;
          if (rw > 0 && rh > 0 && jbig2::BitmapSizeOk(static_cast<uint64_t>(rw), static_cast<uint64_t>(rh))) {
            RefinementParams rp;
            rp.width = static_cast<int>(rw);
            rp.height = static_cast<int>(rh);
            rp.templ = p.refinementTemplate;
            rp.reference = symbol;
            // The reference is offset by half the size change plus the coded delta. For example,
            // rdw 5 and rdx 1 give dx 3.
            rp.dx = (rdw >> 1) + rdx;
            rp.dy = (rdh >> 1) + rdy;
            for (int i = 0; i < 2; ++i) {
              rp.atx[i] = p.refAtx[i];
              rp.aty[i] = p.refAty[i];
            }
            const uint32_t before = arith_.GetByteCounter();
            if (p.huffman) StartArithmetic();
            refined = ReadRefinementBitmap(rp);
            if (p.huffman) {
              const uint32_t used = arith_.GetByteCounter() - before;
              // Size 0 skips nothing, even if the refinement used fewer bytes.
              if (size > 0 && used < static_cast<uint32_t>(size)) SkipSegmentData(static_cast<uint32_t>(size) - used);
              huffman_.Reset();
            }
            // refined owns the new bitmap until the end of this iteration, so it outlives the
            // Combine below.
            symbol = refined.get();
          } else {
            ReportError(1, -1, "refined symbol size out of range");
            symbol = nullptr;
          }
        }
        if (symbol) {
          const int64_t sw = symbol->GetWidth(), sh = symbol->GetHeight();
          int64_t px, py;
          // Normally S runs along x and T along y. Corners 1 and 3 put T at the symbol's first
          // row, and the others at its last row, so py moves up by sh - 1. Transposed, the roles
          // swap and corners 0 and 1 put T at the first column.
          if (!p.transposed) {
            px = curS;
            py = (p.corner == 1 || p.corner == 3) ? t : t - (sh - 1);
            // curS moves to the symbol's far edge, and the later S delta steps past it. For
            // example, a 6-wide symbol at S 10 leaves curS at 15, and ids 1 with sOffset 0 puts
            // the next symbol at 16.
            curS += sw - 1;
          } else {
            px = (p.corner == 1 || p.corner == 0) ? t : t - (sw - 1);
            py = curS;
            curS += sh - 1;
          }
          // Positions outside the int range are skipped rather than narrowed, but their area still
          // counts against the budget.
          if (px > -0x7FFFFFFF && px < 0x7FFFFFFF && py > -0x7FFFFFFF && py < 0x7FFFFFFF) {
            region->Combine(symbol, static_cast<int>(px), static_cast<int>(py), p.op);
          }
          drawn = static_cast<uint64_t>(sw) * static_cast<uint64_t>(sh);
        }
      }
      // Every instance costs something, drawn or not, so that no count of instances runs on without end.
      if (drawn + 64 > budget) {
        ReportError(1, -1, "text region draws far more than its area");
        return region;
      }
      budget -= drawn + 64;
      ++instances;
      int ids;
      if (!decodeInt(&ids, 1, &iads_)) break;  // out-of-band ends the strip
      // The S delta after the last instance has already been read when the count ends decoding.
      if (instances >= p.instances) break;
      curS += static_cast<int64_t>(p.sOffset) + ids;
      // Positions far outside any bitmap only come from damaged data.
      if (curS > 0x40000000 || curS < -0x40000000) curS = curS > 0 ? 0x40000000 : -0x40000000;
    }
  }
  return region;
}

// Reads a user Huffman table. The flags give OOB presence and the prefix and range field widths,
// followed by signed low and high bounds. Lines are read until their ranges reach high, then come
// a lower line, an upper line, an optional OOB line and an end marker, and the built table is
// stored under segment.
void PdfJbig2Decoder::ReadCodeTableSegment(uint32_t segment, uint32_t length) {
  uint32_t flags, lowU, highU;
  if (!ReadUByte(&flags) || !ReadULong(&lowU) || !ReadULong(&highU)) {
    ReportError(1, -1, "truncated code table");
    return;
  }
  const bool oob = flags & 1;
  // Field widths run 1-8, each a 3-bit field plus one, so 0 means 1 bit.
  const int prefixBits = static_cast<int>((flags >> 1) & 7) + 1;
  const int rangeBits = static_cast<int>((flags >> 4) & 7) + 1;
  // The bounds are signed, so 0xFFFFFFFF reads as -1.
  const int64_t low = static_cast<int32_t>(lowU), high = static_cast<int32_t>(highU);
  if (low > high) {
    ReportError(1, -1, "code table with its range reversed");
    return;
  }
  huffman_.Reset();
  std::vector<PdfJbig2HuffmanTableEntry> lines;
  int64_t value = low;
  // Each line covers 2^range values from value on. For example, low 0 and high 10 with ranges 2
  // and 3 cover 0-3 and then 4-11, which ends the loop.
  while (value < high) {
    const uint32_t prefix = huffman_.ReadBits(prefixBits);
    const uint32_t range = huffman_.ReadBits(rangeBits);
    lines.push_back(PdfJbig2HuffmanTableEntry{static_cast<int32_t>(value), prefix, static_cast<int32_t>(range), 0});
    // The range is capped at 32 so the shift stays within int64. value may overshoot high, which
    // only ends the loop.
    value += int64_t{1} << (range > 32 ? 32 : range);
    // Each line takes data: a table longer than the segment holds (after its 9 header bytes) is damage.
    if (lines.size() > 65536 || huffman_.GetByteCounter() > uint64_t{length} - std::min<uint64_t>(length, 9)) {
      ReportError(1, -1, "code table too long");
      return;
    }
  }
  // The lower line's value is low - 1, and the upper line starts at high with a 32-bit range.
  lines.push_back(PdfJbig2HuffmanTableEntry{static_cast<int32_t>(low - 1), huffman_.ReadBits(prefixBits),
                                            kJbig2HuffmanLower, 0});
  lines.push_back(PdfJbig2HuffmanTableEntry{static_cast<int32_t>(high), huffman_.ReadBits(prefixBits), 32, 0});
  if (oob) lines.push_back(PdfJbig2HuffmanTableEntry{0, huffman_.ReadBits(prefixBits), kJbig2HuffmanOob, 0});
  // One more entry than lines, for the end marker.
  CheckedUniquePtr<PdfJbig2HuffmanTableEntry> holder(
      CheckedAllocArrayOf<PdfJbig2HuffmanTableEntry>(static_cast<int32_t>(lines.size() + 1)));
  PdfJbig2HuffmanTableEntry* const table = holder.get();
  for (size_t i = 0; i < lines.size(); ++i) table[i] = lines[i];
  table[lines.size()] = PdfJbig2HuffmanTableEntry{0, 0, kJbig2HuffmanEnd, 0};
  PdfJbig2HuffmanDecoder::BuildTable(table, static_cast<int>(lines.size()));
  AddSegment(std::make_unique<PdfJbig2CodeTable>(segment, std::move(holder)));
}
