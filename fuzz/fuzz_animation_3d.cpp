// The 3D animation reader: an animation file's bytes read into tracks of frames.
#include "FuzzSupport.h"
#include "ResourceManager/3dLoader/QOR3dReader.h"

using namespace QOREngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    QOR3dReader reader;
    reader.readAnimationBytes(data, size, "Models/fuzz.ani");
    return 0;
}
