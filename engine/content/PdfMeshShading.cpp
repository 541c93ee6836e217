// The mesh shadings (types 4 to 7): the bit reader over their stream, the header that says how wide each
// value is and how it decodes, and the triangles and patches built from the data.
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/CheckedAlloc.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/PdfObjectReading.h"
#include "engine/content/PdfShading.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"

namespace {

constexpr int32_t kErrSyntax = 1;

// How the values of one mesh are packed and decoded.
struct MeshHeader {
  // Widths in bits of each coordinate, colour component and flag as packed in the stream;
  // verticesPerRow is read only for lattice meshes, flagBits only for the other types.
  int32_t coordBits = 0, compBits = 0, flagBits = 0, verticesPerRow = 0;
  // A decoded coordinate is min + raw * scale, with scale = (Dmax - Dmin) / (2^bits - 1).
  double xMin = 0, yMin = 0, xScale = 0, yScale = 0;
  int32_t nComps = 0;
  double cMin[kPdfMaxColorComponents] = {};
  double cScale[kPdfMaxColorComponents] = {};

  bool Parse(const PdfDictionary* dict, int32_t type) {
    auto readInt = [&](const char* key, int32_t* out, int32_t lo, int32_t hi) {
      PdfValue v;
      dict->Lookup(key, &v, 0);
      // A missing or non-integer entry fails just as an out-of-range one does, and the whole
      // shading is then refused.
      if (!v.IsInt() || v.GetInt() < lo || v.GetInt() > hi) {
        ReportError(kErrSyntax, -1, "mesh shading needs an integer {0:s} from {1:d} to {2:d}", key, lo, hi);
        return false;
      }
      *out = v.GetInt();
      return true;
    };
    // A width of 0 would read nothing and never reach the end of the data.
    if (!readInt("BitsPerCoordinate", &coordBits, 1, 32) || !readInt("BitsPerComponent", &compBits, 1, 31)) {
      return false;
    }
    if (type == kShadingLatticeTriangles) {
      if (!readInt("VerticesPerRow", &verticesPerRow, 2, kPdfMaxMeshVertices)) return false;
    } else if (!readInt("BitsPerFlag", &flagBits, 1, 32)) {
      return false;
    }
    PdfValue decode;
    dict->Lookup("Decode", &decode, 0);
    if (!decode.IsArray() || decode.GetArray()->GetLength() < 6) {
      ReportError(kErrSyntax, -1, "mesh shading needs a Decode array of at least 6 numbers");
      return false;
    }
    const PdfArray* array = decode.GetArray();
    double v[4] = {0, 0, 0, 0};
    ReadPdfNumbers(array, 4, v);
    // Computed in 64 bits so that a 32-bit width gives 2^32 - 1; for example 8 bits with Decode 0
    // 100 gives xScale 100 / 255.
    const double coordMax = static_cast<double>((uint64_t(1) << coordBits) - 1);
    xMin = v[0];
    xScale = (v[1] - v[0]) / coordMax;
    yMin = v[2];
    yScale = (v[3] - v[2]) / coordMax;
    const int64_t compMax = (int64_t(1) << compBits) - 1;
    // Each further pair of numbers after the four coordinate bounds decodes one colour component;
    // an odd trailing number is ignored, and nComps ends up as the count of whole pairs, up to
    // kPdfMaxColorComponents.
    for (int32_t k = 0; k < kPdfMaxColorComponents && 5 + 2 * k < array->GetLength(); ++k) {
      double pair[2] = {0, 0};
      PdfValue item;
      ReadPdfNumber(array->Get(4 + 2 * k, &item), &pair[0]);
      ReadPdfNumber(array->Get(5 + 2 * k, &item), &pair[1]);
      cMin[k] = pair[0];
      cScale[k] = (pair[1] - pair[0]) / static_cast<double>(compMax);
      nComps = k + 1;
    }
    return true;
  }

  bool ReadPoint(PdfMeshBitReader* reader, double* x, double* y) const {
    uint32_t rx, ry;
    // Reads x and then y, each coordBits wide; false when the data ends partway.
    if (!reader->ReadBits(coordBits, &rx) || !reader->ReadBits(coordBits, &ry)) return false;
    *x = xMin + rx * xScale;
    *y = yMin + ry * yScale;
    return true;
  }

