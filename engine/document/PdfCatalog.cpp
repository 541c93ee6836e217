/*
 * Opens the document's root dictionary, counts the pages by walking the whole page tree once, and
 * loads each page only when it is asked for. The opening walk records the pages below every tree
 * object in treeCounts_. LoadPage then descends from root_ by those counts, expanding each node
 * into kids with inherited attributes the first time it passes through it, and puts a blank
 * placeholder page wherever the tree is broken. Embedded files from the EmbeddedFiles name tree
 * and from file-attachment annotations are gathered on the first request for them.
 */
#include "engine/document/PdfCatalog.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/CheckedAlloc.h"
#include "base/FileHelpers.h"
#include "base/PointerList.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfPage.h"
#include "engine/document/PdfPageAttributes.h"
#include "engine/document/PdfXrefTable.h"
#include "engine/document/ReportError.h"
#include "engine/document/TextString.h"

namespace {

// Prefixes of the base URI made from the document's folder.
constexpr char kFileUriPrefix[] = "file://localhost";
constexpr char kDefaultBaseUri[] = "file://localhost/";

// Marks in the counting map: an object whose pages are being counted, and one already counted.
constexpr int32_t kCounting = 1;
// In the counting map an entry's type holds one of these marks, and once the object is counted its
// offset holds the page count.
constexpr int32_t kCounted = 2;

}  // namespace

// A negative count is taken as 0, and depth is one more than the parent's, so ExpandNode can bound
// it.
PdfPageTreeNode::PdfPageTreeNode(PdfRef r, int32_t count, PdfPageTreeNode* p)
    : ref(r), pageCount(count < 0 ? 0 : count), parent(p), depth(p ? p->depth + 1 : 0) {}

PdfPageTreeNode::~PdfPageTreeNode() {
  if (!kids) return;
  for (int32_t i = 0; i < kids->GetCount(); ++i) delete static_cast<PdfPageTreeNode*>(kids->Get(i));
  delete kids;
}

PdfNamedFile::~PdfNamedFile() { CheckedFree(name); }

PdfCatalog::PdfCatalog(PdfDocument* doc, int32_t openFlags) : doc_(doc), xref_(doc->GetXref()) {
  // Every root entry starts as kNull, so the getters return kNull also when opening stops early
  // below.
  dests_.InitNull();
  nameTreeDests_.InitNull();
  outlines_.InitNull();
  acroForm_.InitNull();
  ocProperties_.InitNull();
  PdfValue rootValue;
  const PdfRef rootRef = xref_->GetRootRef();
  xref_->Fetch(rootRef.num, rootRef.gen, &rootValue, 0);
  if (!rootValue.IsDictionary()) {
    ReportError(1, -1, "the catalog is not a dictionary");
    ok_ = false;
    return;
  }
  PdfDictionary* root = rootValue.GetDictionary();
  if (!SetUpPageTree(root)) {
    ok_ = false;
    return;
  }
  root->Lookup("Dests", &dests_, 0);
  PdfValue names;
  root->Lookup("Names", &names, 0);
  if (names.IsDictionary()) names.GetDictionary()->Lookup("Dests", &nameTreeDests_, 0);
  SetUpBaseUri(root);
  root->Lookup("Outlines", &outlines_, 0);
  root->Lookup("AcroForm", &acroForm_, 0);
  root->Lookup("OCProperties", &ocProperties_, 0);
  // This is set only after the page tree is read, so a catalog that failed to open never lists
  // files.
  namedFilesPending_ = openFlags != 1;
}

PdfCatalog::~PdfCatalog() {
  for (int32_t i = 0; i < pageCount_; ++i) delete pages_[i];
  CheckedFree(pages_);
  CheckedFree(pageRefs_);
  if (namedFiles_) {
    for (int32_t i = 0; i < namedFiles_->GetCount(); ++i) delete static_cast<PdfNamedFile*>(namedFiles_->Get(i));
    delete namedFiles_;
  }
}

// ---- Page tree --------------------------------------------------------------------------------------------

