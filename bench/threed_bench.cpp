// 3D layer benchmarks: loading a model of 50,000 vertices (reader alone and the whole loader),
// and 100 skinned objects of 2,000 vertices each per frame, skinned on the processor alone and
// skinned then drawn in a real window (run under Xvfb with Mesa's software renderer). Items are
// vertices, so the per-item time is the cost per vertex skinned. Beside them, the same objects
// drawn without being skinned again (drawing alone).
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/threed/ModelWriter.h"
#include "BenchWindow.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GameObjects/3D/Animation.h"
#include "GameObjects/3D/Camera.h"
#include "GameObjects/3D/Loader3D.h"
#include "GameObjects/3D/RenderedObject3D.h"
#include "GameObjects/3D/Skeleton.h"
#include "GameObjects/RenderedObject.h"
#include "Render/RenderSystemOGL.h"
#include "ResourceManager/3dLoader/QOR3dReader.h"
#include "ResourceManager/ResourceManager.h"

using namespace QOREngine;
using namespace QORTest;
namespace fs = std::filesystem;

namespace {

// A grid of vertices (rows of 250) with two bone influences each, two triangles per cell and
// three bones.
MeshDesc gridMesh(int vertexCount) {
    MeshDesc mesh;
    mesh.name = "grid";
    const int columns = 250;
    mesh.vertices.resize(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        VertexDesc& v = mesh.vertices[static_cast<size_t>(i)];
        v.position[0] = static_cast<float>(i % columns) * 0.01f;
        v.position[1] = static_cast<float>(i / columns) * 0.01f;
        v.uv[0] = v.position[0];
        v.uv[1] = v.position[1];
        const float t = static_cast<float>(i % columns) / columns;
        v.influences = {{i % 2, 1.f - t}, {2, t}};
    }
    const int rows = vertexCount / columns;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const uint16_t a = static_cast<uint16_t>(r * columns + c), b = static_cast<uint16_t>(a + 1),
                           d = static_cast<uint16_t>(a + columns), e = static_cast<uint16_t>(d + 1);
            mesh.indices.insert(mesh.indices.end(), {a, b, e, a, e, d});
        }
    for (int id = 0; id < 3; ++id) {
        BoneDesc bone;
        bone.name = "bone" + std::to_string(id);
        bone.id = id;
        bone.parentId = id - 1;
        bone.position[1] = id == 0 ? 0.f : 1.f;
        mesh.bones.push_back(bone);
    }
    return mesh;
}

struct ModelFolder {
    ModelFolder() {
        path = fs::temp_directory_path() / ("qor-3d-bench-" + std::to_string(getpid()));
        fs::create_directories(path);
        const std::string bytes = writeModel({gridMesh(50000)});
        FILE* file = std::fopen((path / "grid.qor").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        INSTANCE(ResourceManager)->setRootDirectoryPath(path.string() + "/");
        INSTANCE(EntityManager);
    }
    ~ModelFolder() { fs::remove_all(path); }
    fs::path path;
};

ModelFolder& modelFolder() {
    static ModelFolder folder;
    return folder;
}

void BM_ReadModel50kVertices(benchmark::State& state) {
    modelFolder();
    for (auto _ : state) {
        QOR3dReader reader;
        benchmark::DoNotOptimize(reader.read("grid.qor"));
    }
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_ReadModel50kVertices)->Unit(benchmark::kMillisecond);

void BM_LoadModel50kVertices(benchmark::State& state) {
    modelFolder();
    Loader3D loader;
    for (auto _ : state) {
        RenderedObject3D* object = loader.loadObject("grid.qor", "");
        state.PauseTiming();
        object->destroy();
        INSTANCE(EntityManager)->reattach();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_LoadModel50kVertices)->Unit(benchmark::kMillisecond);

// 100 objects of 2,000 vertices sharing one looping three-bone animation, as loaded.
std::vector<RenderedObject3D*> skinnedObjects() {
    modelFolder();
    static std::vector<RenderedObject3D*> objects;
    if (!objects.empty()) return objects;
    const MeshDesc mesh = gridMesh(2000);
    const std::string bytes = writeModel({mesh});
    QOR3dReader reader;
    reader.readModelBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "grid.qor");
    auto animation = std::make_shared<Animation>();
    for (int id = 0; id < 3; ++id) {
        auto track = std::make_shared<AnimationTrack>();
        track->setName("bone" + std::to_string(id));
        for (int f = 0; f < 24; ++f) {
            Matrix44 m;
            m.rotateDeg3D(Vector3(0.f, 0.f, static_cast<float>(f)));
            m.translate3D(Vector3(0.f, id == 0 ? 0.f : 1.f, 0.f));
            track->addFrame(m);
        }
        animation->addTrack(track);
    }
    for (int i = 0; i < 100; ++i) {
        RenderedObject3D* object = Loader3D::createObjectFromMesh(*reader.getMeshes()[0]);
        object->getSkeleton()->setAnimation(animation);
        object->setMode(4);
        object->play();
        object->setPosition(Vector3(static_cast<float>(i % 10) - 5.f, static_cast<float>(i / 10) - 5.f, -20.f));
        objects.push_back(object);
    }
    return objects;
}

void BM_Skin100ObjectsOf2000Vertices(benchmark::State& state) {
    const std::vector<RenderedObject3D*> objects = skinnedObjects();
    for (auto _ : state) {
        for (RenderedObject3D* object : objects) object->updateSelf(0.041f);  // one key frame each
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100 * 2000);
}
BENCHMARK(BM_Skin100ObjectsOf2000Vertices)->Unit(benchmark::kMicrosecond);

void BM_SkinAndDraw100ObjectsOf2000Vertices(benchmark::State& state) {
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    const std::vector<RenderedObject3D*> objects = skinnedObjects();
    static Camera* camera = new Camera();
    system->setCurrentCamera(camera);
    RenderedObject* root = INSTANCE(EntityManager)->getRoot();
    INSTANCE(EntityManager)->reattach();
    for (auto _ : state) {
        for (RenderedObject3D* object : objects) object->updateSelf(0.041f);
        root->updateGlobalState(nullptr, 1.f, false);
        system->beginFrame();
        for (RenderedObject3D* object : objects) system->render3D(object);
        system->endFrame();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 100 * 2000);
}
BENCHMARK(BM_SkinAndDraw100ObjectsOf2000Vertices)->Unit(benchmark::kMicrosecond);

// Drawing alone: the same objects, skinned once, drawn each frame without a change.
void BM_Draw100StillObjectsOf2000Vertices(benchmark::State& state) {
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    const std::vector<RenderedObject3D*> objects = skinnedObjects();
    static Camera* camera = new Camera();
    system->setCurrentCamera(camera);
    RenderedObject* root = INSTANCE(EntityManager)->getRoot();
    INSTANCE(EntityManager)->reattach();
    for (RenderedObject3D* object : objects) object->updateSelf(0.041f);
    root->updateGlobalState(nullptr, 1.f, false);
    for (auto _ : state) {
        system->beginFrame();
        for (RenderedObject3D* object : objects) system->render3D(object);
        system->endFrame();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 100 * 2000);
}
BENCHMARK(BM_Draw100StillObjectsOf2000Vertices)->Unit(benchmark::kMicrosecond);

}  // namespace
