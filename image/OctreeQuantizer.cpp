/*
 * Builds a reduced palette from a packed DIB with an octree over the top colour bits. ProcessImage
 * reads the rows, merges runs of equal pixels and passes each colour to AddColor, which descends
 * by one bit of each channel per level. Whenever the leaves exceed the limit, ReduceTree folds the
 * deepest reducible node into a leaf. SetColorTable averages each leaf into a table entry. All
 * nodes come from blocks on a free list that only the destructor releases, and the reducible
 * lists, the leaf count and the tree are kept in step.
 */
#include "image/OctreeQuantizer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/ImageAlloc.h"
#include "image/PixImageRows.h"

// Sums are 64-bit: a 600 dpi page has 33 million pixels, and 33 million x 255 does not fit in 32 bits.
struct OctreeQuantizer::Node {
  // Sums are weighted by count, so a run of n equal pixels weighs the same as n single additions.
  void Add(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint64_t count) {
    pixelCount += count;
    red += count * r;
    green += count * g;
    blue += count * b;
    alpha += count * a;
  }

  // A leaf is either at depth colorBits_ or a folded inner node; either way it takes colours
  // without descending further.
  bool leaf;
  uint64_t pixelCount;
  uint64_t red;
  uint64_t green;
  uint64_t blue;
  uint64_t alpha;
  Node* child[8];
  // Links a node into a reducible list or into the free list.
  Node* next;
};

struct OctreeQuantizer::NodeBlock {
  NodeBlock* next;
  // Nodes are handed out 256 at a time, so the allocator is called rarely.
  Node nodes[256];
};

OctreeQuantizer::OctreeQuantizer(uint32_t maxColors, uint32_t colorBits)
    : maxLeaves_(maxColors < 16 ? 16 : maxColors), requested_(maxColors), colorBits_(colorBits > 7 ? 8 : colorBits) {}

OctreeQuantizer::~OctreeQuantizer() {
  while (blocks_) {
    NodeBlock* next = blocks_->next;
    ImageFree(blocks_);
    blocks_ = next;
  }
}

OctreeQuantizer::Node* OctreeQuantizer::NewNode() {
  if (!freeNodes_) {
    // On failure no node is taken and the caller gets null.
    auto* block = static_cast<NodeBlock*>(ImageAlloc(sizeof(NodeBlock)));
    if (!block) return nullptr;
    block->next = blocks_;
    blocks_ = block;
    for (Node& n : block->nodes) {
      n.next = freeNodes_;
      freeNodes_ = &n;
    }
  }
  Node* node = freeNodes_;
  freeNodes_ = node->next;
  // Zeroing clears the leaf flag, the sums, the children and the link, which AddColor and
  // ReduceTree rely on.
  std::memset(node, 0, sizeof *node);
  return node;
}

void OctreeQuantizer::FreeNode(Node* node) {
  // Freed nodes are reused by NewNode; their memory goes back only when the quantizer is
  // destroyed.
  node->next = freeNodes_;
  freeNodes_ = node;
}

void OctreeQuantizer::FreeTree(Node* node) {
  if (!node) return;
  for (Node* c : node->child) FreeTree(c);
  FreeNode(node);
}

OctreeQuantizer::Node* OctreeQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha,
                                                 uint64_t count) {
  Node** slot = &root_;
  for (uint32_t level = 0;; ++level) {
    if (!*slot) {
      Node* node = NewNode();
      if (!node) return nullptr;
      // With colorBits 8 the levels 0 to 7 are inner and level 8 holds the leaves; with colorBits
      // 0 the root itself is the leaf.
      if (level == colorBits_) {
        node->leaf = true;
        ++leafCount_;
      } else {
        // New inner nodes go to the head of their level's list, so ReduceTree folds the newest
        // first.
        node->next = reducible_[level];
        reducible_[level] = node;
      }
      *slot = node;
    }
    Node* node = *slot;
    // Alpha takes no part in the path, so colours that differ only in alpha share a leaf.
    if (node->leaf) {
      node->Add(red, green, blue, alpha, count);
      return node;
    }
    const int shift = 7 - static_cast<int>(level);
    // One bit of each channel picks the child, red highest. Example: red 0x80, green 0, blue 0xFF
    // give index 5 at level 0 (shift 7) and index 1 at level 1 (shift 6).
    const int index = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
    slot = &node->child[index];
  }
}

