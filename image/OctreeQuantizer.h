// Builds a palette of at most a requested number of colours for a picture: every pixel's colour goes down an
// octree of colour bits, and the tree is folded back whenever it holds more leaves than allowed.
#pragma once

#include <cstdint>

#include "image/WinBitmap.h"

class OctreeQuantizer {
 public:
  // Colour bits above 7 (or negative) become 8; fewer than 16 colours still keep 16 leaves while building.
  OctreeQuantizer(uint32_t maxColors, uint32_t colorBits);
  virtual ~OctreeQuantizer();
  OctreeQuantizer(const OctreeQuantizer&) = delete;
  OctreeQuantizer& operator=(const OctreeQuantizer&) = delete;

  // Feeds every pixel of a packed DIB of 1, 4, 8 or 24 bits; false for other depths or when memory runs out.
  bool ProcessImage(const uint8_t* dib);
  // Writes one entry per leaf (or the merged entries when fewer than 16 colours were asked for).
  void SetColorTable(RGBQUAD* table);
  uint32_t GetLeafCount() const { return leafCount_; }

#ifdef VELLUMOR_VALIDATE
  // Checks that the leaf count matches the tree and that the reducible lists hold only inner nodes of their
  // level; aborts on a broken invariant.
  void Validate() const;
#else
  void Validate() const {}
#endif

 private:
  struct Node;
  struct NodeBlock;

  // Adds count pixels of one colour; returns the leaf that took them, or null when a node could not be made.
  Node* AddColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint64_t count);
  // Folds the most recently made node of the deepest level that has one; false when nothing is left to fold.
  bool ReduceTree();
  Node* NewNode();
  void FreeNode(Node* node);
  void FreeTree(Node* node);
  template <typename Visit>
  void VisitLeaves(Node* node, Visit& visit);

  Node* root_ = nullptr;
  uint32_t leafCount_ = 0;
  Node* reducible_[9] = {};
  uint32_t maxLeaves_;
  uint32_t requested_;
  uint32_t colorBits_;
  // Nodes come from blocks and go back to a free list: the tree is rebuilt and folded many times per picture.
  NodeBlock* blocks_ = nullptr;
  Node* freeNodes_ = nullptr;
};
