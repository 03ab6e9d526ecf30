#pragma once
// Shared fixture of the 3D tests that need no window: a fresh entity manager per test and the
// log captured.
#include <gtest/gtest.h>

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"

namespace QORThreeDTest {

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override { INSTANCE(QOREngine::EntityManager); }
    void TearDown() override { QOREngine::Singleton<QOREngine::EntityManager>::destroyInstance(); }
    bool logged(const std::string& piece) { return m_log.getContent().find(piece) != std::string::npos; }

    QOREngine::LogBuffer m_log;
};

}  // namespace QORThreeDTest
