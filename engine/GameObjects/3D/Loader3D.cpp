/*
 * Builds scene objects and animations from the records that a QOR3dReader fills. Loading a scene
 * makes an object for each mesh first, then resolves the parent names, then attaches, so a mesh
 * may come before its parent in the file. createObjectFromMesh does the work for one mesh and ends
 * with the skeleton, which needs the filled surface.
 */
#include "GameObjects/3D/Loader3D.h"

#include <unordered_map>

#include "Core/Log/Log.h"
#include "GameObjects/3D/Animation.h"
#include "GameObjects/3D/Camera.h"
#include "GameObjects/3D/RenderedObject3D.h"
#include "GameObjects/3D/Skeleton.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/3dLoader/QOR3dReader.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

namespace {

// Mesh and bone records go through here because the scene side takes degrees: 1.5707963 gives 90.
Vector3 toDegrees(const Vector3& radians) {
    auto convert = [](float value) { return static_cast<float>(value / 3.1415927 * 180.0); };
    return Vector3(convert(radians.x), convert(radians.y), convert(radians.z));
}

// Parent per object (index into the list, -1 for the root): by the first object of the named
// mesh, and the root for an unknown name, the object itself or any loop of parents.
std::vector<int> resolveParents(const std::vector<std::pair<RenderedObject3D*, std::string>>& objects) {
    std::unordered_map<std::string, int> firstByName;
    // emplace leaves an existing key alone, so of several meshes with one name the first becomes
    // the parent.
    for (size_t i = 0; i < objects.size(); ++i) firstByName.emplace(objects[i].first->getName(), static_cast<int>(i));
    std::vector<int> parents(objects.size(), -1);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].second.empty()) continue;
        auto found = firstByName.find(objects[i].second);
        if (found != firstByName.end()) parents[i] = found->second;
    }
    // Each object has one parent, so the links form chains that may end in a loop: walk each
    // chain once, and every object found on a loop goes under the root.
    enum { kUnseen, kOnPath, kDone };
    std::vector<int> state(objects.size(), kUnseen);
    std::vector<int> path;
    for (size_t start = 0; start < objects.size(); ++start) {
        path.clear();
        int current = static_cast<int>(start);
        while (current >= 0 && state[current] == kUnseen) {
            state[current] = kOnPath;
            path.push_back(current);
            current = parents[current];
        }
        // Stopping on an object of the current path means a new loop. If 0 has parent 1, 1 has
        // parent 2 and 2 has parent 1, the path is 0, 1, 2 and current is 1: walking back marks 2
        // and 1 and stops, so 0 keeps 1 as its parent.
        if (current >= 0 && state[current] == kOnPath) {
            for (size_t k = path.size(); k-- > 0;) {
                const int member = path[k];
                parents[member] = -2;  // on the loop; cut below
                if (member == current) break;
            }
        }
        // Finished objects stop later walks, so a -2 mark is not followed as an index.
        for (int member : path) state[member] = kDone;
    }
    for (size_t i = 0; i < parents.size(); ++i) {
        // The -2 keeps loops apart from the -1 of objects that name no known mesh, which go under
        // the root without a warning.
        if (parents[i] != -2) continue;
        QOR_LOG_WARNING("Loader3D: mesh '%s' names a loop of parents ('%s'); it goes under the root.",
                        objects[i].first->getName().c_str(), objects[i].second.c_str());
        parents[i] = -1;
    }
    return parents;
}

}  // namespace

RenderedObject3D* Loader3D::load(const std::string& path) {
    m_objects.clear();
    QOR3dReader reader;
    reader.read(path);
    auto* root = new RenderedObject3D();
    root->setName("rootObj3D");
    for (const auto& mesh : reader.getMeshes()) {
        // An empty string stands for the root in resolveParents; a parent name containing "-none-"
        // is turned into one.
        const bool toRoot = mesh->parentName.empty() || mesh->parentName.find("-none-") != std::string::npos;
        m_objects.emplace_back(createObjectFromMesh(*mesh), toRoot ? std::string() : mesh->parentName);
    }
    const std::vector<int> parents = resolveParents(m_objects);
    for (size_t i = 0; i < m_objects.size(); ++i)
        m_objects[i].first->attachTo(parents[i] < 0 ? root : m_objects[static_cast<size_t>(parents[i])].first);
    for (const QORCamera& record : reader.getCameras()) {
        auto* camera = new Camera();
        camera->setName(record.name);
        camera->setPosition(record.position);
        camera->setRotation(record.rotation);
        camera->setPerspectiveProjection(record.fov, record.zNear, record.zFar);
        camera->attachTo(root);
    }
    return root;
}

