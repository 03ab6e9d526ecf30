// The resource manager's rendering resources: textures, empty textures and shaders by path,
// the texture memory questions and log, and making them all again on a new rendering context.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "Core/Assert.h"
#include "Core/Entity/Entity.h"
#include "Core/Log/Log.h"
#include "GameObjects/RenderedObject.h"
#include "GameObjects/TextEntity.h"
#include "Render/Surface.h"
#include "Render/TextImageAtlas.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Font.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

namespace {

uint32_t saturated(uint64_t bytes) {
    return bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(bytes);
}

uint64_t objectTextureBytes(RenderedObject* ro) {
    // A text drawn from the shared text image pages counts the texture its image alone would
    // take, not the whole page it shares.
    const TextImageSlot* slot = ro->isOfKind(QORKindText) ? static_cast<TextEntity*>(ro)->getImageSlot() : nullptr;
    uint64_t sum = 0;
    const uint32_t count = ro->getSurfacesCount();
    for (uint32_t i = 0; i < count; ++i) {
        Surface* surface = ro->getSurface(i);
        Texture* texture = surface ? surface->getTexture() : nullptr;
        if (slot && texture == slot->getTexture())
            sum += slot->getOwnDataSize();
        else if (texture && texture->isReady())
            sum += texture->getDataSize();
    }
    return sum;
}

uint64_t treeTextureBytes(Entity* entity) {
    uint64_t sum = 0;
    if (entity->isOfKind(QORKindRenderedObject)) sum += objectTextureBytes(static_cast<RenderedObject*>(entity));
    for (Entity* child : entity->getChilds())
        if (child) sum += treeTextureBytes(child);
    return sum;
}

// The keys of empty textures: unique for the life of the process (an address could be reused
// by a later texture while a script still remembers the old key).
std::string emptyTextureKey(const std::string& name) {
    static std::atomic<uint64_t> serial{0};
    char key[32];
    std::snprintf(key, sizeof(key), "0x%08" PRIx64, serial.fetch_add(1) + 1);
    return key + name;
}

std::vector<Ptr<Texture>> texturesOf(ResourceCache& cache) {
    std::vector<Ptr<Texture>> textures;
    for (const Ptr<Resource>& resource : cache.liveResources()) {
        Texture* texture = dynamic_cast<Texture*>(resource.get());
        QOR_ASSERT(texture != NULL);
        if (texture) textures.emplace_back(texture);
    }
    return textures;
}

}  // namespace

Ptr<Texture> ResourceManager::getTexture(const std::string& relativePath, bool instant) {
    return getResource<Texture>(m_textures, relativePath, instant);
}

Ptr<Shader> ResourceManager::getShader(const std::string& relativePath) {
    return getResource<Shader>(m_shaders, relativePath, true);
}

Ptr<Texture> ResourceManager::createEmptyTexture(const Vector2<int>& size, PixelFormat format,
                                                 const std::string& name) {
    if (!QOR_CHECK(size.x > 0 && size.y > 0)) return Ptr<Texture>();
    const std::string key = emptyTextureKey(name);
    Ptr<Texture> texture(new Texture(size, format, key));
    m_emptyTextures->insert(key, texture.get());
    texture->postLoad();
    texture->setReady(true);
    return texture;
}

void ResourceManager::holdTexture(const Ptr<Texture>& texture) {
    if (texture) m_heldTextures.push_back(Ptr<Resource>(texture.get()));
}

uint32_t ResourceManager::GetEntityTexturesMemoryUsage(RenderedObject* ro) {
    if (!QOR_CHECK(ro != NULL)) return 0;
    return saturated(objectTextureBytes(ro));
}

uint32_t ResourceManager::GetEntityTreeTexturesMemoryUsage(Entity* root) {
    if (!QOR_CHECK(root != NULL)) return 0;
    return saturated(treeTextureBytes(root));
}

void ResourceManager::logTextureMemoryUsage() {
    std::vector<Ptr<Texture>> textures = texturesOf(*m_textures);
    for (Ptr<Texture>& texture : texturesOf(*m_emptyTextures)) textures.push_back(std::move(texture));
    std::stable_sort(textures.begin(), textures.end(), [](const Ptr<Texture>& a, const Ptr<Texture>& b) {
        return a->getDataSize() > b->getDataSize();
    });
    const std::string rule(104, '-');
    LogBuffer block;  // one block, not interleaved with other rows
    QOR_LOG_INFO("Texture memory usage:  %s", rule.c_str());
    uint64_t total = 0;
    for (const Ptr<Texture>& texture : textures) {
        const Vector2<int>& image = texture->getOriginalSize();
        const Vector2<int>& allocation = texture->getTextureSize();
        const int kilobytes = static_cast<int>(texture->getDataSize() / 1024);
        total += texture->getDataSize();
        if (image == allocation)
            QOR_LOG_INFO("%5d kB  |  '%s'  %dx%d", kilobytes, texture->getRelativePath().c_str(), allocation.x,
                         allocation.y);
        else
            QOR_LOG_INFO("%5d kB  |  '%s'  %dx%d  (from %dx%d)", kilobytes, texture->getRelativePath().c_str(),
                         allocation.x, allocation.y, image.x, image.y);
    }
    QOR_LOG_INFO("Overall: %d MB  %s", static_cast<int>(total / 1048576), rule.c_str());
}

void ResourceManager::reloadRenderingResources() {
    // The memory count is not zeroed here: each re-made texture takes its own bytes out and
    // counts its new upload, so textures made outside the caches stay counted correctly.
    for (const Ptr<Texture>& texture : texturesOf(*m_textures))
        if (texture->isReady()) texture->reload();
    for (const Ptr<Texture>& texture : texturesOf(*m_emptyTextures)) {
        QOR_ASSERT(texture->isReady());
        texture->recreateEmpty();
    }
    for (const Ptr<Resource>& resource : m_shaders->liveResources()) {
        Shader* shader = dynamic_cast<Shader*>(resource.get());
        QOR_ASSERT(shader != NULL);
        if (shader && shader->isReady()) shader->reload();
    }
    reloadBuiltInResources();
    QOR_LOG_DEBUG("resources", "Rendering resources reloaded; texture memory %u bytes.", getTextureMemoryUsage());
}

}  // namespace QOREngine
