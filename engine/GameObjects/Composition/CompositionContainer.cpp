/*
 * Runs a composition script and attaches the sequences of its top-level functions as children. The
 * script is both executed and read as text: the text tells which functions no line calls, and a
 * callback turns each of those names into a sequence. Sequences are kept by name together with a
 * watch on their destruction, so that an entry goes away with its sequence. Problems are logged
 * and skipped rather than passed to the caller.
 */
#include "GameObjects/Composition/CompositionContainer.h"

#include <algorithm>

#include "Core/Log/Log.h"
#include "GameObjects/Composition/CompositionSequence.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"

namespace QOREngine {

CompositionContainer::CompositionCall CompositionContainer::s_call;

namespace {
const char* const kDefinitionMark = " = function()";
}  // namespace

CompositionContainer::CompositionContainer(const std::string& scriptPath) : m_scriptPath(scriptPath) {
    m_name = "CompositionContainer";
    // Practically never hit: a 0.1 square around the origin.
    setBoundingBox(Rectangle<float>(Vector2<float>(-0.05f, -0.05f), Vector2<float>(-0.05f, 0.05f),
                                    Vector2<float>(0.05f, 0.05f), Vector2<float>(0.05f, -0.05f)));
}

CompositionContainer::~CompositionContainer() {
    // The watches hold a bare pointer to this container, so a sequence that outlives it must no
    // longer reach them.
    for (auto& watch : m_watches) watch.second.remove();
}

std::vector<std::string> CompositionContainer::findTopLevelCompositions(const std::string& text) {
    // Lines end at every line feed and every carriage return; empty lines stay.
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);

    std::map<std::string, bool> called;
    for (const std::string& l : lines) {
        // Only this exact spacing counts as a definition; the name is what stands before it, with
        // the spaces removed.
        const size_t mark = l.find(kDefinitionMark);
        if (mark == std::string::npos) continue;
        std::string name = l.substr(0, mark);
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        called.emplace(name, false);
    }
    for (auto& entry : called) {
        const std::string call = entry.first + "()";
        for (const std::string& l : lines) {
            // A plain text search over all lines: if the body of menu contains intro(), only menu
            // is top-level. A call inside a script comment, or one that merely ends in the name,
            // such as playintro(), counts too.
            if (l.find(call) != std::string::npos) {
                entry.second = true;
                break;
            }
        }
    }
    std::vector<std::string> names;
    // Names come out in the map's sorted order, not the script's, and a name defined twice appears
    // once.
    for (const auto& entry : called)
        if (!entry.second) names.push_back(entry.first);
    return names;
}

void CompositionContainer::build(const CompositionCall& call) {
    assertValidity();
    // The script runs first so that its functions are defined before the callback is asked for
    // them by name.
    INSTANCE(ScriptManager)->doFile(m_scriptPath);
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(m_scriptPath);
    if (!stream) {
        INSTANCE(Log)->error("CompositionContainer: the composition script '%s' cannot be read.", m_scriptPath.c_str());
        return;
    }
    const std::string text = stream->readAsText();
    for (const std::string& name : findTopLevelCompositions(text)) {
        CompositionSequence* sequence = call ? call(name) : nullptr;
        if (!sequence) {
            INSTANCE(Log)->error("CompositionContainer: composition '%s' of '%s' gave no sequence; skipped.",
                                 name.c_str(), m_scriptPath.c_str());
            continue;
        }
        // A sequence on its way to destruction would be kept past its end.
        if (sequence->hasDescendant(this) || sequence->isGoing() || m_compositions.count(name)) {
            INSTANCE(Log)->error("CompositionContainer: composition '%s' of '%s' cannot be attached; skipped.",
                                 name.c_str(), m_scriptPath.c_str());
            continue;
        }
        sequence->attachTo(this);
        m_compositions[name] = sequence;
        // The name is captured by value because the watch outlives the list this loop goes
        // through.
        m_watches[name] = sequence->onDestroy.addWatch([this, name](Entity*) {
            m_compositions.erase(name);
            m_watches.erase(name);
        });
    }
}

CompositionSequence* CompositionContainer::getComposition(const std::string& name) const {
    auto it = m_compositions.find(name);
    return it == m_compositions.end() ? nullptr : it->second;
}

CompositionContainer* CreateCompositionContainer(const std::string& path) {
    CompositionContainer* container = new CompositionContainer(path);
    // A failed build is only logged, so the caller gets a container even when it holds no
    // compositions.
    container->build(CompositionContainer::getCompositionCall());
    return container;
}

}  // namespace QOREngine