RenderedObject3D* Loader3D::loadObject(const std::string& path, const std::string& name) {
    QOR3dReader reader;
    reader.read(path);
    // Nothing is attached here, so the object stays where its constructor put it: under the gui
    // root if there is one.
    for (const auto& mesh : reader.getMeshes())
        if (name.empty() || mesh->name == name) return createObjectFromMesh(*mesh);
    return nullptr;
}

std::shared_ptr<Animation> Loader3D::loadAnimation(const std::string& path) {
    QOR3dReader reader;
    reader.readAnimation(path);
    const QORAnimation* record = reader.getAnimation();
    if (!record) return nullptr;
    auto animation = std::make_shared<Animation>();
    for (const QORAnimationTrack& trackRecord : record->tracks) {
        auto track = std::make_shared<AnimationTrack>();
        track->setName(trackRecord.name);
        // The animation shares the track, so the frames added below are seen through it.
        animation->addTrack(track);
        for (const QORFrame& frame : trackRecord.frames) track->addFrame(frame.matrix);
    }
    return animation;
}

RenderedObject3D* Loader3D::createObjectFromMesh(const QORMesh& mesh) {
    auto* object = new RenderedObject3D();
    object->setName(mesh.name);
    object->setPosition(mesh.position);
    object->setRotation(toDegrees(mesh.rotation));
    object->setScale(mesh.scale);
    object->setColor(Colorf(mesh.color.x, mesh.color.y, mesh.color.z, 1.f));
    object->setOpacity(mesh.opacity);

    auto surface = std::make_shared<Surface3D>();
    object->addSurface(surface);
    surface->vertices = mesh.vertices;
    surface->influenceOffsets = mesh.influenceOffsets;
    surface->influences = mesh.influences;
    surface->indices = mesh.indices;
    if (!mesh.texturePaths.empty() && !mesh.texturePaths.front().empty()) {
        RenderSystem* renderSystem = RenderSystem::getInstance();
        const bool mipmaps = renderSystem && renderSystem->isMipmapsEnabled();
        // The setting belongs to the render system as a whole, so it is switched on for this
        // texture alone and put back afterwards.
        if (renderSystem) renderSystem->setMipmapsEnabled(true);
        if (ResourceManager* manager = ResourceManager::existingInstance())
            surface->texture = manager->getTexture(mesh.texturePaths.front(), true);
        if (renderSystem) renderSystem->setMipmapsEnabled(mipmaps);
    }
    surface->computeNormals();
    // Must follow the copying of vertices and influences: setSkeleton refuses an object without a
    // surface and copies the surface as the bind pose. A mesh without a skeleton passes null,
    // which leaves the object unskinned.
    object->setSkeleton(createSkeleton(mesh));
    return object;
}

std::shared_ptr<Skeleton> Loader3D::createSkeleton(const QORMesh& mesh) {
    if (!mesh.skeleton) return nullptr;
    auto skeleton = std::make_shared<Skeleton>();
    for (const QORBone& record : mesh.skeleton->bones) {
        Bone* bone = skeleton->addBone();
        bone->m_name = record.name;
        bone->m_id = record.id;
        bone->m_parentId = record.parentId;
        bone->m_position = record.position;
        bone->m_rotation = toDegrees(record.rotation);
        bone->m_scale = record.scale;
        bone->m_bindMatrix = record.matrix;
        bone->m_ownTransform = true;
    }
    // Runs after the loop, when all bones with their ids and parent ids are in the skeleton.
    skeleton->build();
    return skeleton;
}

}  // namespace QOREngine
