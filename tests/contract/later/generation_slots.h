// The later generation's part of the slot table (slots.h): the rows where its host differs from
// the earlier one, as numbers of their own. slots.h includes it; nothing else does.
#pragma once

#include <array>

namespace Contract {

// The generation of this tree, for what one generation alone has.
inline constexpr bool kEarlier = false;

inline constexpr Slot kGenerationSlots[] = {
    {"NCChannel", "GetChannelNumber", 2},
    {"NCChannel", "GetControllerState", 3},
    {"NCChannel", "GetAxisCount", 4},
    {"NCChannel", "GetAxisIndex", 5},
    {"NCChannel", "GetAxisValue", 6},
    {"NCChannel", "SetAxisValue", 7},
    {"NCChannel", "IsToolAxisZ", 8},
    {"NCChannel", "GetToolNumber", 9},
    {"NCChannel", "GetToolLength", 10},
    {"NCChannel", "ResetTransformation", 11},
    {"NCChannel", "SetTransformationState", 12},
    {"NCChannel", "SetTransformationComponent", 13},
    {"NCChannel", "GetFeedRate", 14},
    {"NCChannel", "GetProgramContext", 15},
    // The block target after AddAssignment.
    {"BlockTarget", "AddCommand", 4},
};

// No fixed neighbours beyond the common ones.
inline constexpr std::array<RightAfter, 0> kGenerationRightAfter{};

inline constexpr Order kGenerationOrders[] = {
    {"NCChannel",
     {"GetControllerState", "GetAxisIndex", "SetAxisValue", "IsToolAxisZ", "GetToolLength",
      "ResetTransformation", "SetTransformationState", "SetTransformationComponent",
      "GetProgramContext"}},
    {"BlockTarget",
     {"GetFactoryProvider", "SetBlockLabel", "SetBlockDelete", "AddAssignment", "AddCommand"}},
};

}  // namespace Contract
