#pragma once
// The value types of the window's world geometry.
#include "Core/Math/Rectangle.h"
#include "Core/Math/Vector2.h"
