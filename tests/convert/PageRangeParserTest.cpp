/*
 * Tests PageRangeParser: Parse(text, pageCount, keepDuplicates) either returns false with
 * ErrorText set, or fills a list that Count() sizes and Next() hands out in order, with 0 once the
 * list is used up. Pieces separated by commas are single pages or ranges with optional ends; pages
 * are clamped to 1..pageCount, an open start means 1, an open end means pageCount, and a reversed
 * range is empty. With keepDuplicates false, each page is kept only where it first appears. The
 * tests also cover reusing a parser, documents of a billion pages, a random comparison with a
 * simple reference, and parsers on several threads.
 */
#include "convert/PageRangeParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every page the parser gives, read the way the programs read it: Count() calls of Next().
std::vector<int32_t> Drain(PageRangeParser& parser) {
  std::vector<int32_t> pages;
  // Reads exactly Count() pages, then checks that one more Next() returns 0.
  for (int32_t i = parser.Count(); i > 0; --i) pages.push_back(parser.Next());
  EXPECT_EQ(parser.Next(), 0) << "the list must end after Count() pages";
  return pages;
}

// The quoted piece is the whole comma-separated piece that failed, written as it was given,
// including spaces.
std::string SyntaxError(const std::string& piece) { return "Analysis syntax error,near by '" + piece + "'"; }

struct ParseCase {
  const char* text;
  int32_t pageCount;
  bool keepDuplicates;
  std::vector<int32_t> pages;
};

