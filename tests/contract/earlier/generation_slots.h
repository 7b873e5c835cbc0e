// The earlier generation's part of the slot table (slots.h): the rows where its host differs from
// the later one, as numbers of their own. slots.h includes it; nothing else does.
#pragma once

#include <array>

namespace Contract {

// The generation of this tree, for what one generation alone has.
inline constexpr bool kEarlier = true;

inline constexpr Slot kGenerationSlots[] = {
    {"NCChannel", "GetControllerState", 2},
    {"NCChannel", "GetChannelNumber", 3},
    {"NCChannel", "GetChannelMode", 4},
    {"NCChannel", "CheckToolAxisObject", 5},
    {"NCChannel", "GetAxisCount", 6},
    {"NCChannel", "GetAxisIndex", 7},
    {"NCChannel", "SetAxisValue", 8},
    {"NCChannel", "IsToolAxisZ", 9},
    {"NCChannel", "GetToolLength", 10},
    {"NCChannel", "GetToolNumber", 11},
    {"NCChannel", "ResetTransformation", 12},
    {"NCChannel", "SetTransformationState", 13},
    {"NCChannel", "GetTransformationCount", 14},
    {"NCChannel", "SetTransformationComponent", 15},
    {"NCChannel", "GetToolAxisObject", 16},
    {"NCChannel", "GetProgramContext", 17},
    // The block target after AddAssignment.
    {"BlockTarget", "AddDirective", 4},
    {"BlockTarget", "AddCommand", 5},
};

inline constexpr std::array<RightAfter, 1> kGenerationRightAfter{{
    {"BlockTarget", "AddDirective", "AddCommand"},
}};

inline constexpr Order kGenerationOrders[] = {
    {"NCChannel",
     {"GetControllerState", "CheckToolAxisObject", "GetAxisIndex", "SetAxisValue", "IsToolAxisZ",
      "GetToolLength", "ResetTransformation", "SetTransformationState",
      "SetTransformationComponent", "GetToolAxisObject", "GetProgramContext"}},
    {"BlockTarget",
     {"GetFactoryProvider", "SetBlockLabel", "SetBlockDelete", "AddAssignment", "AddDirective",
      "AddCommand"}},
};

}  // namespace Contract