bool PdfCatalog::SetUpPageTree(PdfDictionary* root) {
  PdfValue pagesRef, pages, count;
  root->LookupUnresolved("Pages", &pagesRef);
  if (!pagesRef.IsRef()) {
    ReportError(1, -1, "the catalog has no Pages reference");
    return false;
  }
  pagesRef.Resolve(xref_, &pages, 0);
  if (!pages.IsDictionary()) {
    ReportError(1, -1, "the page tree root is not a dictionary");
    return false;
  }
  pages.GetDictionary()->Lookup("Count", &count, 0);
  if (count.IsInt() && count.GetInt() < 0) {
    ReportError(1, -1, "negative page count");
    return false;
  }
  // The pages are those the walk reaches: a Count that promises more (a looping or cut tree) would give
  // blank pages that are in no tree; one that promises fewer would hide pages. Every page is an object of
  // its own, so no more pages than the file holds objects.
  treeCounts_ = std::make_unique<PdfXrefEntryMap>();
  const int64_t pageCount = std::min<int64_t>(CountPages(&pagesRef, 0, treeCounts_.get()), xref_->CountObjectsInUse());
  pageCount_ = static_cast<int32_t>(pageCount);
  if (count.IsInt() && count.GetInt() != pageCount_) {
    ReportError(1, -1, "the page tree holds {0:d} pages, not the {1:d} its Count says", pageCount_, count.GetInt());
  }
  root_ = std::make_unique<PdfPageTreeNode>(pagesRef.GetRef(), pageCount_, nullptr);
  // Every slot starts empty: a null page means not loaded yet, and {-1, -1} is the reference a
  // placeholder keeps.
  pages_ = CheckedAllocArrayOf<PdfPage*>(pageCount_);
  pageRefs_ = CheckedAllocArrayOf<PdfRef>(pageCount_);
  for (int32_t i = 0; i < pageCount_; ++i) {
    pages_[i] = nullptr;
    pageRefs_[i] = PdfRef{-1, -1};
  }
  return true;
}

int64_t PdfCatalog::CountPages(const PdfValue* node, int32_t depth, PdfXrefEntryMap* counted) {
  if (depth > kMaxTreeDepth) return 0;
  if (node->IsRef()) {
    const int32_t num = node->GetRefNum();
    if (const PdfXrefEntry* mark = counted->Find(num)) {
      // Reached again: a loop back to an ancestor adds nothing; a shared subtree adds its pages again.
      return mark->type == kCounted ? mark->offset : 0;
    }
    // A negative object number is not marked, so such a reference is never recognised when it is
    // reached again.
    if (num >= 0) counted->Insert(num)->type = kCounting;
    PdfValue dict;
    node->Resolve(xref_, &dict, 0);
    const int64_t pages = CountPages(&dict, depth, counted);
    if (PdfXrefEntry* mark = num >= 0 ? counted->Find(num) : nullptr) {
      // Example: a subtree of 3 pages listed under two parents is stored as kCounted with offset
      // 3, and the second visit returns 3 without walking it again.
      mark->type = kCounted;
      mark->offset = static_cast<int32_t>(pages);
    }
    return pages;
  }
  if (!node->IsDictionary()) return 0;
  PdfValue kids;
  node->GetDictionary()->Lookup("Kids", &kids, 0);
  if (!kids.IsArray()) {
    // A node typed Pages holds pages only through its Kids: without them (a file cut after its catalog) it
    // holds none, and is no page itself.
    if (node->GetDictionary()->IsType("Pages")) {
      ReportError(1, -1, "a page-tree node has no Kids");
      return 0;
    }
    // Any other dictionary without Kids is a page and counts 1, whatever its Type.
    return 1;
  }
  int64_t sum = 0;
  for (int32_t i = 0; i < kids.GetArray()->GetLength(); ++i) {
    PdfValue kid;
    kids.GetArray()->GetUnresolved(i, &kid);
    if (!kid.IsRef()) continue;  // as loading skips it
    sum += CountPages(&kid, depth + 1, counted);
    // Stopping at INT32_MAX keeps the sum and the int32 offsets stored in the map in range; the
    // caller also caps the result by the object count.
    if (sum >= INT32_MAX) {
      ReportError(1, -1, "page count overflow");
      return INT32_MAX;
    }
  }
  return sum;
}

