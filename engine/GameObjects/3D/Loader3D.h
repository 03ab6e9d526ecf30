#pragma once
// Turns model files into scene objects (one drawn 3D object per mesh under a root object, one
// camera per camera record) and animation files into animations. The loader owns nothing it
// creates: entities belong to the scene tree, animations to whoever shares them.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QOREngine {

class Animation;
class RenderedObject3D;
class Skeleton;
struct QORMesh;

class Loader3D {
public:
    // The root "rootObj3D" (always made, also when the file is missing or damaged) with the
    // meshes under it in file order; a mesh naming no mesh, itself or a loop of meshes as its
    // parent goes under the root. The file's last camera becomes current.
    RenderedObject3D* load(const std::string& path);
    // The first mesh (empty name) or the first mesh of that name, not attached anywhere; null
    // when there is none.
    RenderedObject3D* loadObject(const std::string& path, const std::string& name);
    // Null when the file is missing, damaged or has no track.
    std::shared_ptr<Animation> loadAnimation(const std::string& path);

    static RenderedObject3D* createObjectFromMesh(const QORMesh& mesh);
    static std::shared_ptr<Skeleton> createSkeleton(const QORMesh& mesh);

private:
    // The objects of the last load in file order, each with its parent mesh's name (empty: root).
    std::vector<std::pair<RenderedObject3D*, std::string>> m_objects;
};

}  // namespace QOREngine
