// The entry function: fills the start-up settings and runs the game.
#include <cstdlib>
#include <filesystem>

#include "Core/Log/Log.h"
#include "Main/QORApplicationDescriptor.h"

using namespace QOREngine;

int main(int argc, char** argv) {
    QORApplicationDescriptor descriptor;
    descriptor.m_title = "Quillmere Ostrowyn";
    descriptor.m_width = 1366;
    descriptor.m_height = 768;
    descriptor.m_baseWorldWidth = 1024;
    descriptor.m_baseWorldHeight = 768;
    descriptor.m_fullscreen = true;
    descriptor.m_verticalSync = false;
    descriptor.readSecretsFromEnvironment();
    QORApplicationDescriptor::setActive(&descriptor);

    const char* home = std::getenv("XDG_DATA_HOME");
    std::filesystem::path storage = home && *home ? std::filesystem::path(home)
                                                  : std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : ".") /
                                                        ".local/share";
    storage /= "QOR Game Studios/" + descriptor.m_title;
    INSTANCE(Log)->init((storage / "logs").string());
    INSTANCE(Log)->info("Production Name - %s", descriptor.m_title.c_str());
    QORApplicationDescriptor::setActive(nullptr);
    return 0;
}
