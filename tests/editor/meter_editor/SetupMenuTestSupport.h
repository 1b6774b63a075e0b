#pragma once

#include "ActionTestSupport.h"
#include "editor/meter_editor/SetupMenu.h"

#include <set>
#include <vector>

namespace editor_test
{
/** A menu entry as the user sees it, with its submenu. */
struct MenuNode
{
    int id = 0;
    juce::String text;
    bool ticked = false, enabled = true, separator = false, header = false;
    std::vector<MenuNode> children;
};

inline std::vector<MenuNode> walkMenu (const juce::PopupMenu& menu)
{
    std::vector<MenuNode> nodes;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuNode node { item.itemID, item.text, item.isTicked, item.isEnabled, item.isSeparator, item.isSectionHeader, {} };

        if (item.subMenu != nullptr)
            node.children = walkMenu (*item.subMenu);

        nodes.push_back (std::move (node));
    }

    return nodes;
}

/** The Setup menu the processor's settings give now. */
inline std::vector<MenuNode> setupMenuOf (const MeterProcessor& processor)
{
    return walkMenu (buildSetupMenu (processor));
}

inline void collectTicked (const std::vector<MenuNode>& nodes, std::set<int>& ticked)
{
    for (const auto& n : nodes)
    {
        if (n.ticked)
            ticked.insert (n.id);

        collectTicked (n.children, ticked);
    }
}

/** The ids of every ticked item, submenus included. */
inline std::set<int> tickedIds (const std::vector<MenuNode>& nodes)
{
    std::set<int> ticked;
    collectTicked (nodes, ticked);
    return ticked;
}

/** The submenu with that title, searched through every level; empty when there is none. */
inline std::vector<MenuNode> submenuOf (const std::vector<MenuNode>& nodes, const juce::String& title)
{
    for (const auto& n : nodes)
    {
        if (n.text == title && ! n.children.empty())
            return n.children;

        if (auto found = submenuOf (n.children, title); ! found.empty())
            return found;
    }

    return {};
}
} // namespace editor_test
