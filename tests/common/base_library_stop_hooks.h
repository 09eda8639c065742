// What a test program's environment does just before the base library stops,
// as the program does it (the network layer's shut-down, for example). Each
// hook runs once, last added first.
#pragma once

#include <vector>

using Base_Library_Stop_Hook = void (*)();

inline std::vector<Base_Library_Stop_Hook>& base_library_stop_hooks()
{
    static std::vector<Base_Library_Stop_Hook> hooks;
    return hooks;
}

inline bool add_base_library_stop_hook(Base_Library_Stop_Hook hook)
{
    base_library_stop_hooks().push_back(hook);
    return true;
}

inline void run_base_library_stop_hooks()
{
    std::vector<Base_Library_Stop_Hook>& hooks = base_library_stop_hooks();
    while (!hooks.empty())
    {
        const Base_Library_Stop_Hook hook = hooks.back();
        hooks.pop_back();
        hook();
    }
}