bool OctreeQuantizer::ReduceTree() {
  int level = static_cast<int>(colorBits_) - 1;
  while (level > 0 && !reducible_[level]) --level;
  // Reached when even level 0 has no inner node left.
  if (level < 0 || !reducible_[level]) return false;
  Node* node = reducible_[level];
  // The node leaves its list now that it becomes a leaf.
  reducible_[level] = node->next;
  uint32_t children = 0;
  uint64_t red = 0, green = 0, blue = 0, alpha = 0;
  // The children are leaves, since only the deepest inner level with a node is folded; their sums
  // move up and the subtrees go back to the free list.
  for (Node*& c : node->child) {
    if (!c) continue;
    red += c->red;
    green += c->green;
    blue += c->blue;
    alpha += c->alpha;
    node->pixelCount += c->pixelCount;
    FreeTree(c);
    c = nullptr;
    ++children;
  }
  node->red = red;
  node->green = green;
  node->blue = blue;
  node->alpha = alpha;
  node->leaf = true;
  // k children become one leaf, so the count falls by k - 1; e.g. 3 children reduce it by 2.
  leafCount_ -= children - 1;
  return true;
}

bool OctreeQuantizer::ProcessImage(const uint8_t* dib) {
  if (!dib) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib, sizeof header);
  const uint32_t bits = header.biBitCount;
  if (bits == 0 || bits > 24) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  if (header.biWidth <= 0 || header.biHeight == 0) return true;
  const int64_t width = header.biWidth;
  // A negative height is a top-down DIB; the row order does not matter for counting.
  const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
  const uint8_t* pixels = dib + header.biSize + static_cast<size_t>(header.biClrUsed) * 4;
  const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(dib + 40);
  const uint32_t paletteEntries = header.biClrUsed ? header.biClrUsed : 1u << bits;
  // Rows are padded to 4 bytes, e.g. 10 pixels of 24 bits take 32 bytes.
  const int64_t rowBytes = ((width * bits + 31) / 32) * 4;

  // Pixels of the colour just added go straight to its leaf, a run at a time, until the tree is folded.
  Node* lastLeaf = nullptr;
  uint32_t lastColor = 0;
  auto add = [&](uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint64_t count) {
    const uint32_t color = r | (g << 8) | (b << 16) | (static_cast<uint32_t>(a) << 24);
    // The packed colour includes alpha, so a repeat of the last colour skips the descent.
    if (lastLeaf && color == lastColor) {
      lastLeaf->Add(r, g, b, a, count);
      return true;
    }
    Node* leaf = AddColor(r, g, b, a, count);
    if (!leaf) return false;
    lastLeaf = leaf;
    lastColor = color;
    if (leafCount_ > maxLeaves_) {
      // Folding frees leaves, so the remembered one may be gone and must not be used again.
      lastLeaf = nullptr;
      // Stops either at the limit or when nothing can be folded.
      while (leafCount_ > maxLeaves_ && ReduceTree()) {
      }
    }
    return true;
  };

  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + y * rowBytes;
    int64_t x = 0;
    while (x < width) {
      // Equal neighbours are added as one run: the result is the same as adding them one by one.
      int64_t run = 1;
      if (bits == 24) {
        const uint8_t* p = row + 3 * x;
        while (x + run < width && std::memcmp(p, p + 3 * run, 3) == 0) ++run;
        // 24-bit pixels are stored blue, green, red; they carry no alpha, so 0 is used.
        if (!add(p[2], p[1], p[0], 0, static_cast<uint64_t>(run))) return false;
      } else {
        const uint8_t index = PixRowIndex(row, bits, x);
        while (x + run < width && PixRowIndex(row, bits, x + run) == index) ++run;
        // An index past the palette counts as transparent black.
        const RGBQUAD c = index < paletteEntries ? palette[index] : RGBQUAD{0, 0, 0, 0};
        if (!add(c.rgbRed, c.rgbGreen, c.rgbBlue, c.rgbReserved, static_cast<uint64_t>(run))) return false;
      }
      x += run;
    }
  }
  Validate();
  return true;
}

