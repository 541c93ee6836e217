/*
 * Device keys match by object number and generation alone, ignoring the substitute index.
 */
#include "engine/raster/RasterFontKey.h"

bool RasterDeviceFontKey::Matches(const RasterFontKey& other) const {
  const auto* key = dynamic_cast<const RasterDeviceFontKey*>(&other);
  return key && key->objNum_ == objNum_ && key->gen_ == gen_;
}
