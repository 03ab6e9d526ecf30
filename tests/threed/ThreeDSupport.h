#pragma once
// Shared fixture of the 3D tests that need no window: a fresh entity manager per test and the
// log captured.
#include <gtest/gtest.h>

#include <memory>

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GameObjects/3D/Skeleton.h"

namespace QORThreeDTest {

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override { INSTANCE(QOREngine::EntityManager); }
    void TearDown() override { QOREngine::Singleton<QOREngine::EntityManager>::destroyInstance(); }
    bool logged(const std::string& piece) { return m_log.getContent().find(piece) != std::string::npos; }

    QOREngine::LogBuffer m_log;
};

// A built skeleton of two bones: the root (id 0) at rest, and its child (id 1) moved by the
// given offset through its own transform.
inline std::shared_ptr<QOREngine::Skeleton> twoBoneSkeleton(const QOREngine::Vector3& offset) {
    auto skeleton = std::make_shared<QOREngine::Skeleton>();
    QOREngine::Bone* root = skeleton->addBone();
    root->m_id = 0;
    QOREngine::Bone* moved = skeleton->addBone();
    moved->m_id = 1;
    moved->m_parentId = 0;
    moved->m_ownTransform = true;
    moved->m_scale = QOREngine::Vector3(1.f, 1.f, 1.f);
    moved->m_position = offset;
    skeleton->build();
    return skeleton;
}

}  // namespace QORThreeDTest