PdfPage* PdfCatalog::GetPage(int32_t n) {
  if (n < 1 || n > pageCount_) return nullptr;
  if (!pages_[n - 1]) LoadPage(n);
  return pages_[n - 1];
}

const PdfRef* PdfCatalog::GetPageRef(int32_t n) {
  if (!GetPage(n)) return nullptr;
  return &pageRefs_[n - 1];
}

void PdfCatalog::LoadPage(int32_t n) {
  // i is the page's zero-based index within the current node, reduced at each level by the pages
  // of the kids skipped.
  int64_t i = n - 1;
  PdfPageTreeNode* node = root_.get();
  for (;;) {
    // An index the node's count does not cover, or a node that cannot be expanded, ends the
    // descent and leaves a placeholder.
    if (i >= node->pageCount) break;
    if (!node->kids) {
      bool isPage = false;
      if (!ExpandNode(node, n, &isPage)) break;
      if (isPage) return;
    }
    // Descend into the first kid whose pages reach past what the kids before it hold.
    PointerList* kids = node->kids;
    int32_t k = 0;
    int64_t before = 0;
    // The cursor is reused only when it lies at or before the index; a request for an earlier page
    // starts over from the first kid.
    if (node->cursorBefore <= i) {
      k = node->cursorKid;
      before = node->cursorBefore;
    }
    PdfPageTreeNode* next = nullptr;
    for (; k < kids->GetCount(); ++k) {
      auto* kid = static_cast<PdfPageTreeNode*>(kids->Get(k));
      // Example: with kids counting 3, 2 and 4 pages and i = 4, kid 0 fails and before becomes 3;
      // kid 1 holds 2 > 1, so the walk descends into it with i = 1.
      if (kid->pageCount > i - before) {
        next = kid;
        break;
      }
      before += kid->pageCount;
    }
    if (!next) {
      ReportError(1, -1, "page {0:d} is not in the page tree", n);
      break;
    }
    node->cursorKid = k;
    node->cursorBefore = before;
    i -= before;
    node = next;
  }
  // This is reached only when the descent stopped early, so the page is a blank placeholder built
  // without a dictionary.
  pages_[n - 1] = new PdfPage(doc_, n);
}

bool PdfCatalog::ExpandNode(PdfPageTreeNode* node, int32_t n, bool* isPage) {
  // A node whose reference matches an ancestor's would expand the same kids forever.
  for (PdfPageTreeNode* a = node->parent; a; a = a->parent) {
    if (a->ref == node->ref) {
      ReportError(1, -1, "the page tree loops");
      return false;
    }
  }
  if (node->depth > kMaxTreeDepth) {
    ReportError(1, -1, "the page tree is too deep");
    return false;
  }
  PdfValue dict;
  xref_->Fetch(node->ref.num, node->ref.gen, &dict, 0);
  if (!dict.IsDictionary()) return false;
  auto attrs = std::make_unique<PdfPageAttributes>(node->parent ? node->parent->attrs.get() : nullptr,
                                                   dict.GetDictionary());
  PdfValue kids;
  dict.GetDictionary()->Lookup("Kids", &kids, 0);
  // A node without a Kids array is taken as the page itself, namely page n, the page the descent
  // is after.
  if (!kids.IsArray()) {
    auto page = std::make_unique<PdfPage>(doc_, n, dict.GetDictionary(), std::move(attrs));
    // A page that fails its own checks is dropped by the unique_ptr, and n gets a placeholder
    // instead.
    if (!page->IsOk()) return false;
    pageRefs_[n - 1] = node->ref;
    pages_[n - 1] = page.release();
    *isPage = true;
    return true;
  }
  node->attrs = std::move(attrs);
  node->kids = new PointerList();
  for (int32_t k = 0; k < kids.GetArray()->GetLength(); ++k) {
    PdfValue kidRef, kid;
    kids.GetArray()->GetUnresolved(k, &kidRef);
    if (kidRef.IsRef()) kidRef.Resolve(xref_, &kid, 0);
    // A kid that is not a dictionary is left out of the list; it counted no pages in the walk, so
    // the numbering of the kids after it is unchanged.
    if (!kid.IsDictionary()) {
      ReportError(1, -1, "a page-tree kid is not a reference to a dictionary");
      continue;
    }
    // The child's count comes from the opening walk, so the descent agrees with the numbering that
    // walk gave.
    auto child = std::make_unique<PdfPageTreeNode>(kidRef.GetRef(), WalkedPageCount(node, kidRef.GetRef()), node);
    node->kids->Append(child.get());
    child.release();
  }
  return true;
}

