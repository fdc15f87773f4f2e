#pragma once
// A program of the GUI subsystem started from a console gets no standard handles: the control
// language of --headless would go nowhere. This attaches to the parent's console for the
// handles that are missing; handles given by the caller (pipes, files) are kept.
namespace vk::win32 {

// True when every standard handle is usable afterwards.
bool UseParentConsole();

}  // namespace vk::win32
