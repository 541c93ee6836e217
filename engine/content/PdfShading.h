// Smooth shadings of the seven PDF shading types, read from their dictionary or stream into immutable
// objects: the function, axial and radial kinds give a colour for a position or parameter, the mesh kinds
// hold their triangles or patches. Painting them is the interpreter's (or the device's) business.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/content/PdfColor.h"
#include "engine/content/PdfFunction.h"

class PdfColorSpace;
class PdfDictionary;
class PdfStream;
class PdfValue;

enum PdfShadingType : int32_t {
  kShadingFunction = 1,
  kShadingAxial = 2,
  kShadingRadial = 3,
  kShadingFreeTriangles = 4,
  kShadingLatticeTriangles = 5,
  kShadingCoons = 6,
  kShadingTensor = 7,
};

// The functions of a shading: up to 32, evaluated into consecutive output slots.
struct PdfShadingFunctions {
  PdfShadingFunctions() = default;
  PdfShadingFunctions(const PdfShadingFunctions&) = delete;
  PdfShadingFunctions& operator=(const PdfShadingFunctions&) = delete;

  // Reads the Function entry; false when the shading must fail. optional: a missing entry gives none.
  bool Parse(const PdfDictionary* dict, bool optional);
  void CopyFrom(const PdfShadingFunctions& other);
  // Function i writes its outputs from slot i on; all 32 slots become components.
  void Evaluate(const double* in, PdfColor* out) const;
  // A rough count of the steps one evaluation of all the functions takes: calculator programs can be long, so
  // whoever samples the functions many times scales the number of samples to it.
  int64_t EvaluationCost() const;

  std::unique_ptr<PdfFunction> functions[kPdfMaxColorComponents];
  int32_t count = 0;
};

class PdfShading {
 public:
  explicit PdfShading(int32_t type) : shadingType(type) {}
  virtual ~PdfShading();
  PdfShading(const PdfShading&) = delete;
  PdfShading& operator=(const PdfShading&) = delete;

  // An independent deep copy: colour space, functions and mesh arrays are copied.
  virtual PdfShading* Clone() const = 0;

  // Builds a shading from a dictionary or stream; null (after a report) when it cannot. meshBudget, when
  // given, is what mesh data may still be read (vertices, and patches at kPdfMeshPatchWeight each); the
  // elements read are taken from it, and a mesh stops early when it runs out.
  static PdfShading* Parse(const PdfValue* object, int64_t* meshBudget = nullptr);
  // ColorSpace, Background and BBox; false when the colour space is unusable.
  bool ParseCommon(const PdfDictionary* dict);

  int32_t shadingType;
  PdfColorSpace* colorSpace = nullptr;
  PdfColor background;
  int32_t backgroundSet = 0;
  double bbox[4] = {};
  int32_t bboxSet = 0;

  // Copies the base fields (the colour space cloned), for Clone.
  void CopyCommon(const PdfShading* other);
};

class PdfFunctionShading : public PdfShading {
 public:
  PdfFunctionShading() : PdfShading(kShadingFunction) {}
  PdfShading* Clone() const override;
  static PdfShading* Parse(const PdfDictionary* dict);
  // x, y in the domain.
  void ColorAt(double x, double y, PdfColor* out) const;

  double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  PdfShadingFunctions functions;
};

class PdfAxialShading : public PdfShading {
 public:
  PdfAxialShading() : PdfShading(kShadingAxial) {}
  PdfShading* Clone() const override;
  static PdfShading* Parse(const PdfDictionary* dict);
  // t in the domain t0..t1.
  void ColorAt(double t, PdfColor* out) const;
  // x0, y0, x1, y1 from four values.
  void SetCoords(const double* c);

  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double t0 = 0, t1 = 1;
  PdfShadingFunctions functions;
  int32_t extend0 = 0, extend1 = 0;
};

class PdfRadialShading : public PdfShading {
 public:
  PdfRadialShading() : PdfShading(kShadingRadial) {}
  PdfShading* Clone() const override;
  static PdfShading* Parse(const PdfDictionary* dict);
  void ColorAt(double t, PdfColor* out) const;
  // x0, y0, r0, x1, y1, r1 from six values.
  void SetCoords(const double* c);

  double x0 = 0, y0 = 0, r0 = 0, x1 = 0, y1 = 0, r1 = 0;
  double t0 = 0, t1 = 1;
  PdfShadingFunctions functions;
  int32_t extend0 = 0, extend1 = 0;
};

struct PdfShadingVertex {
  double x, y;
  PdfColor color;  // with functions, component 0 holds the parametric value
};

// One patch: p(i, j) = (x[i][j], y[i][j]); color[a][b] belongs to the corner p(3a, 3b).
struct PdfShadingPatch {
  double x[4][4];
  double y[4][4];
  PdfColor color[2][2];
};

// Reads the bit-packed values of mesh data, most significant bit first.
class PdfMeshBitReader {
 public:
  explicit PdfMeshBitReader(PdfStream* stream);
  ~PdfMeshBitReader();
  PdfMeshBitReader(const PdfMeshBitReader&) = delete;
  PdfMeshBitReader& operator=(const PdfMeshBitReader&) = delete;

  // n from 0 to 32; false at the end of the data.
  bool ReadBits(int32_t n, uint32_t* out);
  // Drops the unread bits of the current byte.
  void AlignToByte() { buffer_ = bitsLeft_ = 0; }
  void Close();

 private:
  int NextByte();

  PdfStream* stream_;
  uint32_t buffer_ = 0;
  int32_t bitsLeft_ = 0;
  uint8_t block_[4096];
  int32_t blockPos_ = 0, blockLen_ = 0;
  bool closed_ = false;
};

// Triangle meshes (types 4 and 5).
class PdfTriangleMeshShading : public PdfShading {
 public:
  explicit PdfTriangleMeshShading(int32_t type) : PdfShading(type) {}
  ~PdfTriangleMeshShading() override;
  PdfShading* Clone() const override;
  static PdfShading* Parse(const PdfDictionary* dict, PdfStream* stream, int32_t type, int64_t* meshBudget);
  // The three vertices of triangle index, with their colours (functions applied).
  void FetchTriangle(int32_t index, double x[3], double y[3], PdfColor color[3]) const;

  PdfShadingVertex* vertices = nullptr;
  int32_t vertexCount = 0;
  int32_t (*triangles)[3] = nullptr;
  int32_t triangleCount = 0;
  PdfShadingFunctions functions;
};

// Coons and tensor-product patch meshes (types 6 and 7).
class PdfPatchMeshShading : public PdfShading {
 public:
  explicit PdfPatchMeshShading(int32_t type) : PdfShading(type) {}
  ~PdfPatchMeshShading() override;
  PdfShading* Clone() const override;
  static PdfShading* Parse(const PdfDictionary* dict, PdfStream* stream, int32_t type, int64_t* meshBudget);
  // The colour of a patch corner's stored value: itself, or the functions at its parametric value.
  void CornerColor(const PdfColor& stored, PdfColor* out) const;

  PdfShadingPatch* patches = nullptr;
  int32_t patchCount = 0;
  PdfShadingFunctions functions;
};

// Mesh data beyond these counts is ignored: the stream's length bounds them too, but a small compressed
// stream can expand to far more data than any real mesh holds.
constexpr int32_t kPdfMaxMeshVertices = 1 << 20;
constexpr int32_t kPdfMaxMeshPatches = 1 << 16;
// A patch counts as this many vertices against a mesh budget.
constexpr int64_t kPdfMeshPatchWeight = 16;