int32_t PdfCatalog::WalkedPageCount(const PdfPageTreeNode* parent, PdfRef ref) const {
  // A kid that loops back to the node or above it counted nothing in the walk.
  for (const PdfPageTreeNode* a = parent; a; a = a->parent) {
    if (a->ref == ref) return 0;
  }
  const PdfXrefEntry* mark = ref.num >= 0 ? treeCounts_->Find(ref.num) : nullptr;
  // Objects the walk never finished counting, such as one beyond the depth limit, count 0 here
  // too.
  return mark && mark->type == kCounted ? mark->offset : 0;
}

// ---- Base URI ---------------------------------------------------------------------------------------------

void PdfCatalog::SetUpBaseUri(PdfDictionary* root) {
  PdfValue uri, base;
  root->Lookup("URI", &uri, 0);
  if (uri.IsDictionary()) uri.GetDictionary()->Lookup("Base", &base, 0);
  // A nonempty Base entry under URI wins; an empty string or a value of another type falls through
  // to the document's folder.
  if (base.IsString() && base.GetString()->GetLength() > 0) {
    baseUri_.Append(base.GetString());
    return;
  }
  const ByteString* fileName = doc_->GetFileName();
  if (!fileName || fileName->GetLength() == 0) {
    baseUri_.AppendCString(kDefaultBaseUri);
    return;
  }
  std::unique_ptr<ByteString> dir = GetDirName(fileName->GetData());
  MakePathAbsolute(dir.get());
  baseUri_.AppendCString(dir->GetLength() > 0 && dir->GetChar(0) == '/' ? kFileUriPrefix : kDefaultBaseUri);
  baseUri_.Append(dir.get());
}

// ---- Embedded files -----------------------------------------------------------------------------------------

int32_t PdfCatalog::GetNamedFileCount() const {
  ListNamedFiles();
  return namedFiles_ ? namedFiles_->GetCount() : 0;
}

const PdfNamedFile* PdfCatalog::GetNamedFile(int32_t i) const {
  if (i < 0 || i >= GetNamedFileCount()) return nullptr;
  return static_cast<const PdfNamedFile*>(namedFiles_->Get(i));
}

void PdfCatalog::ListNamedFiles() const {
  if (!namedFilesPending_) return;
  // The flag is cleared before reading, so a call made during the read, or after a read that
  // threw, does not list the files again.
  namedFilesPending_ = false;
  PdfValue rootValue;
  const PdfRef rootRef = xref_->GetRootRef();
  xref_->Fetch(rootRef.num, rootRef.gen, &rootValue, 0);
  if (rootValue.IsDictionary()) ReadNamedFiles(rootValue.GetDictionary());
}

void PdfCatalog::ReadNamedFiles(PdfDictionary* root) const {
  PdfValue names, embedded;
  root->Lookup("Names", &names, 0);
  if (names.IsDictionary()) names.GetDictionary()->Lookup("EmbeddedFiles", &embedded, 0);
  if (embedded.IsDictionary()) {
    PdfXrefEntryMap visited;
    ReadEmbeddedFilesTree(&embedded, 0, &visited);
  }
  PdfValue pages;
  root->LookupUnresolved("Pages", &pages);
  // Each tree gets its own visited set, so an object reached in the name tree can still be reached
  // in the page tree.
  PdfXrefEntryMap visited;
  ReadAttachedFiles(&pages, 0, &visited);
}

