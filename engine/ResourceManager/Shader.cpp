/*
 * Builds a render system program from two shader texts and keeps the named parameter values that
 * belong to it. load() reads and splits the text, and postLoad() then compiles it and looks up the
 * fixed attribute and colour locations, so the texts must be set first, by load() or
 * setProgramTexts(). The setters store values under a name and upload nothing. The program handle
 * is paired with the context generation that made it, and it is deleted just while that generation
 * is current. reload() compiles the texts already held and does not read the file again.
 */
#include "ResourceManager/Shader.h"

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

Shader::Shader(const std::string& relativePath, const std::string& fullPath) : Resource(relativePath, fullPath) {}

Shader::Shader() : Resource("(default shader)", "(default shader)") {}

Shader::~Shader() {
    m_parameters.clear();
    // After the context is re-created the same number may name another program, so a handle from
    // an older generation is dropped without a delete call.
    if (m_program != 0 && m_programGeneration == RenderSystem::getContextGeneration()) {
        if (RenderSystem* renderSystem = RenderSystem::getInstance()) renderSystem->deleteShaderHandle(m_program);
    }
    m_program = 0;
}

bool Shader::splitProgramText(const std::string& text, std::string& vertex, std::string& pixel) {
    vertex.clear();
    pixel.clear();
    const size_t vs = text.find(";vs");
    const size_t ps = text.find(";ps");
    // The ";ps" marker must start after the whole ";vs" marker. For ";vsA;psB", vs is 0 and ps is
    // 4, so the vertex text is "A" and the pixel text is "B".
    if (vs == std::string::npos || ps == std::string::npos || ps < vs + 3) {
        QOR_ASSERT(0);
        QOR_LOG_ERROR("Shader text without ';vs' followed by ';ps' markers.");
        return false;
    }
    vertex = text.substr(vs + 3, ps - (vs + 3));
    pixel = text.substr(ps + 3);
    return true;
}

void Shader::setProgramTexts(const std::string& vertex, const std::string& pixel) {
    m_vertexText = vertex;
    m_pixelText = pixel;
}

void Shader::load() {
    Ptr<DataStream> shaderStream = openDataStream();
    QOR_ASSERT(shaderStream != NULL);
    std::string text;
    if (shaderStream) text = shaderStream->readAsText();
    // readAsText keeps trailing zero characters for bytes not delivered; cut there.
    const size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    // A stream that failed to open arrives here as empty text and takes the same path as a file
    // without markers.
    splitProgramText(text, m_vertexText, m_pixelText);
}

void Shader::postLoad() {
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem) return;
    // A program of this context is replaced; one of an older context died with it.
    if (m_program != 0 && m_programGeneration == RenderSystem::getContextGeneration())
        renderSystem->deleteShaderHandle(m_program);
    m_program = 0;
    renderSystem->createShaderHandle(m_program, m_vertexText.c_str(), m_pixelText.c_str());
    // Must be recorded together with the handle, because later deletes compare against it.
    m_programGeneration = RenderSystem::getContextGeneration();
    m_vertPositionLocation = renderSystem->getAttribLocation(m_program, "vert_position");
    m_texCoordsLocation = renderSystem->getAttribLocation(m_program, "tex_coords");
    m_normalsLocation = renderSystem->getAttribLocation(m_program, "g_normals");
    m_colorLocation = renderSystem->getUniformLocation(m_program, "g_color");
}

void Shader::reload() {
    postLoad();  // drops or deletes the old program, by the context that made it
    if (RenderSystem* renderSystem = RenderSystem::getInstance()) {
        for (auto& entry : m_parameters)
            entry.second->location = renderSystem->getUniformLocation(m_program, entry.first.c_str());
    }
    // Fired last, so listeners already see the new program and locations.
    onReloaded.notify(this);
}

// Finds the entry or creates it, so the setters can't fail on an unknown name. The location is
// looked up once, at creation, and afterwards refreshed by reload().
Shader::Parameter& Shader::parameter(const std::string& name) {
    auto it = m_parameters.find(name);
    if (it != m_parameters.end()) return *it->second;
    auto created = std::make_unique<Parameter>();
    if (RenderSystem* renderSystem = RenderSystem::getInstance())
        created->location = renderSystem->getUniformLocation(m_program, name.c_str());
    Parameter& result = *created;
    m_parameters.emplace(name, std::move(created));
    return result;
}

const Shader::Parameter* Shader::findParameter(const std::string& name) const {
    auto it = m_parameters.find(name);
    return it == m_parameters.end() ? nullptr : it->second.get();
}

// Like the other setters, this changes the type and one value; fields left by an earlier type stay
// set but no longer count.
void Shader::setInt(const std::string& name, int value) {
    Parameter& p = parameter(name);
    p.type = Parameter::Int;
    p.intValue = value;
}

void Shader::setFloat(const std::string& name, float value) {
    Parameter& p = parameter(name);
    p.type = Parameter::Float;
    p.floatValue = value;
}

void Shader::setMatrix(const std::string& name, const Matrix44* matrix) {
    Parameter& p = parameter(name);
    p.type = Parameter::Matrix;
    p.matrixRef = matrix;
}

void Shader::setMatrixValue(const std::string& name, const Matrix44& matrix) {
    Parameter& p = parameter(name);
    p.type = Parameter::Matrix;
    p.matrixValue = matrix;
    // Points into the parameter itself, which is heap-allocated and so keeps its address while the
    // map grows.
    p.matrixRef = &p.matrixValue;
}

void Shader::setTexture(const std::string& name, Texture* texture) {
    Parameter& p = parameter(name);
    p.type = Parameter::TextureType;
    p.texture = texture;  // takes the new reference, releases the old one
}

void Shader::setMatrixSemantic(const std::string& name, MatrixSemantic semantic) {
    Parameter& p = parameter(name);
    p.type = Parameter::Semantic;
    p.semantic = semantic;
}

// Keeps the address of value, so the variable must outlive the parameter and a temporary must not
// be passed.
void Shader::setIntByRef(const std::string& name, const int& value) {
    Parameter& p = parameter(name);
    p.type = Parameter::IntByRef;
    p.intRef = &value;
}

void Shader::setFloatByRef(const std::string& name, const float& value) {
    Parameter& p = parameter(name);
    p.type = Parameter::FloatByRef;
    p.floatRef = &value;
}

}  // namespace QOREngine
