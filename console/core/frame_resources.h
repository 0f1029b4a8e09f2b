#pragma once
// The frame's resources as data: the menu bar with its commands and prompts, the
// toolbar's buttons and texts, and the prompts of commands that have no menu item.

#include <vector>

#include "console/ui/command_router.h"

namespace ospreon::console {

// One menu item; id 0 is a separator.
using MenuItem = ui::CommandInfo;

struct MenuSpec
{
    QString title; // "&File"
    std::vector<MenuItem> items;
};

// The menu bar, in order. The Create menu's items are placeholders that type
// discovery replaces each time it opens.
const std::vector<MenuSpec>& MainMenus();

// Commands without a menu item of their own (toolbar buttons, view modes, the
// explorer bar) and the prompts of the create commands.
const std::vector<ui::CommandInfo>& OtherCommands();

struct ToolButtonSpec
{
    unsigned id;
    QString text;
};

// The toolbar's buttons, in order.
const std::vector<ToolButtonSpec>& ToolbarButtons();

// The Views button's drop-down: "&List", "&Details".
const std::vector<unsigned>& ViewsDropDown();

} // namespace ospreon::console