  // nComps values; the components beyond them are 0.
  bool ReadColor(PdfMeshBitReader* reader, PdfColor* color) const {
    *color = PdfColor();
    for (int32_t k = 0; k < nComps; ++k) {
      uint32_t raw;
      if (!reader->ReadBits(compBits, &raw)) return false;
      color->c[k] = PdfColorComponentFromDouble(cMin[k] + raw * cScale[k]);
    }
    return true;
  }
};

// Grows a CheckedAlloc array by doubling so that index fits.
template <typename T>
void Reserve(T** array, int32_t* capacity, int32_t index) {
  if (index < *capacity) return;
  // Starts at 16 and doubles; once past 2^29 it grows by 2^20 per step instead of doubling.
  const int32_t grown = *capacity ? (*capacity > (1 << 29) ? *capacity + (1 << 20) : *capacity * 2) : 16;
  *array = CheckedReallocArrayOf<T>(*array, grown);
  *capacity = grown;
}

}  // namespace

// ---- Bit reader ----

PdfMeshBitReader::PdfMeshBitReader(PdfStream* stream) : stream_(stream) { stream_->Reset(); }

// The reader closes its stream on destruction, so each Parse closes the stream when its reader's
// scope ends.
PdfMeshBitReader::~PdfMeshBitReader() { Close(); }

void PdfMeshBitReader::Close() {
  if (closed_) return;
  closed_ = true;
  stream_->Close();
}

int PdfMeshBitReader::NextByte() {
  // Refills block_ once it is used up; after Close, or when the stream yields nothing, returns -1
  // and leaves the block empty.
  if (blockPos_ == blockLen_) {
    if (closed_) return -1;
    blockLen_ = stream_->ReadBlock(block_, static_cast<int>(sizeof block_));
    blockPos_ = 0;
    if (blockLen_ <= 0) {
      blockLen_ = 0;
      return -1;
    }
  }
  return block_[blockPos_++];
}

// Returns the next n bits, most significant first: first the bits left in buffer_, then whole
// bytes, then the high bits of one more byte whose unused low bits stay in buffer_. Example: with
// 3 bits 101 left and n = 6, the result is 101 followed by the next byte's top 3 bits, and that
// byte's low 5 bits remain.
bool PdfMeshBitReader::ReadBits(int32_t n, uint32_t* out) {
  // A width of zero reads nothing and yields 0.
  if (n <= 0) {
    *out = 0;
    return true;
  }
  uint64_t result = 0;
  if (bitsLeft_ >= n) {
    bitsLeft_ -= n;
    *out = static_cast<uint32_t>((buffer_ >> bitsLeft_) & ((uint64_t(1) << n) - 1));
    return true;
  }
  result = buffer_ & ((1u << bitsLeft_) - 1);
  n -= bitsLeft_;
  bitsLeft_ = 0;
  while (n > 0) {
    const int c = NextByte();
    if (c < 0) {
      // At the end of the data the partial value is dropped along with every buffered bit.
      bitsLeft_ = 0;
      return false;
    }
    if (n < 8) {
      result = (result << n) | (static_cast<uint32_t>(c) >> (8 - n));
      buffer_ = static_cast<uint32_t>(c);
      bitsLeft_ = 8 - n;
      n = 0;
    } else {
      result = (result << 8) | static_cast<uint32_t>(c);
      n -= 8;
    }
  }
  *out = static_cast<uint32_t>(result);
  return true;
}

// ---- Triangle meshes ----

PdfTriangleMeshShading::~PdfTriangleMeshShading() {
  CheckedFree(vertices);
  CheckedFree(triangles);
}

