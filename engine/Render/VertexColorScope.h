#pragma once
// While a scope lives, the objects handed to the render system keep their own colours per point
// in what the batch collects: objects that differ only in colour (the particles of an emitter)
// go out in one draw call. Every other rule of collecting stays. Scopes do not nest.
namespace QOREngine {

class RenderSystem;
class RenderSystemOGL;

class VertexColorScope {
public:
    explicit VertexColorScope(RenderSystem* renderSystem);
    ~VertexColorScope();
    VertexColorScope(const VertexColorScope&) = delete;
    VertexColorScope& operator=(const VertexColorScope&) = delete;

private:
    RenderSystemOGL* m_system = nullptr;
};

}  // namespace QOREngine
