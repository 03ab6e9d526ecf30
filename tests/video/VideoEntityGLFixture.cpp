// The render tests' window fixture, built into this program too.
#include "render/GLFixture.cpp"
