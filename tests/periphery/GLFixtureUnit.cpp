// The render tests' window fixture, built into this folder's program as well.
#include "render/GLFixture.cpp"
