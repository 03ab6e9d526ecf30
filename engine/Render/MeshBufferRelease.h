#pragma once
// GPU buffers of 3D meshes that went away. Any thread hands them over; the drawing thread
// deletes those of the current context (names of an older context died with it and are only
// forgotten).
#include <cstdint>
#include <vector>

namespace QOREngine {

void ReleaseMeshBuffers(uint32_t contextGeneration, uint32_t vertexBuffer, uint32_t indexBuffer);
// The handed-over names of the given context generation, taken out of the queue (the names of
// other generations are dropped).
std::vector<uint32_t> TakeReleasedMeshBuffers(uint32_t contextGeneration);

}  // namespace QOREngine
