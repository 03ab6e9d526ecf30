#pragma once
// One GPU program: a GLSL vertex and pixel program held as text in one file (";vs" then the
// vertex text, ";ps" then the pixel text), compiled by the render system when the resource
// becomes ready (only when the application turns shaders on), plus named parameters the
// renderer uploads before each draw.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Core/Math/Matrix44.h"
#include "ResourceManager/Resource.h"

namespace QOREngine {

class Texture;

class Shader : public Resource {
public:
    enum MatrixSemantic {
        EMatrixWorld = 0,
        EMatrixProj = 1,
        EMatrixView = 2,
        EMatrixWorldProj = 3,
        EMatrixWorldViewProj = 4,
        EMatrixViewProj = 5,
        EMatrixWorldInverseTransposed = 6,
    };

    struct Parameter {
        enum Type { Int = 0, Float = 1, Matrix = 2, TextureType = 3, Semantic = 4, IntByRef = 5, FloatByRef = 6 };
        Type type = Int;
        int location = -1;
        int intValue = 0;
        const int* intRef = nullptr;
        float floatValue = 0.f;
        const float* floatRef = nullptr;
        const Matrix44* matrixRef = nullptr;  // C++ callers: not owned
        Matrix44 matrixValue;                 // the copy behind matrixRef for script callers
        MatrixSemantic semantic = EMatrixWorld;
        Ptr<Texture> texture;
    };

    Shader(const std::string& relativePath, const std::string& fullPath);
    // A built-in shader: the creator sets both texts and calls postLoad().
    Shader();
    ~Shader() override;

    void load() override;
    void postLoad() override;
    // Rebuilds the program (after the GL context was re-created, or on request in the same
    // context, whose old program is deleted) and looks every location up again; fires
    // onReloaded when anything is connected.
    void reload();

    // Splits a shader file's text at the first ";vs" and ";ps" markers. A missing marker gives
    // two empty texts (logged), so no program is built.
    static bool splitProgramText(const std::string& text, std::string& vertex, std::string& pixel);
    void setProgramTexts(const std::string& vertex, const std::string& pixel);

    void setInt(const std::string& name, int value);
    void setFloat(const std::string& name, float value);
    // Keeps the pointer: the matrix must outlive the parameter (C++ callers).
    void setMatrix(const std::string& name, const Matrix44* matrix);
    // Stores a copy (script callers).
    void setMatrixValue(const std::string& name, const Matrix44& matrix);
    void setTexture(const std::string& name, Texture* texture);
    void setMatrixSemantic(const std::string& name, MatrixSemantic semantic);
    void setIntByRef(const std::string& name, const int& value);
    void setFloatByRef(const std::string& name, const float& value);

    uint32_t getProgram() const { return m_program; }
    const std::string& getVertexProgramText() const { return m_vertexText; }
    const std::string& getPixelProgramText() const { return m_pixelText; }
    const std::map<std::string, std::unique_ptr<Parameter>>& getParameters() const { return m_parameters; }
    const Parameter* findParameter(const std::string& name) const;
    int getVertPositionLocation() const { return m_vertPositionLocation; }
    int getTexCoordsLocation() const { return m_texCoordsLocation; }
    int getNormalsLocation() const { return m_normalsLocation; }
    int getColorLocation() const { return m_colorLocation; }

private:
    Parameter& parameter(const std::string& name);

    uint32_t m_program = 0;
    uint32_t m_programGeneration = 0;  // the rendering context generation that made m_program
    std::string m_vertexText;
    std::string m_pixelText;
    std::map<std::string, std::unique_ptr<Parameter>> m_parameters;
    int m_vertPositionLocation = 0;
    int m_texCoordsLocation = 0;
    int m_normalsLocation = 0;
    int m_colorLocation = 0;
};

}  // namespace QOREngine
