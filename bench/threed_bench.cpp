// 3D layer benchmarks: loading a model of 50,000 vertices (reader alone and the whole loader),
// and 100 skinned objects of 2,000 vertices each per frame, skinned on the processor alone and
// skinned then drawn in a real window (run under Xvfb with Mesa's software renderer). Items are
// vertices, so the per-item time is the cost per vertex skinned. Beside them, the same objects
// drawn without being skinned again (drawing alone).
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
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

// The run length beside one run per frame: the triangles handed to the driver in runs of this
// many (RenderSystemOGL::set3DRunTriangles).
constexpr int kRunTriangles = 32768;

void BM_Skin100ObjectsOf2000Vertices(benchmark::State& state) {
    const std::vector<RenderedObject3D*> objects = skinnedObjects();
    for (auto _ : state) {
        for (RenderedObject3D* object : objects) object->updateSelf(0.041f);  // one key frame each
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100 * 2000);
}
BENCHMARK(BM_Skin100ObjectsOf2000Vertices)->Unit(benchmark::kMicrosecond);

// Per frame, in milliseconds: skinning (the objects' updates), the drawing calls on this thread
// (vertex uploads, state and draw submission; Mesa's software renderer also shades the vertices
// and sets the triangles up here) and the wait for its raster threads (glFinish). Reported as
// counters beside the whole frame, with the cost per vertex skinned and per triangle drawn.
struct PhaseTimes {
    double skin = 0, submit = 0, finish = 0;
    void report(benchmark::State& state, size_t triangles) const {
        const double frames = static_cast<double>(state.iterations());
        if (frames <= 0) return;
        state.counters["skin_ms"] = skin / frames;
        state.counters["submit_ms"] = submit / frames;
        state.counters["finish_ms"] = finish / frames;
        state.counters["skin_ns_per_vertex"] = skin / frames * 1e6 / (100 * 2000);
        state.counters["draw_ns_per_triangle"] = (submit + finish) / frames * 1e6 / static_cast<double>(triangles);
    }
};

double millisecondsSince(std::chrono::steady_clock::time_point& start) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

size_t triangleCount(const std::vector<RenderedObject3D*>& objects) {
    size_t triangles = 0;
    for (RenderedObject3D* object : objects) triangles += object->getSurface(0)->indices.size() / 3;
    return triangles;
}

Camera* benchCamera() {
    static Camera* camera = new Camera();
    return camera;
}

// The render system with the skinned objects in the tree, seen by a camera of their own; null
// (the benchmark skipped) without a GL window. With `pose`, the objects are skinned once.
RenderSystemOGL* sceneOfSkinnedObjects(benchmark::State& state, std::vector<RenderedObject3D*>& objects, bool pose) {
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return nullptr;
    }
    objects = skinnedObjects();
    system->setCurrentCamera(benchCamera());
    INSTANCE(EntityManager)->reattach();
    if (pose) {
        for (RenderedObject3D* object : objects) object->updateSelf(0.041f);
        INSTANCE(EntityManager)->getRoot()->updateGlobalState(nullptr, 1.f, false);
    }
    return system;
}

void BM_SkinAndDraw100ObjectsOf2000Vertices(benchmark::State& state) {
    std::vector<RenderedObject3D*> objects;
    RenderSystemOGL* system = sceneOfSkinnedObjects(state, objects, false);
    if (!system) return;
    RenderedObject* root = INSTANCE(EntityManager)->getRoot();
    system->set3DRunTriangles(static_cast<int>(state.range(0)));
    PhaseTimes times;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (RenderedObject3D* object : objects) object->updateSelf(0.041f);
        times.skin += millisecondsSince(start);
        root->updateGlobalState(nullptr, 1.f, false);
        start = std::chrono::steady_clock::now();
        system->beginFrame();
        for (RenderedObject3D* object : objects) system->render3D(object);
        system->endFrame();
        times.submit += millisecondsSince(start);
        glFinish();
        times.finish += millisecondsSince(start);
    }
    times.report(state, triangleCount(objects));
    system->set3DRunTriangles(RenderSystemOGL::kDefault3DRunTriangles);
    state.SetItemsProcessed(state.iterations() * 100 * 2000);
}
BENCHMARK(BM_SkinAndDraw100ObjectsOf2000Vertices)->Arg(0)->Arg(kRunTriangles)->Unit(benchmark::kMicrosecond);

