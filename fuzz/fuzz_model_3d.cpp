// The 3D model reader: a model file's bytes read into meshes, skeletons and cameras as the 3D
// loader reads them (no scene objects, no GPU).
#include "FuzzSupport.h"
#include "ResourceManager/3dLoader/QOR3dReader.h"

using namespace QOREngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    QOR3dReader reader;
    if (!reader.readModelBytes(data, size, "Models/fuzz.qor")) return 0;
    for (const auto& mesh : reader.getMeshes()) {
        if (!mesh->skeleton) continue;
        for (const QORBone& bone : mesh->skeleton->bones) mesh->skeleton->findBone(bone.parentId);
    }
    return 0;
}