void PdfCatalog::ReadEmbeddedFilesTree(const PdfValue* node, int32_t depth, PdfXrefEntryMap* visited) const {
  if (depth > kMaxTreeDepth) return;
  PdfDictionary* dict = node->GetDictionary();
  PdfValue kids;
  dict->Lookup("Kids", &kids, 0);
  if (kids.IsArray()) {
    for (int32_t i = 0; i < kids.GetArray()->GetLength(); ++i) {
      PdfValue kidRef, kid;
      kids.GetArray()->GetUnresolved(i, &kidRef);
      // A kid seen before (a name tree that loops) is not read again.
      if (kidRef.IsRef() && !visited->Add(std::max(kidRef.GetRefNum(), 0))) continue;
      kidRef.Resolve(xref_, &kid, 0);
      if (kid.IsDictionary()) ReadEmbeddedFilesTree(&kid, depth + 1, visited);
    }
    return;
  }
  PdfValue list;
  dict->Lookup("Names", &list, 0);
  if (!list.IsArray()) return;
  // Every element after the first is offered with the one before it as the name to fall back on; elements
  // that are not file entries are passed over, so each entry goes with its key.
  for (int32_t i = 1; i < list.GetArray()->GetLength(); ++i) {
    PdfValue key, fileEntry;
    list.GetArray()->Get(i - 1, &key);
    list.GetArray()->Get(i, &fileEntry);
    OfferFile(&fileEntry, &key);
  }
}

void PdfCatalog::ReadAttachedFiles(const PdfValue* node, int32_t depth, PdfXrefEntryMap* visited) const {
  if (depth > kMaxTreeDepth) return;
  PdfValue dict;
  if (node->IsRef()) {
    // As in the name tree, all negative object numbers share the key 0, and an object reached
    // twice is read only once.
    if (!visited->Add(std::max(node->GetRefNum(), 0))) return;
    node->Resolve(xref_, &dict, 0);
  } else {
    node->Copy(&dict);
  }
  if (!dict.IsDictionary()) return;
  PdfValue kids;
  dict.GetDictionary()->Lookup("Kids", &kids, 0);
  if (kids.IsArray()) {
    for (int32_t i = 0; i < kids.GetArray()->GetLength(); ++i) {
      PdfValue kid;
      kids.GetArray()->GetUnresolved(i, &kid);
      ReadAttachedFiles(&kid, depth + 1, visited);
    }
    return;
  }
  PdfValue annots;
  dict.GetDictionary()->Lookup("Annots", &annots, 0);
  if (!annots.IsArray()) return;
  for (int32_t i = 0; i < annots.GetArray()->GetLength(); ++i) {
    PdfValue annot, subtype, fileEntry, contents;
    annots.GetArray()->Get(i, &annot);
    if (!annot.IsDictionary()) continue;
    annot.GetDictionary()->Lookup("Subtype", &subtype, 0);
    // Only file-attachment annotations are offered, with their Contents text serving as the name
    // when the file specification gives none.
    if (!subtype.IsName("FileAttachment")) continue;
    annot.GetDictionary()->Lookup("FS", &fileEntry, 0);
    annot.GetDictionary()->Lookup("Contents", &contents, 0);
    OfferFile(&fileEntry, &contents);
  }
}

void PdfCatalog::OfferFile(const PdfValue* fileEntry, const PdfValue* fallbackName) const {
  if (!fileEntry->IsDictionary()) return;
  PdfDictionary* dict = fileEntry->GetDictionary();
  PdfValue uf, f, ef, file;
  dict->Lookup("UF", &uf, 0);
  dict->Lookup("F", &f, 0);
  // The name comes from UF first, then F, then the fallback; when none of them is a string, the
  // name is the single code point '?'.
  const ByteString* name = uf.IsString()             ? uf.GetString()
                           : f.IsString()            ? f.GetString()
                           : fallbackName->IsString() ? fallbackName->GetString()
                                                      : nullptr;
  dict->Lookup("EF", &ef, 0);
  if (!ef.IsDictionary()) return;
  ef.GetDictionary()->LookupUnresolved("F", &file);
  // Only a file stream held by reference is listed, and it is stored unresolved, to be read when
  // asked for.
  if (!file.IsRef()) return;
  auto named = std::make_unique<PdfNamedFile>();
  if (name) {
    DecodeTextString(name, &named->name, &named->nameLength);
  } else {
    named->name = CheckedAllocArrayOf<int32_t>(1);
    named->name[0] = '?';
    named->nameLength = 1;
  }
  named->file = std::move(file);
  if (!namedFiles_) namedFiles_ = new PointerList();
  namedFiles_->Append(named.get());
  named.release();
}
