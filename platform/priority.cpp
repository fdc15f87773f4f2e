/*
 * Maps priority classes to nice values and display names; Normal, and any value the switch does
 * not list, falls through to 0 and "Normal".
 */
#include "platform/priority.h"

namespace vk {

int NiceValue(PriorityClass c) {
    switch (c) {
    case PriorityClass::Idle: return 19;
    case PriorityClass::High: return -10;
    case PriorityClass::Realtime: return -20;
    case PriorityClass::Normal: break;
    }
    return 0;
}

std::string PriorityName(PriorityClass c) {
    switch (c) {
    case PriorityClass::Idle: return "Idle";
    case PriorityClass::High: return "High";
    case PriorityClass::Realtime: return "Realtime";
    case PriorityClass::Normal: break;
    }
    return "Normal";
}

}  // namespace vk
