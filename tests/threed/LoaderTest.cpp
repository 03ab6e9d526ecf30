// The loader on files written by the tests' writer: the object tree, parents that name nothing,
// themselves or a loop, single objects, skeletons and animations.
#include <gtest/gtest.h>

#include "GameObjects/3D/Animation.h"
#include "GameObjects/3D/Loader3D.h"
#include "GameObjects/3D/RenderedObject3D.h"
#include "GameObjects/3D/Skeleton.h"
#include "ModelWriter.h"
#include "ResourceManager/ResourceManager.h"
#include "ThreeDSupport.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;
using namespace QORThreeDTest;

namespace {

// Runs Loader3D on real files: each test describes meshes or tracks, has the writer turn them into
// bytes, stores those in a temporary folder and loads them back by relative name. The fixture
// points ResourceManager at that folder before each test and destroys the manager afterwards.
// Loaded objects join the entity tree only once reattach has run, so parents and children are
// checked after it. Whole models arrive under one root object, while loadObject returns a single
// mesh and loadAnimation a set of tracks.
class LoaderTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Names such as "m.qor" in the tests are looked up below this folder.
        INSTANCE(ResourceManager)->setRootDirectoryPath(m_folder.str() + "/");
    }
    void TearDown() override {
        SceneFixture::TearDown();
        // The manager goes after the scene, and the next test starts with a new one that does not
        // keep this root path.
        Singleton<ResourceManager>::destroyInstance();
    }
    void write(const std::string& name, const std::string& bytes) { writeFile(m_folder.path() / name, bytes); }
    static std::string parentName(Entity* entity) {
        // The placeholder lets a missing parent fail as a readable name mismatch; the entity
        // itself must not be null.
        return entity->getParent() ? entity->getParent()->getName() : std::string("<none>");
    }
    MeshDesc mesh(const std::string& name, const std::string& parent) {
        MeshDesc m = skinnedTriangle(name);
        m.parent = parent;
        // Without textures and bones the mesh exercises only the parent links: no texture is
        // looked up and no skeleton is built.
        m.textures.clear();
        m.bones.clear();
        return m;
    }

    TempFolder m_folder;
};

}  // namespace

TEST_F(LoaderTest, MeshesFormATreeUnderTheRoot) {
    // B precedes its parent A in the file, so parents can be resolved only once all meshes are
    // known. "-none-", an unknown name and an empty name all lead to the root.
    write("m.qor", writeModel({mesh("B", "A"), mesh("A", "-none-"), mesh("C", "nobody"), mesh("D", "")}));
    Loader3D loader;
    RenderedObject3D* root = loader.load("m.qor");
    INSTANCE(EntityManager)->reattach();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "rootObj3D");
    EXPECT_EQ(parentName(root), "gui");
    Entity* a = root->getEntityNamed("A");
    Entity* b = root->getEntityNamed("B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(parentName(a), "rootObj3D");
    EXPECT_EQ(parentName(b), "A");
    EXPECT_EQ(parentName(root->getEntityNamed("C")), "rootObj3D");
    EXPECT_EQ(parentName(root->getEntityNamed("D")), "rootObj3D");
    // Children keep the file order.
    ASSERT_EQ(root->getChilds().size(), 3u);
    EXPECT_EQ(root->getChilds()[0]->getName(), "A");
    EXPECT_EQ(root->getChilds()[1]->getName(), "C");
}

TEST_F(LoaderTest, SelfParentsAndLoopsGoUnderTheRoot) {
    // Three kinds of loop: self names itself, P and Q name each other, and S, T and U form a ring.
    // R hangs on a loop without being part of it.
    write("loop.qor", writeModel({mesh("self", "self"), mesh("P", "Q"), mesh("Q", "P"), mesh("R", "P"),
                                   mesh("S", "T"), mesh("T", "U"), mesh("U", "S")}));
    Loader3D loader;
    RenderedObject3D* root = loader.load("loop.qor");
    INSTANCE(EntityManager)->reattach();
    for (const char* name : {"self", "P", "Q", "S", "T", "U"}) EXPECT_EQ(parentName(root->getEntityNamed(name)), "rootObj3D") << name;
    // Only the members of a loop are moved to the root; R keeps the parent it names.
    EXPECT_EQ(parentName(root->getEntityNamed("R")), "P");
    INSTANCE(EntityManager)->update(0.1f);  // the tree walks end
    root->updateGlobalState(nullptr, 1.f, false);
}

TEST_F(LoaderTest, MissingOrDamagedFileGivesAnEmptyRoot) {
    // The first 40 bytes of a valid model make a file that opens but ends too early.
    write("cut.qor", writeModel({mesh("A", "")}).substr(0, 40));
    Loader3D loader;
    for (const char* path : {"missing.qor", "cut.qor"}) {
        RenderedObject3D* root = loader.load(path);
        // The two calls report failure differently: load still returns a root, without children,
        // while loadObject returns null.
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getName(), "rootObj3D");
        INSTANCE(EntityManager)->reattach();
        EXPECT_TRUE(root->getChilds().empty()) << path;
        EXPECT_EQ(loader.loadObject(path, ""), nullptr);
    }
    EXPECT_TRUE(logged("QOR3dReader::read cannot open file at path missing.qor"));
}

