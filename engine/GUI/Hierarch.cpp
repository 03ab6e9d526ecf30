/*
 * Builds the entity inspector on its first opening and then reuses it, hiding and showing one
 * layer. Opening walks the entity tree and makes a tree row for each entity reached, closing
 * destroys those rows. Selecting a row leads to switchTarget, which stores the target and enables
 * the buttons that suit it. The layer's update then drops rows whose entity has gone and writes
 * the target's description into the panel. Rows, target and controls are shared by these steps as
 * liveness handles, so a pointer is taken from a handle after checking that its object lives.
 */
#include "GUI/Hierarch.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "AudioManager/AudioTrack.h"
#include "AudioManager/SFXTrack.h"
#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Input/ScreenFocus.h"
#include "Core/Log/Log.h"
#include "GUI/ButtonEntity.h"
#include "GUI/TreeViewEntity.h"
#include "GUI/TreeViewItem.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowLayerEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Main/IWindow.h"
#include "ResourceManager/Font.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "VideoDecoder/VideoDecoder.h"
#include "VideoDecoder/VideoEntity.h"

namespace QOREngine {

namespace {

// Kept through closings, so a second opening finds the same controls. A dead layer marks the
// object as stale, and ShowAndHighlight then replaces it.
Hierarch* g_hierarch = nullptr;
// Also the mark that isHighlighted looks for, so a label given the same red, green and blue
// elsewhere would count as highlighted.
const Colorf kHighlight(1.0f, 0.3f, 0.3f, 1.0f);
const char kSeparator[] = "----------------------------------------\n";

std::string lower(std::string text) {
    // The cast to unsigned char is required: tolower is undefined for negative values other than
    // EOF, and a plain char can be negative for bytes above 127. Text is handled byte by byte, so
    // multi-byte letters are not folded as letters.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Declared apart from its definition because GCC takes the attribute on a declaration. It lets the
// compiler check the arguments against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    // Output beyond 511 characters is cut. Names, paths and texts, which have no length limit, are
    // therefore joined as strings in describe and not passed through here.
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

std::string number(float value) {
    char buffer[64];
    // %g drops trailing zeros and keeps six significant digits: 22.0 becomes "22" and 0.5 stays
    // "0.5".
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// The search starts with the entity itself, so a caller interested in ancestors alone passes the
// parent. A null start gives null.
template <class Test>
Entity* findAncestor(Entity* entity, Test test) {
    for (Entity* e = entity; e; e = e->getParent())
        if (test(e)) return e;
    return nullptr;
}

}  // namespace

Hierarch* Hierarch::existing() { return g_hierarch; }

void Hierarch::destroyInstance() {
    // Frees the handles and the row list but no entity. The callbacks added in the constructor
    // hold this object's address, so the inspector's entities must not update or take input after
    // this.
    delete g_hierarch;
    g_hierarch = nullptr;
}

// Makes the layer, tree, panel and buttons once, without any rows; open adds those. The callbacks
// capture this, so the object has to outlive the last press, selection or update of these
// entities.
Hierarch::Hierarch() {
    EntityManager* entities = INSTANCE(EntityManager);
    WindowLayerEntity* layer = INSTANCE(WindowManager)->createLayer();
    layer->setName("Hierarch.WL");
    layer->attachTo(entities->getTopRoot());
    layer->setOrder(-1.0f);
    // Starts closed: these are the same three switches that open turns on and close turns off
    // again.
    layer->setActive(false);
    layer->setVisible(false);
    layer->setRespondable(false);
    m_layer = LuaCheckedPtr<WindowLayerEntity>(layer);
    WindowEntity* window = layer->createWindow();
    window->setName("Hierarch.W");
    m_window = LuaCheckedPtr<WindowEntity>(window);

    const Vector2<float> world = IWindow::currentBaseWorldSize();
    // The inset left half, and its rightmost 500 units for the tree.
    const float left = 5.0f, top = 5.0f, width = world.x * 0.5f - 10.0f, height = world.y - 10.0f;
    // With a world of 1920 by 1080 the left half is 950 wide and 1070 high, so the tree takes 500
    // units from x = 455 to 955. With a world 800 wide the half is 390, and the tree fills it from
    // x = 5.
    const float treeWidth = std::min(500.0f, width);
    const float treeLeft = left + width - treeWidth;
    TreeViewEntity* tree = createTreeView(
        Rectangle<float>(Vector2<float>(treeLeft, top), Vector2<float>(treeLeft + treeWidth, top + height)), window);
    tree->setName("Hierarch.tree");
    window->registerControl(tree);
    m_treeView = LuaCheckedPtr<TreeViewEntity>(tree);

    // A square of 30 units, 16 in from the tree's right edge and 4 below its top. In the 1920 by
    // 1080 example it covers x 909 to 939 and y 9 to 39.
    ButtonEntity* closeButton = createDefaultButtonAt(Rectangle<float>(
        Vector2<float>(treeLeft + treeWidth - 46.0f, top + 4.0f), Vector2<float>(treeLeft + treeWidth - 16.0f, top + 34.0f)));
    closeButton->setName("Hierarch.close");
    closeButton->attachTo(window);
    window->registerControl(closeButton);
    closeButton->setText("X");
    closeButton->onPress.add([this](Entity*, ScreenFocusInfo*) { close(); });

    // The panel starts 10 units right of the tree and is as wide as it: x 965 to 1465 in the same
    // example.
    const float infoLeft = treeLeft + treeWidth + 10.0f;
    SpriteEntity* background = new SpriteEntity();
    background->setName("Hierarch.info");
    background->setOpacity(0.7f);
    background->setSize(Vector2<float>(treeWidth, height));
    background->attachTo(window);
    // With the hot spot at 0, 0 the position below names the panel's top left corner.
    background->setHotSpot(Vector2<float>(0.0f, 0.0f));
    background->setPosition(Vector2<float>(infoLeft, top));
    m_infoBackground = LuaCheckedPtr<SpriteEntity>(background);

    TextEntity* info = new TextEntity();
    info->setName("Hierarch.text");
    // Attached to the window and not to the background, so the background's opacity of 0.7 cannot
    // be handed down to the text.
    info->attachTo(window);
    // The 40 units above the text leave room for the button row, which ends 29 units below the
    // panel's top.
    info->setPosition(Vector2<float>(infoLeft + 10.0f, top + 40.0f));
    info->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    info->setHotSpotType(TextEntity::ETextHotSpotTypeLeftTop);
    info->setColor(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
    // A height of 0 sets no limit downwards; describe reads a zero bound the same way.
    info->setBounds(treeWidth - 10.0f, 0.0f);
    info->setFontSize(22.0f);
    m_infoText = LuaCheckedPtr<TextEntity>(info);

    // The two arrays run in parallel: label i goes with handle i. A further button needs an entry
    // in both and a higher loop bound.
    const char* labels[] = {"Visible", "Respond", "Play"};
    LuaCheckedPtr<ButtonEntity>* slots[] = {&m_visibleButton, &m_respondButton, &m_playButton};
    for (int i = 0; i < 3; ++i) {
        // Buttons 100 wide with gaps of 10 start at x = 5, 115 and 225.
        const float x = 5.0f + 110.0f * i;
        ButtonEntity* button = createDefaultButtonAt(Rectangle<float>(Vector2<float>(x, 5.0f), Vector2<float>(x + 100.0f, 29.0f)));
        button->setName(std::string("Hierarch.") + labels[i]);
        button->attachTo(background);
        button->setText(labels[i]);
        // Nothing is selected yet, so the buttons stay dead until switchTarget enables those that
        // suit the target.
        button->setRespondable(false);
        *slots[i] = LuaCheckedPtr<ButtonEntity>(button);
    }
    m_visibleButton.rawPointer()->onPress.add([this](Entity*, ScreenFocusInfo*) { toggleVisible(); });
    m_respondButton.rawPointer()->onPress.add([this](Entity*, ScreenFocusInfo*) { toggleRespond(); });
    m_playButton.rawPointer()->onPress.add([this](Entity*, ScreenFocusInfo*) { togglePlay(); });

    // A selection changes the target and the buttons but not the text, which follows when the
    // layer's next update runs displayTargetInfo.
    tree->onItemSelected.add([this](TreeViewItem* item) { switchTarget(item); });
    layer->getHotkeySignal(Hotkey_Raw(KeyEscape)).add([this](Hotkey) { close(); });
    layer->onUpdate.add([this](Entity*, float) { displayTargetInfo(); });
}

void Hierarch::ShowAndHighlight(std::vector<std::string>& params) {
    // A tree torn down and built again (tests, a new context) leaves an inspector of dead entities.
    if (g_hierarch && !g_hierarch->m_layer.isAlive()) destroyInstance();
    // The layer with the keyboard now: making the inspector's layer (its first opening) already
    // activates that layer.
    WindowManager* manager = WindowManager::existing();
    WindowLayerEntity* keyboard = manager ? manager->getActiveLayer() : nullptr;
    if (!g_hierarch) g_hierarch = new Hierarch();
    g_hierarch->open(params.empty() ? std::string() : params[0], keyboard);
}

// The layer's visibility is the sole record of being open, so open and close must keep changing
// it.
bool Hierarch::isOpen() const { return m_layer.isAlive() && m_layer.rawPointer()->isVisible(); }

// Fills the tree while the layer is still hidden, then shows it. A call while the inspector is
// open changes nothing, not even the filter; it has to be closed first.
void Hierarch::open(const std::string& filter, WindowLayerEntity* keyboard) {
    if (!m_layer.isAlive() || !m_treeView.isAlive() || isOpen()) return;
    // Given back to it on closing, when it still shows.
    m_keyboardBefore = LuaCheckedPtr<WindowLayerEntity>(keyboard != m_layer.rawPointer() ? keyboard : nullptr);
    const Entity* target = nullptr;
    // The pointed entity matters only without a filter. It is taken from the first screen focus,
    // and target stays null when there is no focus, nothing is pointed at or the responder is not
    // an entity; then no row is selected.
    if (filter.empty() && Singleton<InputDispatcher>::exists()) {
        std::vector<ScreenFocusInfo*> focuses = INSTANCE(InputDispatcher)->getScreenFocuses();
        if (!focuses.empty() && focuses.front() && focuses.front()->getPointedResponder())
            target = focuses.front()->getPointedResponder()->asEntity();
    }
    EntityManager* entities = INSTANCE(EntityManager);
    TreeViewItem* root = m_treeView.rawPointer()->getRootItem();
    // The filter is lowered once here and each name in addNode, which makes the match ignore case.
    // "_" is kept as the marker for sounds.
    const std::string lowered = filter == "_" ? filter : lower(filter);
    // The roots become sibling rows under the tree view's own root item; a null root is skipped.
    for (Entity* top : {entities->getGameRoot(), entities->getGuiRoot(), entities->getTopRoot()})
        if (top) addNode(top, root, lowered, target);
    WindowLayerEntity* layer = m_layer.rawPointer();
    layer->setActive(true);
    layer->setVisible(true);
    layer->setRespondable(true);
    if (m_window.isAlive()) layer->setWindowToTop(m_window.rawPointer(), nullptr);
    QOR_LOG_INFO("hierarch: %zu entities listed", m_rows.size());
}

// Adds the row for one entity and then, by recursion, those of its children. A parent's row
// therefore stands before its children's in m_rows, an order that dropDeadRows relies on when it
// goes backwards.
void Hierarch::addNode(Entity* entity, TreeViewItem* parent, const std::string& filter, const Entity* target) {
    TreeViewItem* item = new TreeViewItem(entity->getName());
    if (TextEntity* label = item->getLabel()) label->setFontSize(28.0f);
    item->m_isDraggable = false;
    parent->addItem(item);
    // Recorded before the selection below is announced, because switchTarget finds the entity by
    // searching m_rows for the item.
    m_rows.push_back(Row{LuaCheckedPtr<TreeViewItem>(item), LuaCheckedPtr<Entity>(entity)});
    bool highlight = false;
    // "_" chooses by type, other filters by a part of the name: "but" matches "CloseButton",
    // lowered to "closebutton". An empty filter highlights nothing.
    if (filter == "_") highlight = dynamic_cast<AudioTrack*>(entity) || dynamic_cast<SFXTrack*>(entity);
    else if (!filter.empty()) highlight = lower(entity->getName()).find(filter) != std::string::npos;
    if (highlight) {
        // The parent is expanded and not the item itself: that brings the matching row into view
        // without unfolding its own children.
        parent->setExpanded(true, true);
        if (TextEntity* label = item->getLabel()) label->setColor(kHighlight);
    }
    if (entity == target) {
        parent->setExpanded(true, true);
        // Selecting and announcing are separate calls; the announcement is what makes the entity
        // the target.
        item->selectItem(item);
        item->notifyItemSelected(item);
    }
    // The inspector's own tree gets a row but its children are not walked. They include the rows
    // being made, and listing each would add another without end.
    if (m_treeView.isAlive() && entity == m_treeView.rawPointer()) return;
    // The tree as the next frame will have it (the inspector's own layer, made by the first
    // opening, joins the top root only then); the walk must not follow changes the rows make.
    for (Entity* child : INSTANCE(EntityManager)->getNextFrameChildren(entity)) addNode(child, item, filter, target);
}

TreeViewItem* Hierarch::rowOf(const Entity* entity) const {
    // Liveness is tested before the addresses are compared, so a new entity placed at a destroyed
    // one's address does not match the old row.
    for (const Row& row : m_rows)
        if (row.entity.isAlive() && row.entity.rawPointer() == entity && row.item.isAlive()) return row.item.rawPointer();
    return nullptr;
}

bool Hierarch::isHighlighted(const TreeViewItem* row) {
    const TextEntity* label = row ? row->getLabel() : nullptr;
    if (!label) return false;
    const Colorf& c = label->getColor();
    // Exact comparison works because addNode assigns this very constant. Alpha is left out, so a
    // label that differs only in transparency still counts.
    return c.r == kHighlight.r && c.g == kHighlight.g && c.b == kHighlight.b;
}

// The controls stay for the next opening; only the rows go. The target is not cleared, so the next
// opening describes the same entity, if it still lives, until another row is selected.
void Hierarch::close() {
    // The keyboard, when the inspector has it, goes back to the layer that had it at the opening,
    // or, when that one has gone or hides (the console put away meanwhile), to the most recently
    // active layer that shows; never to a hidden one. A layer that took it since keeps it.
    WindowManager* manager = WindowManager::existing();
    if (manager && m_layer.isAlive()) {
        WindowLayerEntity* before = m_keyboardBefore.isAlive() ? m_keyboardBefore.rawPointer() : nullptr;
        manager->returnKeyboard(m_layer.rawPointer(), before);
    }
    m_keyboardBefore = LuaCheckedPtr<WindowLayerEntity>();
    if (m_treeView.isAlive()) {
        TreeViewItem* root = m_treeView.rawPointer()->getRootItem();
        // A copy of the list, since destroying an item may change the original while the loop
        // runs. Only the top rows are asked directly.
        const std::vector<TreeViewItem*> rows = root->getChildItems();
        m_quietSelection = true;
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) (*it)->destroyItem();
        m_quietSelection = false;
        // Removal may have moved the selection to another row; clearing it keeps the root from
        // naming one that is being destroyed.
        root->selectItem(nullptr);
    }
    // Cleared even when the tree view has already gone, so the next opening starts with an empty
    // list.
    m_rows.clear();
    if (m_layer.isAlive()) {
        WindowLayerEntity* layer = m_layer.rawPointer();
        layer->setActive(false);
        layer->setVisible(false);
        layer->setRespondable(false);
    }
}

// Reached from the tree's selection signal, by a user's choice or by addNode during the opening.
// It finds the entity by the item's address in m_rows.
void Hierarch::switchTarget(TreeViewItem* item) {
    if (m_quietSelection) return;
    Entity* entity = nullptr;
    for (const Row& row : m_rows)
        if (row.item.rawPointer() == item && row.entity.isAlive()) entity = row.entity.rawPointer();
    // Every row the inspector makes names a live entity (rows of gone ones are dropped first):
    // a selected row without one is a fault, reported, and the target stays as it was.
    if (!QOR_CHECK(entity != nullptr && "the selected inspector row has no entity behind it")) return;
    m_target = LuaCheckedPtr<Entity>(entity);
    // The top root and its ancestors keep their looks: hiding them would hide the inspector.
    Entity* top = m_layer.isAlive() ? m_layer.rawPointer()->getParent() : nullptr;
    const bool above = top && (entity == top || top->hasParent(entity));
    if (m_visibleButton.isAlive()) m_visibleButton.rawPointer()->setRespondable(!above);
    if (m_respondButton.isAlive()) m_respondButton.rawPointer()->setRespondable(!above);
    if (m_playButton.isAlive()) m_playButton.rawPointer()->setRespondable(dynamic_cast<AudioTrack*>(entity) != nullptr);
    QOR_LOG_INFO("hierarch: selected '%s'", entity->getName().c_str());
}

// A first pass looks for a dead entity, so an unchanged tree costs one walk over m_rows and its
// selection is not touched. Entities created since the opening get no row here, as only open adds
// rows.
void Hierarch::dropDeadRows() {
    bool any = false;
    for (const Row& row : m_rows)
        if (!row.entity.isAlive()) any = true;
    if (!any) return;
    // Rows whose entity went: destroyed from the last, so a parent row goes after its children.
    // The selection stays where it was, or clears when its own row went: a removed row must not
    // hand the panel to its neighbour.
    TreeViewItem* root = m_treeView.isAlive() ? m_treeView.rawPointer()->getRootItem() : nullptr;
    // Remembered before the removal, because the tree view may move its selection meanwhile, and
    // through a handle, because the selected row may be among those destroyed.
    const LuaCheckedPtr<TreeViewItem> selected(root ? root->getSelectedItem() : nullptr);
    m_quietSelection = true;
    // Testing before decrementing suits the unsigned index: three rows are visited as 2, 1, 0, and
    // an empty list not at all.
    for (size_t i = m_rows.size(); i-- > 0;) {
        Row& row = m_rows[i];
        if (row.entity.isAlive()) continue;
        // An item already gone or due to go is not asked a second time.
        if (row.item.isAlive() && !row.item.rawPointer()->willBeDestroyed()) row.item.rawPointer()->destroyItem();
    }
    m_quietSelection = false;
    // A row needs both handles. One whose entity died goes at once, even if its item is merely
    // scheduled for destruction, and one whose item died goes even if its entity lives.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [](const Row& row) { return !row.entity.isAlive() || !row.item.isAlive(); }),
                 m_rows.end());
    if (root) {
        // An item due for destruction can still be alive at this point, so both conditions are
        // needed before selecting it again.
        const bool kept = selected.isAlive() && !selected.rawPointer()->willBeDestroyed();
        root->selectItem(kept ? selected.rawPointer() : nullptr);
    }
}

// Run by the layer's update. Dead rows go first, so the tree and the panel stop showing a
// destroyed entity in the same pass.
void Hierarch::displayTargetInfo() {
    dropDeadRows();
    if (!m_infoText.isAlive()) return;
    if (!m_target.isAlive()) {
        // A handle that is set but no longer alive means the target died since the last update.
        // Resetting it makes the buttons be disabled once; later passes just keep the text empty.
        if (m_target) {
            m_target = LuaCheckedPtr<Entity>();
            for (LuaCheckedPtr<ButtonEntity>* b : {&m_visibleButton, &m_respondButton, &m_playButton})
                if (b->isAlive()) b->rawPointer()->setRespondable(false);
        }
        m_infoText.rawPointer()->setText("");
        return;
    }
    m_infoText.rawPointer()->setText(describe(m_target.rawPointer()));
}

void Hierarch::toggleVisible() {
    // Flips the entity's own flag. Under a hidden ancestor the panel still says "Visible = NO" and
    // names that ancestor. The respond button works alike.
    if (Entity* e = getTarget()) e->setVisible(!e->isVisible());
}

void Hierarch::toggleRespond() {
    if (Entity* e = getTarget()) e->setRespondable(!e->isRespondable());
}

void Hierarch::togglePlay() {
    Entity* e = getTarget();
    // An audio track is paused but a sound effect is stopped. Without a target both casts give
    // null and nothing happens.
    if (AudioTrack* track = dynamic_cast<AudioTrack*>(e)) {
        if (track->isPlaying()) track->pause();
        else track->play();
    } else if (SFXTrack* sound = dynamic_cast<SFXTrack*>(e)) {
        if (sound->isPlaying()) sound->stop();
        else sound->play();
    }
}

// Builds the text from general facts to those of each type. The type tests are separate and not
// exclusive, so one entity can pass several, and a null entity gives an empty text.
std::string Hierarch::describe(Entity* entity) {
    if (!entity) return std::string();
    auto yesNo = [](bool value) { return std::string(value ? "yes" : "NO"); };
    std::string out;
    out += "Name = '" + (entity->getName().empty() ? std::string("[anonymous]") : entity->getName()) + "'  (ID " +
           std::to_string(entity->getObjectId()) + ")\n";
    out += "Type = " + entity->getClassName() + "\n";
    out += "Order = " + number(entity->getOrder()) + "\n";
    if (Entity* orderParent = entity->getOrderParent()) out += "Order parent = " + orderParent->getNamesChain(true) + "\n";
    out += kSeparator;
    // The entity's own flag is tested first, then the nearest inactive ancestor is sought. An
    // active entity in an inactive "Menu" gives "Active = NO  (because of 'Menu')".
    if (!entity->isActive()) out += "Active = NO\n";
    else if (Entity* a = findAncestor(entity->getParent(), [](Entity* e) { return !e->isActive(); }))
        out += "Active = NO  (because of '" + a->getName() + "')\n";
    else out += "Active = yes\n";
    // This search includes the entity, so a result equal to it means its own flag is off.
    // Otherwise the nearest ancestor that blocks it is named; the visibility lines below work the
    // same way.
    Entity* r = findAncestor(entity, [](Entity* e) { return !e->isRespondable(); });
    out += !r ? "Respondable = yes\n" : r == entity ? "Respondable = NO\n" : "Respondable = NO  (because of '" + r->getName() + "')\n";
    Entity* v = findAncestor(entity, [](Entity* e) { return !e->isVisible(); });
    out += !v ? "Visible = yes\n" : v == entity ? "Visible = NO\n" : "Visible = NO  (because of '" + v->getName() + "')\n";
    if (entity->shouldHoldFocus()) {
        // A scheduled parent, when there is one, is asked in place of the current one.
        Entity* up = entity->getScheduledParent() ? entity->getScheduledParent() : entity->getParent();
        out += up && up->shouldHoldFocus() ? "shouldHoldFocus = YES  (because of parent)\n" : "shouldHoldFocus = YES\n";
    }
    out += "Sends events to parent = " + yesNo(entity->m_sendEventsToParent) + "\n";
    out += "Listen events from children = " + yesNo(entity->m_handlingChildEvents) + "\n";
    out += kSeparator;
    RenderedObject* drawn = dynamic_cast<RenderedObject*>(entity);
    if (drawn) {
        // An object without surfaces has no texture to ask for, and the texture lines are left
        // out.
        Texture* texture = drawn->getSurfacesCount() > 0 ? drawn->getTexture() : nullptr;
        if (texture) {
            out += "Texture path " + std::string(texture->isReady() ? "" : " [NOT READY] ") + "= '" +
                   texture->getRelativePath() + "'\n";
            out += std::string("Texture alpha test = ") + (drawn->isHitAlphaTested() ? "YES" : "NO") + "\n";
            out += format("Texture wrap mode = %s\n", GetEnumName(drawn->getTextureWrapMode()));
            out += format("Texture min filtering mode = %s\n", GetEnumName(drawn->getTextureMinFilteringMode()));
            out += format("Texture mag filtering mode = %s\n", GetEnumName(drawn->getTextureMagFilteringMode()));
            out += kSeparator;
        }
        // The comparison is exact while the output is rounded, so values that differ very slightly
        // are printed apart though both may read 0.70.
        if (drawn->getScrOpacity() == drawn->getOpacity()) out += format("opacity = scrOpacity = %.2f\n", drawn->getOpacity());
        else out += format("Opacity = %.2f   =>   scrOpacity = %.2f\n", drawn->getOpacity(), drawn->getScrOpacity());
        const Vector2<float> scr = drawn->getScrPosition();
        // Positions are rounded but the hot spot below is truncated: 12.7 shows as 13 here and as
        // 12 there.
        out += format("Pos = %.0f, %.0f    =>  scrPos = %.0f, %.0f\n", drawn->getPosition().x, drawn->getPosition().y, scr.x, scr.y);
        out += format("HotSpot = %d, %d\n", static_cast<int>(drawn->getHotSpot().x), static_cast<int>(drawn->getHotSpot().y));
    }
    out += kSeparator;
    if (AudioTrack* track = dynamic_cast<AudioTrack*>(entity)) {
        out += "path = '" + track->getPath() + "'\n";
        out += std::string("isPlaying = ") + (track->isPlaying() ? "YES" : "NO") + "\n";
        out += format("Volume = %f\n", track->getVolume());
        out += std::string("isRepeated = ") + (track->isRepeated() ? "YES" : "NO") + "\n";
        out += format("time = %.1f / %.1f\n", track->getTimePosition(), track->getDuration());
    }
    if (SFXTrack* sound = dynamic_cast<SFXTrack*>(entity)) {
        out += "path = '" + sound->getPath() + "'\n";
        out += std::string("isPlaying = ") + (sound->isPlaying() ? "YES" : "NO") + "\n";
    }
    // Looked up before the sprite lines because a video that is also a sprite shows its size but
    // not the columns, rows and frames of a sheet.
    VideoEntity* video = dynamic_cast<VideoEntity*>(entity);
    if (SpriteEntity* sprite = dynamic_cast<SpriteEntity*>(entity)) {
        out += format("Size = %.0fx%.0f\n", sprite->getSize().x, sprite->getSize().y);
        if (!video) {
            out += format("Cols/rows = %dx%d\n", sprite->getColsCount(), sprite->getRowsCount());
            out += format("Frame = %d / %d\n", sprite->getFrame(), sprite->getFramesCount());
        }
    }
    if (video) {
        VideoDecoder* decoder = video->getDecoder();
        const float frameTime = video->getFrameTime();
        // A frame time of 0.04 gives 25; a zero or negative one gives 0 and avoids the division.
        out += format("FPS = %.0f\n", frameTime > 0.0f ? 1.0f / frameTime : 0.0f);
        // The decoder may be null. Times then read 0, as negative ones do, and looping and soft
        // edges read as absent.
        const float time = decoder ? std::max(0.0f, decoder->getTimePosition()) : 0.0f;
        const float duration = decoder ? std::max(0.0f, decoder->getDuration()) : 0.0f;
        out += format("Time = %.2f / %.2f\n", time, duration);
        out += format("Alpha channel = %s\n", video->isAlphaChannel() ? "yes" : "no");
        out += format("Looped = %s\n", decoder && decoder->isLooped() ? "yes" : "no");
        const int edgeX = decoder ? static_cast<int>(decoder->m_edgeX) : 0;
        const int edgeY = decoder ? static_cast<int>(decoder->m_edgeY) : 0;
        // One non-zero edge is enough to print both. The casts above drop fractions, so an edge of
        // 0.5 counts as none.
        out += edgeX || edgeY ? format("Soft edges size = %dx%d\n", edgeX, edgeY) : std::string("No soft edges\n");
        out += "Path = '" + video->getPath() + "'\n";
        // Either an audio track or a path counts as sound, so a track without a path prints empty
        // quotes.
        out += video->getAudioTrack() || !video->getSoundPath().empty() ? "Sound path = '" + video->getSoundPath() + "'\n"
                                                                         : std::string("No sound\n");
        out += format("Playing now = %s\n", video->isVideoPlaying() ? "yes" : "no");
    }
    if (drawn) {
        const Vector2<float>& s = drawn->getScale();
        // A scale of 1 by 1 is left out. Equal factors print once, 2 by 2 as "2.00", unequal ones
        // as "2.00x1.00".
        if (s.x != 1.0f || s.y != 1.0f) out += s.x != s.y ? format("Scale = %.2fx%.2f\n", s.x, s.y) : format("Scale = %.2f\n", s.x);
        if (drawn->getRotationDeg() != 0.0f) out += format("Rotation = %.2f\n", drawn->getRotationDeg());
        const Rectangle<float>& box = drawn->getBoundingBox();
        out += "Bounding box size = " + std::to_string(static_cast<int>(box.getWidth())) + "x" +
               std::to_string(static_cast<int>(box.getHeight())) + "\n";
    }
    if (TextEntity* text = dynamic_cast<TextEntity*>(entity)) {
        // Both arrays are indexed by the text's enumeration values, so their order must follow
        // those enumerations. Hot spot types run along each row of three: index 4 is "Center /
        // Center".
        static const char* const alignmentNames[] = {"Left", "Center", "Right", "Justify"};
        static const char* const hotspotTypeNames[] = {"Left / Top",    "Center / Top",    "Right / Top",
                                                       "Left / Center", "Center / Center", "Right / Center",
                                                       "Left / Bottom", "Center / Bottom", "Right / Bottom"};
        out += "<text>\n" + text->getText() + "\n</text>\n";
        out += "Letters indent = " + number(text->getLettersIndent()) + "\n";
        out += "Lines indent = " + number(text->getLinesIndent()) + "\n";
        out += "Font size = " + number(text->getFontSize()) + "\n";
        const Vector2<float> bounds = text->getBounds();
        // A bound below 1 truncates to 0 and counts as no limit. The inspector's own text, 490 by
        // 0 with a tree of 500, reads "Formatting width <= 490".
        const int bw = static_cast<int>(bounds.x), bh = static_cast<int>(bounds.y);
        if (bw && bh) out += "Formatting size <= " + std::to_string(bw) + "x" + std::to_string(bh) + "\n";
        else if (bw) out += "Formatting width <= " + std::to_string(bw) + "\n";
        else if (bh) out += "Formatting height <= " + std::to_string(bh) + "\n";
        else out += "Formatting bounds = none\n";
        Font* font = text->getFont();
        Font* system = nullptr;
        // Without a resource manager this stays null, and then only a text that has no font is
        // reported as using the system one.
        if (Singleton<ResourceManager>::exists()) system = INSTANCE(ResourceManager)->getSystemFont().get();
        if (!font || font == system) out += "Font = [SYSTEM]\n";
        else out += "Font path = '" + font->getRelativePath() + "'\n";
        const int alignment = text->getTextAlignment();
        QOR_ASSERT(alignment >= 0 && alignment < static_cast<int>(sizeof(alignmentNames) / sizeof(*alignmentNames)));
        // The range is tested again after the assertion, so if execution goes on with an unknown
        // value the line is left out and nothing is read past the array.
        if (alignment >= 0 && alignment < 4) out += std::string("Horizontal alignment = ") + alignmentNames[alignment] + "\n";
        const int hotSpot = text->getHotSpotType();
        QOR_ASSERT(hotSpot >= 0 && hotSpot < static_cast<int>(sizeof(hotspotTypeNames) / sizeof(*hotspotTypeNames)));
        if (hotSpot >= 0 && hotSpot < 9) out += std::string("Hotspot type = ") + hotspotTypeNames[hotSpot] + "\n";
    }
    if (ButtonEntity* button = dynamic_cast<ButtonEntity*>(entity)) {
        // The rectangle is read only when the button has one.
        if (button->hasActiveRect())
            out += format("Active rect = %.0fx%.0f\n", button->getActiveRect().getWidth(), button->getActiveRect().getHeight());
        else out += "Active rect not defined\n";
    }
    return out;
}

}  // namespace QOREngine