// Drawing alone: the same objects, skinned once, drawn each frame without a change.
void BM_Draw100StillObjectsOf2000Vertices(benchmark::State& state) {
    std::vector<RenderedObject3D*> objects;
    RenderSystemOGL* system = sceneOfSkinnedObjects(state, objects, true);
    if (!system) return;
    system->set3DRunTriangles(static_cast<int>(state.range(0)));
    PhaseTimes times;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        system->beginFrame();
        for (RenderedObject3D* object : objects) system->render3D(object);
        system->endFrame();
        times.submit += millisecondsSince(start);
        glFinish();
        times.finish += millisecondsSince(start);
    }
    times.report(state, triangleCount(objects));
    system->set3DRunTriangles(RenderSystemOGL::kDefault3DRunTriangles);
    state.SetItemsProcessed(state.iterations() * 100 * 2000);
}
BENCHMARK(BM_Draw100StillObjectsOf2000Vertices)->Arg(0)->Arg(kRunTriangles)->Unit(benchmark::kMicrosecond);

// The bound of drawing: the same triangles, in their current pose, drawn by plain GL with
// nothing of the engine (no uploads, no state but the depth test), either one call per object
// from static buffers with the same model-view matrices, or all of them carried to view space
// on the processor once and drawn by one call from one buffer.
void drawBound(benchmark::State& state, bool oneCall) {
    const int runTriangles = static_cast<int>(state.range(0));
    std::vector<RenderedObject3D*> objects;
    RenderSystemOGL* system = sceneOfSkinnedObjects(state, objects, true);
    if (!system) return;
    Camera* camera = benchCamera();
    // Leaves the engine's 3D state as it found it for the next benchmark.
    system->beginFrame();
    system->endFrame();

    struct Part {
        GLuint vertices = 0, indices = 0;
        GLsizei count = 0;
        GLuint last = 0;
        Matrix44 modelView;
        bool wide = false;
    };
    std::vector<Part> parts;
    if (oneCall) {
        std::vector<float> points;
        std::vector<uint32_t> indices;
        for (RenderedObject3D* object : objects) {
            const Surface3D& mesh = *object->getSurface(0);
            const Matrix44 modelView = object->getWorldMatrix() * camera->getViewMatrix();
            const uint32_t base = static_cast<uint32_t>(points.size() / 3);
            for (const Vertex3D& v : mesh.vertices) {
                const Vector3 p = modelView.transformPoint(v.getPosition());
                points.insert(points.end(), {p.x, p.y, p.z});
            }
            for (uint16_t index : mesh.indices) indices.push_back(base + index);
        }
        Part part;
        part.count = static_cast<GLsizei>(indices.size());
        part.last = static_cast<GLuint>(points.size() / 3 - 1);
        part.wide = true;
        glGenBuffers(1, &part.vertices);
        glGenBuffers(1, &part.indices);
        glBindBuffer(GL_ARRAY_BUFFER, part.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * 4), points.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, part.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                     GL_STATIC_DRAW);
        parts.push_back(part);
    } else {
        for (RenderedObject3D* object : objects) {
            const Surface3D& mesh = *object->getSurface(0);
            std::vector<float> points;
            for (const Vertex3D& v : mesh.vertices) points.insert(points.end(), v.position, v.position + 3);
            Part part;
            part.count = static_cast<GLsizei>(mesh.indices.size());
            part.last = static_cast<GLuint>(mesh.vertices.size() - 1);
            part.modelView = object->getWorldMatrix() * camera->getViewMatrix();
            glGenBuffers(1, &part.vertices);
            glGenBuffers(1, &part.indices);
            glBindBuffer(GL_ARRAY_BUFFER, part.vertices);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * 4), points.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, part.indices);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * 2),
                         mesh.indices.data(), GL_STATIC_DRAW);
            parts.push_back(part);
        }
    }
    // The engine's GL state comes back as it was afterwards.
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(camera->getProjMatrix().m);
    glMatrixMode(GL_MODELVIEW);
    glColor4f(1.f, 1.f, 1.f, 1.f);
    PhaseTimes times;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        int pending = 0;
        for (const Part& part : parts) {
            glLoadMatrixf(part.modelView.m);
            glBindBuffer(GL_ARRAY_BUFFER, part.vertices);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, part.indices);
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glDrawRangeElements(GL_TRIANGLES, 0, part.last, part.count, part.wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                nullptr);
            pending += part.count / 3;
            if (runTriangles > 0 && pending >= runTriangles) {
                glFlush();
                pending = 0;
            }
        }
        times.submit += millisecondsSince(start);
        glFinish();
        times.finish += millisecondsSince(start);
    }
    times.report(state, triangleCount(objects));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (const Part& part : parts) {
        glDeleteBuffers(1, &part.vertices);
        glDeleteBuffers(1, &part.indices);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    state.SetItemsProcessed(state.iterations() * 100 * 2000);
}

void BM_DrawBoundPerObjectPlainGL(benchmark::State& state) { drawBound(state, false); }
BENCHMARK(BM_DrawBoundPerObjectPlainGL)->Arg(0)->Arg(kRunTriangles)->Unit(benchmark::kMicrosecond);

void BM_DrawBoundOneCallPlainGL(benchmark::State& state) { drawBound(state, true); }
BENCHMARK(BM_DrawBoundOneCallPlainGL)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
