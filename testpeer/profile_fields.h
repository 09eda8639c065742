// The eight yes/no fields of a call-recording profile by their names, as
// users.json and the control commands spell them.
#pragma once

#include <array>

#include "ipc/callrec_profile.h"

struct Profile_Flag
{
    const char* name;
    bool CallRecProfile::*member;
};

inline const std::array<Profile_Flag, 8>& profile_flags()
{
    static const std::array<Profile_Flag, 8> flags = {{
        {"Call_Rec_On_Demand", &CallRecProfile::Call_Rec_On_Demand},
        {"Auto_Call_Rec", &CallRecProfile::Auto_Call_Rec},
        {"Manage_Personal", &CallRecProfile::Manage_Personal},
        {"Manage_Group", &CallRecProfile::Manage_Group},
        {"Manage_Emergency", &CallRecProfile::Manage_Emergency},
        {"Play_Personal", &CallRecProfile::Play_Personal},
        {"Play_Group", &CallRecProfile::Play_Group},
        {"Play_Emergency", &CallRecProfile::Play_Emergency},
    }};
    return flags;
}