// The clone's vertex and triangle arrays are fresh allocations sized exactly to their counts.
PdfShading* PdfTriangleMeshShading::Clone() const {
  auto s = std::make_unique<PdfTriangleMeshShading>(shadingType);
  s->CopyCommon(this);
  if (vertexCount) {
    s->vertices = CheckedAllocArrayOf<PdfShadingVertex>(vertexCount);
    std::memcpy(s->vertices, vertices, sizeof(PdfShadingVertex) * static_cast<size_t>(vertexCount));
    s->vertexCount = vertexCount;
  }
  if (triangleCount) {
    s->triangles = CheckedAllocArrayOf<int32_t[3]>(triangleCount);
    std::memcpy(s->triangles, triangles, sizeof(int32_t[3]) * static_cast<size_t>(triangleCount));
    s->triangleCount = triangleCount;
  }
  s->functions.CopyFrom(functions);
  return s.release();
}

PdfShading* PdfTriangleMeshShading::Parse(const PdfDictionary* dict, PdfStream* stream, int32_t type,
                                          int64_t* meshBudget) {
  MeshHeader header;
  if (!header.Parse(dict, type)) return nullptr;
  auto s = std::make_unique<PdfTriangleMeshShading>(type);
  if (!s->functions.Parse(dict, true)) return nullptr;

  int32_t vertexCapacity = 0, triangleCapacity = 0;
  auto addTriangle = [&](int32_t a, int32_t b, int32_t c) {
    Reserve(&s->triangles, &triangleCapacity, s->triangleCount);
    s->triangles[s->triangleCount][0] = a;
    s->triangles[s->triangleCount][1] = b;
    s->triangles[s->triangleCount][2] = c;
    ++s->triangleCount;
  };
  {
    PdfMeshBitReader reader(stream);
    int32_t counter = 0;
    // Caps the vertex count by kPdfMaxMeshVertices and by the remaining shared budget, where a
    // negative remainder counts as zero; the budget is charged afterwards with the vertices
    // actually read.
    const int32_t limit = static_cast<int32_t>(
        std::min<int64_t>(kPdfMaxMeshVertices, meshBudget ? std::max<int64_t>(0, *meshBudget) : kPdfMaxMeshVertices));
    while (s->vertexCount < limit) {
      uint32_t flag = 0;
      PdfShadingVertex v;
      // Only free-form triangles carry a flag before each vertex; a read that runs out of data
      // ends the mesh and keeps the vertices read so far.
      if (type == kShadingFreeTriangles && !reader.ReadBits(header.flagBits, &flag)) break;
      if (!header.ReadPoint(&reader, &v.x, &v.y) || !header.ReadColor(&reader, &v.color)) break;
      reader.AlignToByte();
      Reserve(&s->vertices, &vertexCapacity, s->vertexCount);
      const int32_t i = s->vertexCount++;
      s->vertices[i] = v;
      if (type != kShadingFreeTriangles) continue;
      // counter tracks the strip: the first two vertices only wait, the third closes a triangle,
      // and after that the flag decides. Flag 0 makes this vertex the first of a new strip, flag 1
      // joins the previous triangle's last two vertices, any other flag its first and last: after
      // (4, 5, 6), vertex 7 with flag 1 gives (5, 6, 7), and with flag 2 gives (4, 6, 7).
      if (counter < 2) {
        ++counter;
      } else if (counter == 2) {
        addTriangle(i - 2, i - 1, i);
        counter = 3;
      } else if (flag == 0) {
        counter = 1;
      } else if (s->triangleCount > 0) {
        const int32_t* prev = s->triangles[s->triangleCount - 1];
        if (flag == 1) {
          addTriangle(prev[1], prev[2], i);
        } else {
          addTriangle(prev[0], prev[2], i);
        }
      }
    }
  }
  if (meshBudget) *meshBudget -= s->vertexCount;
  if (type == kShadingLatticeTriangles) {
    const int32_t perRow = header.verticesPerRow;
    // Vertices that do not fill a whole row are kept but join no triangle; each cell between two
    // rows becomes two triangles, so with 3 vertices per row cell 0 gives (0, 1, 3) and (1, 3, 4).
    const int32_t rows = s->vertexCount / perRow;
    for (int32_t r = 0; r + 1 < rows; ++r) {
      for (int32_t c = 0; c + 1 < perRow; ++c) {
        const int32_t i = r * perRow + c;
        addTriangle(i, i + 1, i + perRow);
        addTriangle(i + 1, i + perRow, i + perRow + 1);
      }
    }
  }
  if (!s->ParseCommon(dict)) return nullptr;
  return s.release();
}

