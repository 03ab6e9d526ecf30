#pragma once
// Ear clipping of simple polygons for scripts that build meshes: `triangulation` keeps the input
// points as vertices and indexes them; `triangulation2` emits three vertices per triangle.
#include <cstdint>
#include <vector>

#include "Core/Math/Vector2.h"

namespace QOREngine {

// Corners in counter-clockwise screen order (y down). False (outputs empty) for fewer than 3
// points, more than 65535 points, or a polygon that cannot be reduced (other orientation, all
// corners collinear): clipping stops after a full pass without an ear.
bool triangulation(const std::vector<Vector2<float>>& points, std::vector<Vector2<float>>& vertices,
                   std::vector<uint16_t>& indices);
// Either orientation; stops on a polygon that is not simple and keeps what it found. True,
// except for more than 65535 output vertices (outputs empty).
bool triangulation2(const std::vector<Vector2<float>>& points, std::vector<Vector2<float>>& vertices,
                    std::vector<uint16_t>& indices);

}  // namespace QOREngine