#ifdef VELLUMOR_VALIDATE
void OctreeQuantizer::Validate() const {
  uint32_t leaves = 0;
  auto walk = [&](auto& self, const Node* node, uint32_t level) -> void {
    if (!node) return;
    if (level > colorBits_) std::abort();
    if (node->leaf) {
      ++leaves;
      for (const Node* c : node->child)
        if (c) std::abort();
      return;
    }
    for (const Node* c : node->child) self(self, c, level + 1);
  };
  walk(walk, root_, 0);
  if (leaves != leafCount_) std::abort();
  for (uint32_t level = 0; level < colorBits_; ++level)
    for (const Node* n = reducible_[level]; n; n = n->next)
      if (n->leaf) std::abort();
}
#endif

template <typename Visit>
void OctreeQuantizer::VisitLeaves(Node* node, Visit& visit) {
  if (!node) return;
  if (node->leaf) {
    visit(*node);
    return;
  }
  for (Node* c : node->child) VisitLeaves(c, visit);
}

void OctreeQuantizer::SetColorTable(RGBQUAD* table) {
  if (!table) return;
  auto entry = [](const Node& n) {
    // Each channel is the mean over the leaf's pixels, truncated: red sums of 100, 101 and 102
    // over 3 pixels give 101. Every leaf took at least one pixel, so the count is not zero.
    return RGBQUAD{static_cast<uint8_t>(n.blue / n.pixelCount), static_cast<uint8_t>(n.green / n.pixelCount),
                   static_cast<uint8_t>(n.red / n.pixelCount), static_cast<uint8_t>(n.alpha / n.pixelCount)};
  };
  if (requested_ >= 16) {
    uint32_t i = 0;
    // The table must have room for GetLeafCount() entries.
    auto write = [&](const Node& n) { table[i++] = entry(n); };
    VisitLeaves(root_, write);
    return;
  }
  struct Leaf {
    RGBQUAD color;
    uint64_t count;
  };
  std::vector<Leaf> leaves;
  auto collect = [&](const Node& n) { leaves.push_back(Leaf{entry(n), n.pixelCount}); };
  VisitLeaves(root_, collect);
  const uint64_t total = leaves.size();
  const uint64_t n = requested_;
  // With no more leaves than asked for, each leaf keeps its own entry.
  if (n >= total) {
    for (uint64_t i = 0; i < total; ++i) table[i] = leaves[i].color;
    return;
  }
  for (uint64_t c = 0; c < n; ++c) {
    uint64_t sum[4] = {0, 0, 0, 0};
    uint64_t count = 0;
    // The leaves are split into n consecutive groups in tree order. Example: 10 leaves and 4
    // entries give the groups 0-1, 2-4, 5-6 and 7-9.
    for (uint64_t i = c * total / n; i < (c + 1) * total / n; ++i) {
      const Leaf& leaf = leaves[i];
      sum[0] += leaf.count * leaf.color.rgbBlue;
      sum[1] += leaf.count * leaf.color.rgbGreen;
      sum[2] += leaf.count * leaf.color.rgbRed;
      sum[3] += leaf.count * leaf.color.rgbReserved;
      count += leaf.count;
    }
    // An empty group leaves its entry as it was.
    if (!count) continue;
    table[c] = RGBQUAD{static_cast<uint8_t>(sum[0] / count), static_cast<uint8_t>(sum[1] / count),
                       static_cast<uint8_t>(sum[2] / count), static_cast<uint8_t>(sum[3] / count)};
  }
}
