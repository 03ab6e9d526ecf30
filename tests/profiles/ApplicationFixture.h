#pragma once
// The application started and stopped as the game starts it, on a data folder of its own, with
// the players' storage under a temporary XDG data home.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "Main/IPlatform.h"
#include "app/AppTestSupport.h"
#include "support/TestSupport.h"

namespace QORProfilesTest {

class ApplicationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QOREngine::IPlatform::setMessageBoxHandler([](const std::string&, const std::string&) {});
        descriptor = QORAppTest::testDescriptor(title);
    }
    void TearDown() override {
        stop();
        QOREngine::IPlatform::setMessageBoxHandler(nullptr);
    }
    // The game hook runs the data folder's Data/Scripts/Init.lua.
    void start() {
        app = new QORAppTest::TestApp(descriptor);
        app->getPlatform()->setResourcesDirectoryPath(data.str() + "/");
        app->initApplication();
    }
    void stop() {
        delete app;
        app = nullptr;
    }

    // A title of the test's own: tests never share a lock or a storage folder.
    const std::string title = "QOR Profiles Test " + std::to_string(getpid());
    QORTest::TempFolder home{"qor-profiles-home"};
    QORTest::TempFolder runtime{"qor-profiles-runtime"};
    QORTest::TempFolder data{"qor-profiles-data"};
    QORAppTest::ScopedEnv dataHome{"XDG_DATA_HOME", home.str().c_str()};
    QORAppTest::ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.str().c_str()};
    QORAppTest::ScopedEnv audio{"ALSOFT_DRIVERS", "null"};
    QOREngine::QORApplicationDescriptor descriptor;
    QORAppTest::TestApp* app = nullptr;
};

}  // namespace QORProfilesTest
