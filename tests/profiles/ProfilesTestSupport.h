#pragma once
// Shared helpers of the profiles tests: a decimal-comma locale for the number formats.
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/TestSupport.h"

namespace QORProfilesTest {

// Switches the process to German number formatting while it lives ("0,5"); when the system has
// no such locale it is built into a private folder with localedef. ok() is false when neither works.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        m_previous = std::setlocale(LC_ALL, nullptr);
        if (tryLocale()) return;
        m_folder.reset(new QORTest::TempFolder("qor-locale"));
        const std::string command = "localedef -i de_DE -f UTF-8 '" + m_folder->str() + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        setenv("LOCPATH", m_folder->str().c_str(), 1);
        m_setPath = true;
        tryLocale();
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_ALL, m_previous.c_str());
        if (m_setPath) unsetenv("LOCPATH");
    }
    bool ok() const { return m_ok; }

private:
    bool tryLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                m_ok = std::localeconv()->decimal_point[0] == ',';
                if (m_ok) return true;
            }
        }
        return false;
    }

    std::string m_previous;
    std::unique_ptr<QORTest::TempFolder> m_folder;
    bool m_setPath = false;
    bool m_ok = false;
};

}  // namespace QORProfilesTest
