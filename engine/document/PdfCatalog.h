// PdfCatalog: the document's root object: the page tree, walked lazily with attributes inherited down it, and
// the root entries other parts read (outline, interactive form, optional content, destinations, base URI, the
// list of embedded files).
#pragma once

#include <cstdint>
#include <memory>

#include "base/ByteString.h"
#include "engine/document/PdfValue.h"

class PdfDictionary;
class PdfDocument;
class PdfPage;
class PdfPageAttributes;
class PdfXrefEntryMap;
class PointerList;

// One node of the page tree as far as it has been walked. A node owns its kids and its attributes.
struct PdfPageTreeNode {
  PdfPageTreeNode(PdfRef r, int32_t count, PdfPageTreeNode* p);
  ~PdfPageTreeNode();
  PdfPageTreeNode(const PdfPageTreeNode&) = delete;
  PdfPageTreeNode& operator=(const PdfPageTreeNode&) = delete;

  PdfRef ref;
  // Pages below the node, as the walk at opening counted them.
  int32_t pageCount;
  PdfPageTreeNode* parent;
  int32_t depth;
  // Child nodes, null until the node is expanded (leaves never are).
  PointerList* kids = nullptr;
  // Kept for intermediate nodes, whose kids inherit them.
  std::unique_ptr<PdfPageAttributes> attrs;
  // Where the last walk through the kids descended, with the pages before that kid, so that loading the pages
  // in order does not walk the kids from the first each time.
  int32_t cursorKid = 0;
  int64_t cursorBefore = 0;
};

// An embedded file: its name in Unicode code points and the reference to its file stream.
struct PdfNamedFile {
  PdfNamedFile() = default;
  ~PdfNamedFile();
  PdfNamedFile(const PdfNamedFile&) = delete;
  PdfNamedFile& operator=(const PdfNamedFile&) = delete;

  int32_t* name = nullptr;
  int32_t nameLength = 0;
  PdfValue file;
};

class PdfCatalog {
 public:
  // Page-tree nodes deeper than this become placeholder pages; real trees are a few levels deep.
  static constexpr int32_t kMaxTreeDepth = 256;

  // Reads the root of the document's table. openFlags 1 skips the list of embedded files.
  PdfCatalog(PdfDocument* doc, int32_t openFlags);
  ~PdfCatalog();
  PdfCatalog(const PdfCatalog&) = delete;
  PdfCatalog& operator=(const PdfCatalog&) = delete;

  bool IsOk() const { return ok_; }
  int32_t GetPageCount() const { return pageCount_; }
  // Page n (1 <= n <= page count), loaded on the first request and owned by the catalog; a broken part of
  // the page tree gives a blank placeholder page. Null outside the range.
  PdfPage* GetPage(int32_t n);
  // The reference of page n, loading it first when needed; {-1, -1} for a placeholder. Null outside the range.
  const PdfRef* GetPageRef(int32_t n);

  // The root's entries, resolved (kNull when absent).
  const PdfValue* GetOutlines() const { return &outlines_; }
  const PdfValue* GetAcroForm() const { return &acroForm_; }
  const PdfValue* GetOcProperties() const { return &ocProperties_; }
  const PdfValue* GetDests() const { return &dests_; }
  const PdfValue* GetNameTreeDests() const { return &nameTreeDests_; }
  const ByteString* GetBaseUri() const { return &baseUri_; }
  int32_t GetNamedFileCount() const;
  const PdfNamedFile* GetNamedFile(int32_t i) const;

 private:
  bool SetUpPageTree(PdfDictionary* root);
  // Pages below a page-tree value (unresolved), each object counted once however often it is reached.
  int64_t CountPages(const PdfValue* node, int32_t depth, PdfXrefEntryMap* counted);
  // Pages the opening walk counted below the kid ref of parent; 0 for a kid that loops back.
  int32_t WalkedPageCount(const PdfPageTreeNode* parent, PdfRef ref) const;
  void LoadPage(int32_t n);
  // Makes the node's attributes and kids, or the page when it is a leaf; false when page n becomes a
  // placeholder.
  bool ExpandNode(PdfPageTreeNode* node, int32_t n, bool* isPage);
  void SetUpBaseUri(PdfDictionary* root);
  // The embedded and attached files are listed on the first request: walking every page's annotations
  // for them would cost a document opened only to be drawn a good part of its first page.
  void ListNamedFiles() const;
  void ReadNamedFiles(PdfDictionary* root) const;
  void ReadEmbeddedFilesTree(const PdfValue* node, int32_t depth, PdfXrefEntryMap* visited) const;
  void ReadAttachedFiles(const PdfValue* node, int32_t depth, PdfXrefEntryMap* visited) const;
  void OfferFile(const PdfValue* fileEntry, const PdfValue* fallbackName) const;

  PdfDocument* doc_;
  PdfXrefTable* xref_;
  std::unique_ptr<PdfPageTreeNode> root_;
  std::unique_ptr<PdfXrefEntryMap> treeCounts_;  // pages below each tree object, from the opening walk
  PdfPage** pages_ = nullptr;
  PdfRef* pageRefs_ = nullptr;
  int32_t pageCount_ = 0;
  PdfValue dests_;
  PdfValue nameTreeDests_;
  ByteString baseUri_;
  PdfValue outlines_;
  PdfValue acroForm_;
  PdfValue ocProperties_;
  mutable PointerList* namedFiles_ = nullptr;
  mutable bool namedFilesPending_ = false;  // asked for at opening, not listed yet
  bool ok_ = true;
};
