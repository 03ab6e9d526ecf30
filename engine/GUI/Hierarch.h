#pragma once
// The hierarchy inspector: in a layer of its own over the left half of the screen, a tree view
// with one row per entity under the game, gui and top roots and, beside it, a panel describing
// the selected entity (refreshed every frame) with buttons that toggle its visibility, its
// respondability and, for audio tracks, playback. Opened by the console command
// "hierarch [filter]"; Escape or the "X" button closes it. Rows and the target are held through
// liveness handles: an entity destroyed while shown loses its row and clears the panel.
#include <string>
#include <vector>

#include "Core/Pointers/LuaCheckedPtr.h"

namespace QOREngine {

class ButtonEntity;
class Entity;
class SpriteEntity;
class TextEntity;
class TreeViewEntity;
class TreeViewItem;
class WindowEntity;
class WindowLayerEntity;

class Hierarch {
public:
    // Opens the inspector (nothing when it is open), highlighting in red the rows whose entity
    // name contains the first word, case ignored ("_": every audio track and sound effect);
    // without a word the entity under the mouse is selected.
    static void ShowAndHighlight(std::vector<std::string>& params);
    // The inspector when it exists (tests).
    static Hierarch* existing();
    // Forgets the inspector (the tree owns its entities); the application's shutdown.
    static void destroyInstance();

    void close();
    bool isOpen() const;
    void switchTarget(TreeViewItem* item);
    void displayTargetInfo();
    void toggleVisible();
    void toggleRespond();
    void togglePlay();

    Entity* getTarget() const { return m_target.isAlive() ? m_target.rawPointer() : nullptr; }
    TreeViewEntity* getTreeView() const { return m_treeView.isAlive() ? m_treeView.rawPointer() : nullptr; }
    TextEntity* getInfoText() const { return m_infoText.isAlive() ? m_infoText.rawPointer() : nullptr; }
    ButtonEntity* getVisibleButton() const { return m_visibleButton.rawPointer(); }
    ButtonEntity* getRespondButton() const { return m_respondButton.rawPointer(); }
    ButtonEntity* getPlayButton() const { return m_playButton.rawPointer(); }
    // The row standing for the entity, or null.
    TreeViewItem* rowOf(const Entity* entity) const;
    // Whether the row's label is drawn in the highlight colour.
    static bool isHighlighted(const TreeViewItem* row);

    // The description of an entity, as the panel shows it.
    static std::string describe(Entity* entity);

private:
    Hierarch();
    void open(const std::string& filter, WindowLayerEntity* keyboard);
    void addNode(Entity* entity, TreeViewItem* parent, const std::string& filter, const Entity* target);
    void dropDeadRows();

    struct Row {
        LuaCheckedPtr<TreeViewItem> item;
        LuaCheckedPtr<Entity> entity;
    };

    LuaCheckedPtr<WindowLayerEntity> m_layer;
    LuaCheckedPtr<WindowEntity> m_window;
    LuaCheckedPtr<TreeViewEntity> m_treeView;
    LuaCheckedPtr<TextEntity> m_infoText;
    LuaCheckedPtr<SpriteEntity> m_infoBackground;
    LuaCheckedPtr<ButtonEntity> m_visibleButton, m_respondButton, m_playButton;
    LuaCheckedPtr<Entity> m_target;
    // The layer that had the keyboard when the inspector opened.
    LuaCheckedPtr<WindowLayerEntity> m_keyboardBefore;
    std::vector<Row> m_rows;
    // Set while the inspector removes rows itself: the tree view then moves its selection to a
    // neighbouring row, which must not become the target.
    bool m_quietSelection = false;
};

}  // namespace QOREngine