void PdfTriangleMeshShading::FetchTriangle(int32_t index, double x[3], double y[3], PdfColor color[3]) const {
  for (int32_t k = 0; k < 3; ++k) {
    const PdfShadingVertex& v = vertices[triangles[index][k]];
    x[k] = v.x;
    y[k] = v.y;
    if (functions.count > 0) {
      // With functions, a vertex stores one parametric value in its first component; dividing by
      // 65536 turns it back into the function's input, and the function yields the colour.
      const double t = v.color.c[0] / 65536.0;
      functions.Evaluate(&t, &color[k]);
    } else {
      color[k] = v.color;
    }
  }
}

// ---- Patch meshes ----

PdfPatchMeshShading::~PdfPatchMeshShading() { CheckedFree(patches); }

PdfShading* PdfPatchMeshShading::Clone() const {
  auto s = std::make_unique<PdfPatchMeshShading>(shadingType);
  s->CopyCommon(this);
  if (patchCount) {
    s->patches = CheckedAllocArrayOf<PdfShadingPatch>(patchCount);
    std::memcpy(s->patches, patches, sizeof(PdfShadingPatch) * static_cast<size_t>(patchCount));
    s->patchCount = patchCount;
  }
  s->functions.CopyFrom(functions);
  return s.release();
}

