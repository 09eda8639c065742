// Placing windows on the screen and in front of others.
#pragma once

// Closes every open popup (menus, combo lists); one that refuses to close is
// hidden. Ends even when a popup stays active after that.
void closeActivePopups();