TEST(PageRangeParser, ExpandsListsClampedToTheDocument) {
  // A page beyond the document is clamped, not dropped ("15" on 10 gives 10, "0" gives 1); empty
  // pieces between commas are skipped; spaces around a piece are trimmed; and leading zeros are
  // read as decimal. Without duplicates, "6-8,1-10" gives 6, 7, 8 and then the pages not yet seen.
  const ParseCase cases[] = {
      {"1,3,5-7", 10, true, {1, 3, 5, 6, 7}},
      {"8-12", 10, true, {8, 9, 10}},
      {"15", 10, true, {10}},
      {"0", 10, true, {1}},
      {"-3", 10, true, {1, 2, 3}},
      {"7-", 10, true, {7, 8, 9, 10}},
      {"5-3", 10, true, {}},
      {"2,2,1", 10, true, {2, 2, 1}},
      {"2,2,1", 10, false, {2, 1}},
      {"  4  ", 10, true, {4}},
      {" 2-4 , 3- ", 5, true, {2, 3, 4, 3, 4, 5}},
      {"1,,3,", 10, true, {1, 3}},
      {",5", 10, true, {5}},
      {"0-0", 10, true, {1}},
      {"-0", 10, true, {1}},
      {"0-", 3, true, {1, 2, 3}},
      {"0007", 10, true, {7}},
      {"2147483647", 4, true, {4}},
      {"1-5,3-8,2", 10, false, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"6-8,1-10", 10, false, {6, 7, 8, 1, 2, 3, 4, 5, 9, 10}},
      {"3,3,3", 10, false, {3}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    PageRangeParser parser;
    ASSERT_TRUE(parser.Parse(c.text, c.pageCount, c.keepDuplicates)) << parser.ErrorText();
    EXPECT_EQ(parser.Count(), static_cast<int32_t>(c.pages.size()));
    EXPECT_EQ(Drain(parser), c.pages);
    EXPECT_EQ(parser.ErrorText(), "");
  }
}

TEST(PageRangeParser, RefusesBadListsWithTheirErrorText) {
  // Both strings are 52 characters long, one more than allowed; the padded one is refused even
  // though it trims to "4", so the length is counted before trimming.
  const std::string longPiece(52, '1');
  const std::string paddedPiece = std::string(25, ' ') + "4" + std::string(26, ' ');  // 52 characters
  struct Case {
    std::string text;
    std::string error;
  };
  // Empty text gets the general message, not a syntax error, while "   " and ",,," are syntax
  // errors. A tab is not trimmed like a space, spaces inside a piece are refused, and so is a '+'
  // sign.
  const Case cases[] = {
      {"", "Invalid custom pages range!"},
      {",,,", SyntaxError(",,,")},
      {"4 5", SyntaxError("4 5")},
      {"1,x", SyntaxError("x")},
      {"1--3", SyntaxError("1--3")},
      {"--3", SyntaxError("--3")},
      {"3--", SyntaxError("3--")},
      {"-", SyntaxError("-")},
      {"   ", SyntaxError("   ")},
      {"1,\t2", SyntaxError("\t2")},
      {"+3", SyntaxError("+3")},
      {"4 - 5", SyntaxError("4 - 5")},
      // Numbers beyond an int and pieces longer than 51 characters are refused, never wrapped or cut.
      {"2147483648", SyntaxError("2147483648")},
      {"1-99999999999", SyntaxError("1-99999999999")},
      {"-4294967297", SyntaxError("-4294967297")},
      {"2,99999999999999999999999-", SyntaxError("99999999999999999999999-")},
      {"1," + longPiece, SyntaxError(longPiece)},
      {paddedPiece, SyntaxError(paddedPiece)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PageRangeParser parser;
    // A failed parse leaves nothing to hand out.
    EXPECT_FALSE(parser.Parse(c.text.c_str(), 10, true));
    EXPECT_EQ(parser.ErrorText(), c.error);
    EXPECT_EQ(parser.Count(), 0);
    EXPECT_EQ(parser.Next(), 0);
  }
  PageRangeParser parser;
  // A null pointer gets the same message as empty text.
  EXPECT_FALSE(parser.Parse(nullptr, 10, true));
  EXPECT_EQ(parser.ErrorText(), "Invalid custom pages range!");
}

TEST(PageRangeParser, AcceptsPiecesUpToTheTokenLimit) {
  // "1-", then kMaxTokenLength - 3 zeros, then "3": a piece exactly at the limit that reads as the
  // range 1-3.
  const std::string piece = "1-" + std::string(PageRangeParser::kMaxTokenLength - 3, '0') + "3";
  ASSERT_EQ(piece.size(), PageRangeParser::kMaxTokenLength);
  PageRangeParser parser;
  ASSERT_TRUE(parser.Parse(piece.c_str(), 10, true)) << parser.ErrorText();
  EXPECT_EQ(Drain(parser), (std::vector<int32_t>{1, 2, 3}));
}

TEST(PageRangeParser, LeavesTheTextAlone) {
  // The text is a writable array, so this test would notice if Parse wrote into it while
  // splitting.
  char text[] = "1,3,5-7";
  PageRangeParser parser;
  ASSERT_TRUE(parser.Parse(text, 10, true));
  EXPECT_STREQ(text, "1,3,5-7");
}

TEST(PageRangeParser, GivesNothingBeforeAParseAndAfterAFailure) {
  PageRangeParser parser;
  EXPECT_EQ(parser.Count(), 0);
  EXPECT_EQ(parser.Next(), 0);

  // A parser reused after a good list forgets it when the next one fails, and the other way round.
  ASSERT_TRUE(parser.Parse("1-3", 10, true));
  // Takes a page first, so the failed parse below must drop a list that was partly read.
  EXPECT_EQ(parser.Next(), 1);
  EXPECT_FALSE(parser.Parse("1,a", 10, true));
  EXPECT_EQ(parser.Count(), 0);
  EXPECT_EQ(parser.Next(), 0);
  ASSERT_TRUE(parser.Parse("4,2", 10, true));
  EXPECT_EQ(parser.ErrorText(), "");
  EXPECT_EQ(Drain(parser), (std::vector<int32_t>{4, 2}));
}

TEST(PageRangeParser, DocumentWithoutPagesSelectsNothing) {
  // A document with zero or fewer pages turns every accepted list into no pages.
  for (int32_t pageCount : {0, -1, -4}) {
    for (const char* text : {"1", "0", "-3", "7-", "2-5"}) {
      SCOPED_TRACE(std::string(text) + " on " + std::to_string(pageCount));
      PageRangeParser parser;
      ASSERT_TRUE(parser.Parse(text, pageCount, true));
      EXPECT_EQ(parser.Count(), 0);
      EXPECT_EQ(parser.Next(), 0);
    }
    PageRangeParser parser;
    EXPECT_FALSE(parser.Parse("x", pageCount, true));  // syntax is still checked
  }
}

TEST(PageRangeParser, HugeDocumentsCostNoMemoryPerPage) {
  // A billion pages, most of them given twice: duplicates are removed run by run, not page by page.
  PageRangeParser parser;
  // Without duplicates: 5, 6, 7, then 1 to 4 and 8 to a billion, which makes exactly 1000000000;
  // the last piece adds nothing new.
  ASSERT_TRUE(parser.Parse("5-7,1-,999999990-", 1000000000, false));
  EXPECT_EQ(parser.Count(), 1000000000);
  EXPECT_EQ(parser.Next(), 5);
  EXPECT_EQ(parser.Next(), 6);
  EXPECT_EQ(parser.Next(), 7);
  EXPECT_EQ(parser.Next(), 1);

  // Kept duplicates add up; a list longer than an int can count is refused.
  ASSERT_TRUE(parser.Parse("1-,2-", 1000000000, true));
  // 1000000000 + 999999999 = 1999999999 still fits in an int32, but three full runs would be
  // 3000000000, so that list is refused and the count is reset to 0.
  EXPECT_EQ(parser.Count(), 1999999999);
  EXPECT_FALSE(parser.Parse("1-,1-,1-", 1000000000, true));
  EXPECT_EQ(parser.ErrorText(), "Invalid custom pages range!");
  EXPECT_EQ(parser.Count(), 0);
}

TEST(PageRangeParser, DuplicateRemovalMatchesFirstOccurrenceOrder) {
  // Random lists against the plain definition: walk the full list and keep each page the first time it appears.
  std::mt19937 random(1234);
  // The fixed seed makes every run the same. Numbers go up to 44 against documents of up to 40
  // pages, so clamping is tested too, and each piece takes one of four forms.
  for (int round = 0; round < 400; ++round) {
    const int32_t pageCount = 1 + static_cast<int32_t>(random() % 40);
    std::string text;
    const int pieces = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < pieces; ++i) {
      if (i > 0) text += ',';
      const int a = static_cast<int>(random() % 45);
      const int b = static_cast<int>(random() % 45);
      switch (random() % 4) {
        case 0: text += std::to_string(a); break;
        case 1: text += std::string("-") + std::to_string(a); break;
        case 2: text += std::to_string(a) + "-"; break;
        default: text += std::to_string(a) + "-" + std::to_string(b); break;
      }
    }
    SCOPED_TRACE(text + " on " + std::to_string(pageCount));
    PageRangeParser parser;
    ASSERT_TRUE(parser.Parse(text.c_str(), pageCount, true));
    const std::vector<int32_t> all = Drain(parser);
    std::vector<int32_t> expected;
    std::set<int32_t> seen;
    // Also checks that every page lies within 1..pageCount.
    for (int32_t page : all) {
      EXPECT_GE(page, 1);
      EXPECT_LE(page, pageCount);
      if (seen.insert(page).second) expected.push_back(page);
    }
    // Parses the same text again without duplicates and compares the result with the first-seen
    // order built above.
    ASSERT_TRUE(parser.Parse(text.c_str(), pageCount, false));
    EXPECT_EQ(Drain(parser), expected);
  }
}

TEST(PageRangeParser, ParsersOnSeveralThreadsDoNotDisturbEachOther) {
  // Splitting keeps no state outside the parser, so lists parsed at the same time stay apart.
  const char* texts[] = {"1,3,5-7", "2-4,9", "-2,8-", "6,6,1-2"};
  // "-2,8-" on a 10-page document gives 1, 2 and 8 to 10.
  const std::vector<int32_t> expected[] = {{1, 3, 5, 6, 7}, {2, 3, 4, 9}, {1, 2, 8, 9, 10}, {6, 6, 1, 2}};
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes only its own failures element, so the counts need no lock.
      for (int i = 0; i < 2000; ++i) {
        PageRangeParser parser;
        std::vector<int32_t> pages;
        if (parser.Parse(texts[t], 10, true)) {
          for (int32_t n = parser.Count(); n > 0; --n) pages.push_back(parser.Next());
        }
        if (pages != expected[t]) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