namespace {

// The boundary points of a patch in the order the data lists them after the first row: p13, p23, p33, p32,
// p31, p30, p20, p10; then the interior points of a tensor patch: p11, p12, p22, p21.
constexpr int32_t kBoundaryOrder[12][2] = {{1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0},
                                           {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};

// The four interior points of a Coons patch from its boundary, for x and y alike.
void CoonsInterior(PdfShadingPatch* p) {
  // Each interior point is a fixed weighted sum of the twelve boundary points whose weights add to
  // 9, hence the division; a patch whose boundary points all coincide gets its interior points at
  // that same spot.
  auto fill = [&](double (*v)[4]) {
    const double p11 = (-4 * v[0][0] + 6 * (v[0][1] + v[1][0]) - 2 * (v[0][3] + v[3][0]) + 3 * (v[1][3] + v[3][1]) -
                        v[3][3]) / 9;
    const double p12 = (-4 * v[0][3] + 6 * (v[0][2] + v[1][3]) - 2 * (v[0][0] + v[3][3]) + 3 * (v[1][0] + v[3][2]) -
                        v[3][0]) / 9;
    const double p21 = (-4 * v[3][0] + 6 * (v[3][1] + v[2][0]) - 2 * (v[3][3] + v[0][0]) + 3 * (v[0][1] + v[2][3]) -
                        v[0][3]) / 9;
    const double p22 = (-4 * v[3][3] + 6 * (v[3][2] + v[2][3]) - 2 * (v[3][0] + v[0][3]) + 3 * (v[2][0] + v[0][2]) -
                        v[0][0]) / 9;
    v[1][1] = p11;
    v[1][2] = p12;
    v[2][1] = p21;
    v[2][2] = p22;
  };
  fill(p->x);
  fill(p->y);
}

}  // namespace

PdfShading* PdfPatchMeshShading::Parse(const PdfDictionary* dict, PdfStream* stream, int32_t type,
                                       int64_t* meshBudget) {
  MeshHeader header;
  if (!header.Parse(dict, type)) return nullptr;
  auto s = std::make_unique<PdfPatchMeshShading>(type);
  if (!s->functions.Parse(dict, true)) return nullptr;

  int32_t capacity = 0;
  {
    PdfMeshBitReader reader(stream);
    PdfShadingPatch patch{};
    // Each patch costs kPdfMeshPatchWeight against the budget, so the limit is the remaining
    // budget divided by that weight.
    const int32_t limit = static_cast<int32_t>(std::min<int64_t>(
        kPdfMaxMeshPatches, meshBudget ? std::max<int64_t>(0, *meshBudget) / kPdfMeshPatchWeight : kPdfMaxMeshPatches));
    while (s->patchCount < limit) {
      patch = PdfShadingPatch();
      uint32_t flag;
      if (!reader.ReadBits(header.flagBits, &flag)) break;
      // Flag 0 brings all four edges; any other flag reuses an edge of the previous patch, so 4
      // fewer points and 2 fewer colours follow. A tensor patch with flag 0 reads 16 points, and a
      // Coons patch with flag 2 reads 8.
      const int32_t points = (flag == 0 ? 12 : 8) + (type == kShadingTensor ? 4 : 0);
      const bool whole = flag == 0;
      bool ok = true;
      int32_t read = 0;
      if (whole) {
        // The first row p00, p01, p02, p03, then the rest.
        for (int32_t j = 0; j < 4 && ok; ++j) ok = header.ReadPoint(&reader, &patch.x[0][j], &patch.y[0][j]);
        read = 4;
      }
      // k walks kBoundaryOrder from its start, so the points after the first row land where the
      // data lists them; for a tensor patch the last four entries are the interior points.
      for (int32_t k = 0; read < points && ok; ++k, ++read) {
        ok = header.ReadPoint(&reader, &patch.x[kBoundaryOrder[k][0]][kBoundaryOrder[k][1]],
                              &patch.y[kBoundaryOrder[k][0]][kBoundaryOrder[k][1]]);
      }
      if (whole) {
        ok = ok && header.ReadColor(&reader, &patch.color[0][0]) && header.ReadColor(&reader, &patch.color[0][1]);
      }
      // The colour for color[1][1] comes before the colour for color[1][0].
      ok = ok && header.ReadColor(&reader, &patch.color[1][1]) && header.ReadColor(&reader, &patch.color[1][0]);
      if (!ok) break;
      reader.AlignToByte();
      if (!whole) {
        // Continues the previous patch along one of its edges; without one, or with an unknown flag, the
        // patch is read but not kept.
        if (s->patchCount == 0 || flag > 3) continue;
        const PdfShadingPatch& prev = s->patches[s->patchCount - 1];
        // For flags 1, 2 and 3, the new first row is the previous patch's edge p03 to p33, p33 to
        // p30, or p30 to p00, walked in that order.
        static constexpr int32_t kEdges[3][4][2] = {{{0, 3}, {1, 3}, {2, 3}, {3, 3}},
                                                    {{3, 3}, {3, 2}, {3, 1}, {3, 0}},
                                                    {{3, 0}, {2, 0}, {1, 0}, {0, 0}}};
        const auto& edge = kEdges[flag - 1];
        for (int32_t j = 0; j < 4; ++j) {
          patch.x[0][j] = prev.x[edge[j][0]][edge[j][1]];
          patch.y[0][j] = prev.y[edge[j][0]][edge[j][1]];
        }
        // The corner colours of the shared edge's ends.
        auto cornerColor = [&](int32_t i, int32_t j) { return prev.color[i / 3][j / 3]; };
        // Edge ends are corners with indices 0 or 3, so i / 3 maps them onto the 2x2 colour array;
        // for example corner (3, 3) reads color[1][1].
        patch.color[0][0] = cornerColor(edge[0][0], edge[0][1]);
        patch.color[0][1] = cornerColor(edge[3][0], edge[3][1]);
      }
      Reserve(&s->patches, &capacity, s->patchCount);
      s->patches[s->patchCount++] = patch;
    }
  }
  // The budget is charged only for the patches actually kept.
  if (meshBudget) *meshBudget -= int64_t(s->patchCount) * kPdfMeshPatchWeight;
  if (type == kShadingCoons) {
    // Coons data carries no interior points, so they are derived once every patch is read; tensor
    // patches keep the ones read from the data.
    for (int32_t i = 0; i < s->patchCount; ++i) CoonsInterior(&s->patches[i]);
  }
  if (!s->ParseCommon(dict)) return nullptr;
  return s.release();
}

void PdfPatchMeshShading::CornerColor(const PdfColor& stored, PdfColor* out) const {
  // As in FetchTriangle, with functions the stored first component is the parameter, scaled back
  // by 65536.
  if (functions.count > 0) {
    const double t = stored.c[0] / 65536.0;
    functions.Evaluate(&t, out);
  } else {
    *out = stored;
  }
}