TEST_F(LoaderTest, SingleObjectsByName) {
    MeshDesc second = skinnedTriangle("second");
    second.position[0] = 4.f;
    // The file holds radians and the entity degrees, so pi turns into 180 below.
    second.rotation[1] = 3.1415927f;
    second.color[1] = 0.5f;
    // Out of range on purpose: the loaded object's opacity must be clamped to 1.
    second.opacity = 3.f;
    write("m.qor", writeModel({mesh("first", ""), second}));
    Loader3D loader;
    // An empty name selects the first mesh in the file.
    RenderedObject3D* first = loader.loadObject("m.qor", "");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "first");
    RenderedObject3D* object = loader.loadObject("m.qor", "second");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getPosition(), Vector3(4.f, 0.f, 0.f));
    EXPECT_NEAR(object->getRotation().y, 180.f, 1e-4);
    EXPECT_EQ(object->getColor(), Colorf(1.f, 0.5f, 1.f, 1.f));
    EXPECT_FLOAT_EQ(object->getOpacity(), 1.f);
    ASSERT_EQ(object->getSurfaceCount(), 1);
    const Surface3D& surface = *object->getSurface(0);
    EXPECT_EQ(surface.indices, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(surface.vertices[0].getNormal(), Vector3(0.f, 0.f, 1.f));  // recomputed from the triangle
    EXPECT_EQ(surface.influences.size(), 6u);
    // The texture's loading failed quietly (no such file): the surface has what the manager gave.
    ASSERT_NE(object->getSkeleton(), nullptr);
    EXPECT_EQ(object->getSkeleton()->getBonesCount(), 2);
    EXPECT_EQ(object->getSkeleton()->getRootBone()->getName(), "root");
    EXPECT_TRUE(object->getSkeleton()->getBone(1)->m_ownTransform);
    EXPECT_EQ(first->getSkeleton(), nullptr);  // no bones: no skeleton
    EXPECT_EQ(loader.loadObject("m.qor", "third"), nullptr);
    INSTANCE(EntityManager)->reattach();
    // An object loaded singly gets no "rootObj3D" above it and falls under the gui root.
    EXPECT_EQ(parentName(object), "gui");
}

TEST_F(LoaderTest, AnimationsKeepTrackOrderAndMatrices) {
    std::vector<TrackDesc> tracks(2);
    tracks[0].name = "root";
    tracks[1].name = "tip";
    for (int i = 0; i < 3; ++i) {
        // One track moves and the other scales, so swapped or mixed tracks would show in the
        // matrices.
        tracks[0].frames.push_back(Matrix44::translation(Vector3(static_cast<float>(i), 0.f, 0.f)));
        tracks[1].frames.push_back(Matrix44::scaling(Vector3(1.f, static_cast<float>(i + 1), 1.f)));
    }
    write("a.anim", writeAnimation(tracks));
    write("empty.anim", writeAnimation({}));
    Loader3D loader;
    std::shared_ptr<Animation> animation = loader.loadAnimation("a.anim");
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->getTrackCount(), 2);
    EXPECT_EQ(animation->getTrack(0)->getName(), "root");
    EXPECT_EQ(animation->getTrack(1)->getFramesCount(), 3);
    EXPECT_EQ(animation->getTrack(1)->getFrame(2)->m_matrix, tracks[1].frames[2]);
    // A readable file without tracks gives null, just as a missing file does, so callers need only
    // one check.
    EXPECT_EQ(loader.loadAnimation("empty.anim"), nullptr);
    EXPECT_EQ(loader.loadAnimation("missing.anim"), nullptr);

    // Bound to a loaded skeleton: the bones take the tracks by name; the animation lives as long
    // as a skeleton or a bone needs it.
    write("m.qor", writeModel({skinnedTriangle("body")}));
    RenderedObject3D* body = loader.loadObject("m.qor", "body");
    std::weak_ptr<Animation> weak = animation;
    body->getSkeleton()->setAnimation(animation);
    // From here on the skeleton side alone keeps the animation alive.
    animation.reset();
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(body->getSkeleton()->getBone(1)->getFramesCount(), 3);
    EXPECT_EQ(body->getSkeleton()->getBone(1)->m_matrix, tracks[1].frames[0]);
    body->play();
    body->setMode(4);
    // Five updates on three frames in the looping mode take playback past the end and round again.
    for (int i = 0; i < 5; ++i) body->updateSelf(0.05f);
    body->destroy();
    // destroy takes effect here, so body must not be used afterwards; the skeleton and its hold on
    // the animation go with it.
    INSTANCE(EntityManager)->reattach();
    EXPECT_TRUE(weak.expired());
}

TEST_F(LoaderTest, TextureNamesStayInsideTheModelFolder) {
    // An absolute path, a climb out of the folder, a climb hidden behind a subfolder (a/.. cancels
    // out and the second .. leaves) and a path with backslashes.
    for (const char* name : {"/etc/passwd", "../../outside.png", "a/../../b.png", "\\share\\x.png"}) {
        MeshDesc m = mesh("escape", "");
        m.textures = {name, "fine.png"};
        write("sub/m.qor", writeModel({m}));
        Loader3D loader;
        RenderedObject3D* object = loader.loadObject("sub/m.qor", "");
        // A refused texture does not cost the mesh: the object still loads, only without a
        // texture.
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->getSurface(0)->texture) << name;  // the first name counts, and it was refused
        // The message contains the name, so one from an earlier round cannot satisfy this check.
        EXPECT_TRUE(logged(std::string("texture name '") + name + "' of mesh 'escape' is refused")) << name;
    }
}
